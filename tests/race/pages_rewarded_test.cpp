// Every rewarded video of the screens end to end over the stand-in ad network: the doubled
// reward, the second chance, the keys video, the piggy bank and the menu's free coins each pay
// once, and a video that ends after its page was left pays nothing and changes no scene.
#include <gtest/gtest.h>

#include "platform/ads/ad_overlay.hpp"
#include "tests/race/pages_fixture.hpp"

namespace {

// The unattended viewer watches every video to the end (5 s), or skips it after 1 s.
constexpr const char* kWatch = R"({"latency_ms": 0, "auto_close": true})";
constexpr const char* kSkip = R"({"latency_ms": 0, "auto_close": true, "watch_videos": false})";
constexpr const char* kTwice = R"({"latency_ms": 0, "auto_close": true, "answer_twice": true})";
// The first video is ready only 3 s after the level starts.
constexpr const char* kSlowLoad = R"({"latency_ms": 3000, "auto_close": true})";

class RewardedPages : public PagesTest {
  protected:
    // Loads a level with the ad layer and (unless told) lets the first rewarded video load.
    void start(const char* policy, bool videoReady = true) {
        GameController::setCurrentMissionId(3);
        load(true, policy);
        run(0.2f);
        if (videoReady) {
            ASSERT_EQ(hub()->LoadedRewardedAd, ADS::ADMOB);
        }
        handle_ = engine::SceneManager::activeScene().handle;
        GameController::setCoins(100);
        GameController::setKeysAvailable(0);
    }
    bool sameScene() const { return engine::SceneManager::activeScene().handle == handle_; }
    int handle_ = 0;
};

}  // namespace

TEST_F(RewardedPages, EachOfferPaysOnceWhenWatched) {
    struct Case {
        const char* name;
        const char* policy;
        int page;            // opened before the tap (-1: the menu)
        const char* button;  // tapped on that page (the menu's button is called)
        int coins, keys;     // after the video and 10 more seconds
    };
    const int video = PageSettings::shipped().videoCoins;
    const Case cases[] = {
        {"double reward", kWatch, kComplete, "Panel/Double", 100 + 80, 0},
        {"double reward reported twice", kTwice, kComplete, "Panel/Double", 100 + 80, 0},
        {"double reward closed early", kSkip, kComplete, "Panel/Double", 100, 0},
        {"piggy bank", kWatch, UIManager::kPiggyBank, "Panel/Watch", 100 + video, 0},
        {"piggy bank reported twice", kTwice, UIManager::kPiggyBank, "Panel/Watch", 100 + video, 0},
        {"free coins on the menu", kWatch, -1, "Buttons/FreeCoins", 100 + video, 0},
        {"free coins closed early", kSkip, -1, "Buttons/FreeCoins", 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.policy);
        if (c.page == kComplete) {
            gc()->levelgainedcoins = 40;
            ui()->ShowScreen(kComplete);
        } else if (c.page >= 0) {
            ui()->ShowScreen(c.page);
        }
        if (c.page < 0) {
            ui()->OnWatchVideoCLick();
        } else {
            ASSERT_TRUE(press(c.page, c.button));
        }
        EXPECT_TRUE(platform::ads::AdOverlay::current()->fullScreenShowing());
        run(10);
        EXPECT_EQ(GameController::Coins(), c.coins);
        EXPECT_EQ(GameController::KeysAvailable(), c.keys);
        EXPECT_FALSE(hub()->RewardSuccessEvent);
        EXPECT_EQ(hub()->LoadedRewardedAd, ADS::ADMOB) << "the next video is ready";
    }
}

TEST_F(RewardedPages, KeysVideoGivesThreeKeysOnceWhileTheBoxOffersThem) {
    for (const char* policy : {kWatch, kTwice}) {
        SCOPED_TRACE(policy);
        start(policy);
        GameController::setKeysAvailable(3);
        gc()->levelgainedcoins = 40;
        gc()->ShowLevelComplete();
        ASSERT_TRUE(shown(kGift));
        for (int n : {1, 2, 3}) press(kGift, "Panel/Chests/Gift" + std::to_string(n));
        ASSERT_TRUE(press(kGift, "Panel/WatchVideo"));
        run(7);
        EXPECT_EQ(GameController::KeysAvailable(), 3);
        EXPECT_TRUE(part(kGift, "Panel/Keys")->activeSelf()) << "a new turn of three chests";
    }
}

TEST_F(RewardedPages, SecondChanceWatchedDuringTheCountdownReturnsToTheRace) {
    start(kWatch);
    ui()->ShowScreen(kFailed);
    run(0.5f);
    ASSERT_TRUE(press(kFailed, "Panel/Continue"));
    gc()->availablefuel = 0;
    run(5.5f);  // the video ends while the countdown would still have run
    EXPECT_TRUE(shown(UIManager::kInRace));
    EXPECT_FLOAT_EQ(gc()->availablefuel, 100);
    run(5);
    EXPECT_TRUE(sameScene());
}

TEST_F(RewardedPages, AVideoThatEndsAfterItsPageWasLeftPaysNothingAndMovesNoScene) {
    // The offer is tapped before any video is ready: a toast, and the callback waits. The page
    // is left; later a video starts without a new callback (as the menu-ad handler's video
    // button does) and hands its end to the waiting callback.
    struct Case {
        const char* name;
        int page;
        const char* offer;
        const char* leave;  // tapped after the offer ("" : the page's own flow leaves)
        bool reloads;       // the page's flow reloads the scene meanwhile
        int coins;
    };
    const Case cases[] = {
        {"double reward after collect", kComplete, "Panel/Double", "Panel/Collect", false, 140},
        {"second chance after the countdown", kFailed, "Panel/Continue", "", true, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(kSlowLoad, /*videoReady=*/false);
        gc()->levelgainedcoins = 40;
        ui()->ShowScreen(c.page);
        ASSERT_TRUE(press(c.page, c.offer));
        EXPECT_EQ(hub()->toasts.back(), "Please Wait Ad Loading");
        if (*c.leave) {
            ASSERT_TRUE(press(c.page, c.leave));
        }
        run(8);  // the countdown (5 s) and the way back to the menu (2.5 s) are over
        EXPECT_EQ(!sameScene(), c.reloads);
        ASSERT_EQ(hub()->LoadedRewardedAd, ADS::ADMOB);
        ASSERT_TRUE(hub()->RewardSuccessEvent) << "the offer's callback still waits";
        const int handle = engine::SceneManager::activeScene().handle;
        const int shownPage = ui()->currentscreen;
        hub()->ShowRewardedVideoAd();
        run(7);
        EXPECT_FALSE(hub()->RewardSuccessEvent) << "the callback ran, once";
        EXPECT_EQ(GameController::Coins(), c.coins);
        EXPECT_EQ(engine::SceneManager::activeScene().handle, handle) << "no scene moved";
        EXPECT_EQ(ui()->currentscreen, shownPage) << "no page moved";
        EXPECT_FALSE(shown(UIManager::kInRace));
    }
}
