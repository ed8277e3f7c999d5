// The gift box (chests, keys, the video turns) and the piggy bank's and menu's videos for
// coins.
#include <gtest/gtest.h>

#include <set>

#include "presentation/shake_object.hpp"
#include "tests/race/pages_fixture.hpp"

namespace {

// Plays the gift box from a finished level to the level complete page, and the videos that pay
// coins outside it. A turn spends three keys on three chests; their prizes gather in the turn's
// own sum and join the level's coins when the third chest opens. Then the player leaves or watches
// a video for three more keys. The helpers number chests from 1 and read results from the page
// itself, while FinishRewardVideo acts as the end of a video, watched through or closed early.
class GiftBoxPage : public PagesTest {
  protected:
    // Ends level m with `keys` keys held, the way the race controller does.
    void finish(int keys, bool withHub = true, int m = 4) {
        // The scene loads with the mission still at m - 1 and moves to m afterwards: with m = 4,
        // loading sees 3 and ShowLevelComplete sees 4. The keys must be set before
        // ShowLevelComplete, as their number decides which page opens.
        GameController::setCurrentMissionId(m - 1);
        load(withHub);
        GameController::setCurrentMissionId(m);
        GameController::setKeysAvailable(keys);
        GameController::setCoins(100);
        gc()->levelgainedcoins = 40;
        gc()->ShowLevelComplete();
    }
    std::string chest(int n) const { return "Panel/Chests/Gift" + std::to_string(n); }
    bool opened(int n) const { return part(kGift, chest(n) + "/Open")->activeSelf(); }
    // std::stoi throws on text that is not a number, so a missing prize text fails the test
    // instead of counting as 0.
    int prize(int n) const { return std::stoi(text(kGift, chest(n) + "/Open/Prize")); }
    bool visible(const char* path) const { return part(kGift, path)->activeSelf(); }
};

TEST_F(GiftBoxPage, ThreeKeysOpenTheBoxAndThreeChestsAddToTheLevelsCoins) {
    finish(3);
    ASSERT_TRUE(shown(kGift));
    EXPECT_EQ(hub()->requestCount("interstitial:level_completed"), 1);
    EXPECT_FALSE(visible("Panel/NoThanks"));
    EXPECT_FALSE(visible("Panel/WatchVideo"));
    EXPECT_TRUE(visible("Panel/Keys"));
    int sum = 0;
    for (int n : {2, 5, 6}) {
        ASSERT_TRUE(press(kGift, chest(n)));
        EXPECT_TRUE(opened(n));
        EXPECT_FALSE(part(kGift, chest(n) + "/Closed")->activeSelf());
        // openedGift counts from 0, so chest 2 gives 1 here.
        EXPECT_EQ(ShakeObject::openedGift, n - 1) << "the prize flies in from its chest";
        EXPECT_TRUE(part(kGift, "ClaimAnimation")->activeSelf());
        const int p = prize(n);
        EXPECT_TRUE(p == 25 || p == 50 || p == 75 || p == 100) << p;
        sum += p;
    }
    EXPECT_EQ(GameController::KeysAvailable(), 0);
    EXPECT_EQ(gc()->levelgainedcoins, 40 + sum);
    EXPECT_TRUE(visible("Panel/NoThanks"));
    EXPECT_TRUE(visible("Panel/WatchVideo"));
    EXPECT_FALSE(visible("Panel/Keys"));
    ASSERT_TRUE(press(kGift, "Panel/NoThanks"));
    ASSERT_TRUE(shown(kComplete));
    // The same total that Coins() must give after Collect: with prizes of 25, 50 and 100 it is 100
    // stored + 40 from the level + 175 = 315.
    EXPECT_EQ(text(kComplete, "Panel/Coins/Value"), std::to_string(100 + 40 + sum));
    press(kComplete, "Panel/Collect");
    EXPECT_EQ(GameController::Coins(), 100 + 40 + sum);
}

TEST_F(GiftBoxPage, FewerThanThreeKeysGoStraightToTheLevelCompletePage) {
    finish(2);
    EXPECT_TRUE(shown(kComplete));
    EXPECT_EQ(GameController::KeysAvailable(), 2);
}

TEST_F(GiftBoxPage, ATurnOpensThreeChestsAndDropsSpareKeys) {
    finish(5);
    for (int n = 1; n <= 3; ++n) press(kGift, chest(n));
    const int gained = gc()->levelgainedcoins;
    // Called directly, so the method itself must refuse a fourth chest although five keys were
    // held at the start.
    ui()->OnClaimClick(part(kGift, chest(4)));  // a fourth chest in the same turn
    EXPECT_FALSE(opened(4));
    EXPECT_EQ(gc()->levelgainedcoins, gained);
    EXPECT_EQ(GameController::KeysAvailable(), 0) << "keys beyond three go too";
}

TEST_F(GiftBoxPage, AnOpenedChestStaysAsItIsAndSpentKeysGreyOut) {
    finish(3);
    press(kGift, chest(1));
    const int first = prize(1);
    const int gained = gc()->levelgainedcoins;
    ui()->OnClaimClick(part(kGift, chest(1)));
    EXPECT_EQ(prize(1), first);
    EXPECT_EQ(ui()->clickcounter, 1);
    const engine::Color grey{0.5f, 0.5f, 0.5f, 1};
    EXPECT_EQ(partAs<engine::Image>(kGift, "Panel/Keys/Key1")->color, grey);
    EXPECT_EQ(partAs<engine::Image>(kGift, "Panel/Keys/Key2")->color, engine::Color::white());
    press(kGift, chest(3));
    // Keys grey out from left to right by the number of chests opened, not by chest number: chest
    // 3 is the second one opened, so Key2 turns grey.
    EXPECT_EQ(partAs<engine::Image>(kGift, "Panel/Keys/Key2")->color, grey);
    EXPECT_EQ(partAs<engine::Image>(kGift, "Panel/Keys/Key3")->color, engine::Color::white());
    EXPECT_EQ(gc()->levelgainedcoins, gained) << "coins are added when the turn ends";
}

TEST_F(GiftBoxPage, VideoTurnsGiveThreeKeysAndFromTheSecondOnLeavingIsOffered) {
    finish(3);
    for (int n = 1; n <= 3; ++n) press(kGift, chest(n));
    const int afterFirstTurn = gc()->levelgainedcoins;

    press(kGift, "Panel/WatchVideo");
    hub()->FinishRewardVideo(false);
    EXPECT_TRUE(visible("Panel/WatchVideo")) << "a closed video changes nothing";
    EXPECT_EQ(GameController::KeysAvailable(), 0);

    press(kGift, "Panel/WatchVideo");
    ASSERT_TRUE(hub()->FinishRewardVideo(true));
    EXPECT_EQ(GameController::KeysAvailable(), 3);
    EXPECT_TRUE(visible("Panel/Keys"));
    EXPECT_FALSE(visible("Panel/WatchVideo"));
    EXPECT_FALSE(visible("Panel/NoThanks")) << "after one video the turn must be played";
    for (int n = 4; n <= 6; ++n) press(kGift, chest(n));
    const int secondTurn = prize(4) + prize(5) + prize(6);
    // With prizes of 150 in the first turn and 100 in the second, gainedcoins is 100 while the
    // level's coins reach 40 + 250 = 290.
    EXPECT_EQ(ui()->gainedcoins, secondTurn) << "a new turn pays only its own chests";
    EXPECT_EQ(gc()->levelgainedcoins, afterFirstTurn + secondTurn);
    EXPECT_TRUE(visible("Panel/WatchVideo")) << "every turn ends with the video offer";

    press(kGift, "Panel/WatchVideo");
    ASSERT_TRUE(hub()->FinishRewardVideo(true));
    EXPECT_TRUE(visible("Panel/NoThanks")) << "from the second video the player may leave";
    EXPECT_FALSE(visible("Panel/WatchVideo"));
    // The video closed early does not count, so three presses on the offer leave 2.
    EXPECT_EQ(ui()->chestcounter, 2);
    press(kGift, "Panel/NoThanks");
    EXPECT_TRUE(shown(kComplete));
    EXPECT_EQ(GameController::KeysAvailable(), 3) << "unspent keys of the last turn stay";
}

TEST_F(GiftBoxPage, WithoutTheHubThereIsNoInterstitialAndNoVideoTurn) {
    finish(3, /*withHub=*/false);
    for (int n = 1; n <= 3; ++n) press(kGift, chest(n));
    // The button still accepts the press, but with no hub to run a video no keys are given and the
    // offer stays.
    EXPECT_TRUE(press(kGift, "Panel/WatchVideo"));
    EXPECT_EQ(GameController::KeysAvailable(), 0);
    EXPECT_TRUE(visible("Panel/WatchVideo"));
    EXPECT_TRUE(press(kGift, "Panel/NoThanks"));
    EXPECT_TRUE(shown(kComplete));
}

TEST_F(GiftBoxPage, ChestPrizesComeInFourSteps) {
    std::set<int> seen;
    // Each round builds a fresh page with closed chests, giving 24 prizes in all. Comparing the
    // whole set fails both when a step never comes up and when another value does.
    for (int round = 0; round < 8; ++round) {
        finish(3, false);
        for (int n = 1; n <= 3; ++n) {
            press(kGift, chest(n));
            seen.insert(prize(n));
        }
    }
    EXPECT_EQ(seen, (std::set<int>{25, 50, 75, 100}));
}

TEST_F(GiftBoxPage, PiggyBankAndMenuVideosPayFiftyCoins) {
    load(true);
    GameController::setCoins(10);
    ui()->OnPiggyOpen();
    ASSERT_TRUE(shown(UIManager::kPiggyBank));
    EXPECT_EQ(text(UIManager::kPiggyBank, "Panel/Amount"), "50");
    press(UIManager::kPiggyBank, "Panel/Watch");
    EXPECT_EQ(hub()->reachedPages.back(), "menu_page_piggybank");
    hub()->FinishRewardVideo(false);
    EXPECT_EQ(GameController::Coins(), 10);
    // Only a video watched to the end pays: 10 stays 10 after the closed one, then 10 + 50 = 60,
    // and the menu's video makes it 110.
    press(UIManager::kPiggyBank, "Panel/Watch");
    hub()->FinishRewardVideo(true);
    EXPECT_EQ(GameController::Coins(), 60);
    EXPECT_EQ(hub()->toasts.back(), "Added Coins Successfully");
    EXPECT_EQ(ui()->shownCoins, 60) << "the coin displays are refreshed";
    ui()->OnWatchVideoCLick();
    EXPECT_EQ(hub()->reachedPages.back(), "menu_page_watchvideo");
    hub()->FinishRewardVideo(true);
    EXPECT_EQ(GameController::Coins(), 110);
}

TEST_F(GiftBoxPage, VideosForCoinsNeedTheHub) {
    load(false);
    ui()->OnPiggyOpen();
    EXPECT_EQ(text(UIManager::kPiggyBank, "Panel/Amount"), "50");
    EXPECT_TRUE(press(UIManager::kPiggyBank, "Panel/Watch"));
    ui()->OnWatchVideoCLick();
    EXPECT_EQ(GameController::Coins(), 0);
    EXPECT_TRUE(shown(UIManager::kPiggyBank));
}

}  // namespace
