// The missions page: counts, caps, claim buttons and each mission's target sequence.
#include <gtest/gtest.h>

#include <set>

#include "tests/race/pages_fixture.hpp"

namespace {

// These tests store progress through GameController, open the missions page, then read its texts,
// bars and claim buttons and tap claims. Opening redraws the page from the stored values, so
// progress must be stored before open(), and a later change needs another open(). A successful
// claim pays 200 coins, moves the mission on to its next target and redraws the page by itself.
// Coins, counters and vehicle locks add up across the claims of one test.
constexpr int kMissions = UIManager::kMissions;

class MissionsPage : public PagesTest {
  protected:
    void open() { ui()->ShowMissionsPopup(); }
    std::string count(int id) const {
        return text(kMissions, "Panel/Mission" + std::to_string(id) + "/Count");
    }
    float fill(int id) const {
        return partAs<engine::Image>(kMissions, "Panel/Mission" + std::to_string(id) + "/Bar/Fill")
            ->fillAmount;
    }
    bool claimable(int id) const {
        return interactable(kMissions, "Panel/Mission" + std::to_string(id) + "/Claim");
    }
    std::string claimSprite(int id) const {
        return partAs<engine::Image>(kMissions, "Panel/Mission" + std::to_string(id) + "/Claim")
            ->sprite;
    }
    bool claim(int id) { return press(kMissions, "Panel/Mission" + std::to_string(id) + "/Claim"); }
};

TEST_F(MissionsPage, FreshInstallCountsFromZeroWithEveryClaimButtonGrey) {
    load(true);
    GameController::setCoins(320);
    open();
    EXPECT_EQ(text(kMissions, "Panel/Coins/Value"), "320");
    EXPECT_EQ(count(1), "0/1");
    EXPECT_EQ(count(2), "0/3");
    EXPECT_EQ(count(3), "0/2");
    for (int id = 1; id <= 4; ++id) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(claimable(id));
        EXPECT_EQ(claimSprite(id), "button_grey");
        EXPECT_EQ(
            partAs<engine::Text>(kMissions, "Panel/Mission" + std::to_string(id) + "/Claim/Reward")
                ->color,
            engine::Color::white());
    }
    for (int id = 1; id <= 3; ++id) EXPECT_FLOAT_EQ(fill(id), 0);
    EXPECT_EQ(hub()->reachedPages.back(), "menu_page_missions");
}

TEST_F(MissionsPage, OvertakesAndLevelsAreCappedAtTheTargetAndPayWhenClaimed) {
    load(true);
    // Both counts lie past their starting targets, 5 against 3 and 4 against 2, so the stored
    // values have to be cut as well as the texts.
    GameController::setM2_OvertakeCount(5);
    GameController::setM3_LevelCompleteCount(4);
    open();
    EXPECT_EQ(count(2), "3/3");
    EXPECT_EQ(GameController::M2_OvertakeCount(), 3) << "the stored count is capped too";
    EXPECT_EQ(count(3), "2/2");
    EXPECT_EQ(GameController::M3_LevelCompleteCount(), 2);
    EXPECT_TRUE(claimable(2));
    EXPECT_EQ(claimSprite(2), "button_green");
    EXPECT_EQ(partAs<engine::Text>(kMissions, "Panel/Mission2/Claim/Reward")->color,
              (engine::Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_FLOAT_EQ(fill(2), 1);
    ASSERT_TRUE(claim(2));
    EXPECT_EQ(GameController::Coins(), 200);
    // The claim restarts the mission at zero with the next target of its sequence, 5 after 3, so
    // its button goes off again.
    EXPECT_EQ(count(2), "0/5");
    EXPECT_FALSE(claimable(2));
    EXPECT_TRUE(claimable(3)) << "the other mission is still claimable";
    EXPECT_EQ(hub()->reachedPages.back(), "menu_page_missions")
        << "the claim report comes before the redraw";
    const auto& pages = hub()->reachedPages;
    EXPECT_EQ(pages[pages.size() - 2], "missions_page_overtakevehicles");
    EXPECT_TRUE(ui()->levelcompleteparticle->activeSelf()) << "the coin burst plays";
}

TEST_F(MissionsPage, EachMissionFollowsItsTargetSequence) {
    load();
    // Levels: 2, 3, 5, 7, then back to 3.
    std::vector<int> levels;
    for (int i = 0; i < 6; ++i) {
        // Storing exactly the current target makes the mission claimable. The list is filled after
        // the claim, so it starts with 3 and not with the first target, 2.
        GameController::setM3_LevelCompleteCount(GameController::M3_LevelCompleteTotal());
        open();
        ASSERT_TRUE(claim(3));
        levels.push_back(GameController::M3_LevelCompleteTotal());
    }
    EXPECT_EQ(levels, (std::vector<int>{3, 5, 7, 3, 5, 7}));
    // Overtakes: 3, 5, 7, 10, 12, then a fresh random target from 15 to 29 every time.
    std::vector<int> overtakes;
    std::set<int> randoms;
    for (int i = 0; i < 14; ++i) {
        GameController::setM2_OvertakeCount(GameController::M2_OvertakeTotal());
        open();
        ASSERT_TRUE(claim(2));
        const int t = GameController::M2_OvertakeTotal();
        if (i < 4) overtakes.push_back(t);
        // The fifth claim, made at target 12, gives the first random target, which leaves ten
        // draws for the set. Draws may repeat, so the check below asks for at least four different
        // values, not ten.
        if (i >= 4) {
            EXPECT_GE(t, 15);
            EXPECT_LE(t, 29);
            randoms.insert(t);
        }
    }
    EXPECT_EQ(overtakes, (std::vector<int>{5, 7, 10, 12}));
    EXPECT_GT(randoms.size(), 3u) << "a new draw at every claim";
    // Vehicles: 1, 2, 1, 2, counting again from the vehicles unlocked at each claim.
    std::vector<int> vehicleTargets;
    int nextVehicle = 2;
    for (int i = 0; i < 4; ++i) {
        // Status 0 unlocks a vehicle. The targets 1, 2, 1 and 2 need six new vehicles, so
        // nextVehicle uses the ids 2 to 7 and unlocks none twice.
        for (int n = 0; n < GameController::M1_TargetCount(); ++n)
            GameController::SetVehicleLockStatus(nextVehicle++, 0);
        open();
        ASSERT_TRUE(claimable(1));
        ASSERT_TRUE(claim(1));
        vehicleTargets.push_back(GameController::M1_TargetCount());
        // The claim moves the baseline up to the present unlock count, so vehicles already paid
        // for do not count again.
        EXPECT_EQ(GameController::M1_PreVehicleCount(), GameController::GetVehicleUnlockCount());
        EXPECT_EQ(count(1), "0/" + std::to_string(GameController::M1_TargetCount()));
    }
    EXPECT_EQ(vehicleTargets, (std::vector<int>{2, 1, 2, 1}));
    EXPECT_EQ(GameController::Coins(), (6 + 14 + 4) * 200);
}

TEST_F(MissionsPage, VehicleMissionCountsOnlyNewUnlocksUpToItsTarget) {
    load();
    GameController::setM1_TargetCount(2);
    // Progress is the unlock count minus this baseline: 2 - 1 = 1 once vehicle 4 is unlocked, and
    // 5 - 1 = 4 after three more, which the page cuts to 2.
    GameController::setM1_PreVehicleCount(1);
    GameController::SetVehicleLockStatus(4, 0);
    open();
    EXPECT_EQ(count(1), "1/2");
    EXPECT_FLOAT_EQ(fill(1), 0.5f);
    EXPECT_FALSE(claimable(1));
    for (int v : {6, 7, 8}) GameController::SetVehicleLockStatus(v, 0);
    open();
    EXPECT_EQ(count(1), "2/2") << "capped at the target";
    EXPECT_TRUE(claimable(1));
}

TEST_F(MissionsPage, WithEveryVehicleUnlockedTheVehicleMissionIsOver) {
    load();
    engine::Prefs::setString("VLockss", "0000000000001111111111111111111");
    // This baseline leaves a count of 1 against a target of 1, which would normally turn the
    // button on; the full garage has to override it.
    GameController::setM1_PreVehicleCount(11);
    open();
    EXPECT_EQ(count(1), "1/1") << "the text keeps the count";
    EXPECT_FLOAT_EQ(fill(1), 0);
    EXPECT_FALSE(claimable(1));
}

TEST_F(MissionsPage, TheFourthButtonIsNeverActiveAndUnknownClaimsPayNothing) {
    load();
    // Missions 2 and 3 stand at their targets, so a stray payout or reset by the calls below would
    // show in the coins or the count.
    GameController::setM2_OvertakeCount(3);
    GameController::setM3_LevelCompleteCount(2);
    open();
    EXPECT_FALSE(claimable(4));
    ui()->SetMissionClaimBtn(true, 9);  // ids outside 1 to 4 change nothing
    ui()->OnClaimLevelClick(4);
    EXPECT_EQ(GameController::Coins(), 0);
    EXPECT_FALSE(claimable(4));
    EXPECT_TRUE(shown(kMissions));
    EXPECT_EQ(count(2), "3/3");
}

}  // namespace
