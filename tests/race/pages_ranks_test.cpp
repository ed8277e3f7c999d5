// The rank ladder: the stage test and stage starts of every title, the rank page's counts and
// bar, the rank-up page, the free vehicles at levels 5 and 10 and the way on to the special
// offer or the menu.
#include <gtest/gtest.h>

#include "tests/race/pages_fixture.hpp"

namespace {

// Checks the rank ladder first as plain arithmetic, through the static StageStart and
// IsStageComplete, and then through the pages that use it. The page tests store a title index, a
// level number and a rank number with progress() before they show a page. Showing the rank-up page
// raises the title index by one, and the rank page then counts the levels since the start of the
// new title's stage. The longest test follows the player's path from the level-complete page over
// rank-up and the free vehicle to the rank page and the offer.
constexpr int kRank = UIManager::kRank;
constexpr int kRankUp = UIManager::kRankUp;
constexpr int kUnlock = UIManager::kVehicleUnlock;
constexpr int kTitles = 12;

// Indexed by the stored title index. A rank-up from k announces entry k + 1, so the last entry,
// 11, is reached but never left.
const char* const kTitleNames[kTitles] = {"KIDDO",          "LEARNER LICENCE", "BEGINNER",
                                          "LICENCE HOLDER", "FAST RIDER",      "OVERTAKE RIDER",
                                          "HIGHWAY RACER",  "OVERTAKE RACER",  "CRAZY DRIVER",
                                          "HIGHWAY DRIVER", "HIGHWAY EXPERT",  "HIGHWAY TRUCKER"};

TEST(RankLadder, StageStartsAddUpTheStageLengths) {
    // A start is the sum of the stage lengths before it: four stages of 5 levels give 20, four of
    // 10 give 60, and then 25, 50 and 50 give 85, 135 and 185.
    const int starts[kTitles] = {0, 5, 10, 15, 20, 30, 40, 50, 60, 85, 135, 185};
    for (int k = 0; k < kTitles; ++k) EXPECT_EQ(UIManager::StageStart(k), starts[k]) << k;
}

struct StageCase {
    int k, m;
    bool complete;
};

TEST(RankLadder, StageTestForEveryTitle) {
    // The two rules differ once a stage is overrun. Title 7 has stages of 10, so 60 and 70 pass
    // but 65 does not, while title 8 passes at 85 and at any later level, such as 90. Level 0
    // passes for title 0 because 0 is a multiple of 5. An index outside the ladder, -1 or 12,
    // gives false instead of a lookup.
    const StageCase cases[] = {
        // The first eight titles: a multiple of the stage length.
        {0, 0, true},
        {0, 3, false},
        {0, 5, true},
        {0, 7, false},
        {0, 10, true},
        {1, 9, false},
        {1, 10, true},
        {2, 15, true},
        {2, 12, false},
        {3, 20, true},
        {3, 19, false},
        {4, 30, true},
        {4, 25, false},
        {5, 40, true},
        {5, 35, false},
        {6, 50, true},
        {6, 45, false},
        {7, 60, true},
        {7, 70, true},
        {7, 65, false},
        // From the ninth title on: the stage is done once S(k + 1) levels are.
        {8, 75, false},
        {8, 84, false},
        {8, 85, true},
        {8, 90, true},
        {9, 100, false},
        {9, 134, false},
        {9, 135, true},
        {10, 150, false},
        {10, 184, false},
        {10, 185, true},
        // The last title has no next stage.
        {11, 185, false},
        {11, 200, false},
        {11, 210, false},
        {11, 250, false},
        {12, 300, false},
        {-1, 5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UIManager::IsStageComplete(c.k, c.m, kTitles), c.complete)
            << "k " << c.k << ", M " << c.m;
}

class RankPages : public PagesTest {
  protected:
    // The default rank is for tests that do not look at the rank number.
    void progress(int k, int m, int rank = 350) {
        GameController::setRankRateDispId(k);
        GameController::setCurrentMissionId(m);
        GameController::setRank(rank);
    }
};

// The expected count is m minus the start of stage k, over the stage's length, and bar is the same
// fraction. For k = 8 and m = 70 that is 70 - 60 = 10 of 25, so 0.4.
struct RankPageCase {
    int k, m, rank;
    const char* title;
    const char* next;
    const char* count;
    float bar;
};

TEST_F(RankPages, RankPageShowsTitleNextTitleAndTheStageCount) {
    const RankPageCase cases[] = {
        {0, 3, 340, "KIDDO", "LEARNER LICENCE", "3/5", 0.6f},
        {1, 5, 333, "LEARNER LICENCE", "BEGINNER", "0/5", 0.0f},
        {2, 12, 309, "BEGINNER", "LICENCE HOLDER", "2/5", 0.4f},
        {4, 27, 256, "FAST RIDER", "OVERTAKE RIDER", "7/10", 0.7f},
        {8, 70, 106, "CRAZY DRIVER", "HIGHWAY DRIVER", "10/25", 0.4f},
        {9, 85, 53, "HIGHWAY DRIVER", "HIGHWAY EXPERT", "0/50", 0.0f},
        {10, 160, 1, "HIGHWAY EXPERT", "HIGHWAY TRUCKER", "25/50", 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        load();
        progress(c.k, c.m, c.rank);
        ui()->ShowScreen(kRank);
        EXPECT_EQ(text(kRank, "Panel/RankNo/Value"), std::to_string(c.rank));
        EXPECT_EQ(text(kRank, "Panel/Title"), c.title);
        EXPECT_EQ(text(kRank, "Panel/Next/Value"), c.next);
        EXPECT_EQ(text(kRank, "Panel/Count"), c.count);
        auto* fill = partAs<engine::Image>(kRank, "Panel/Bar/Fill");
        // The bar fills over one second, so its final value can be read just after that.
        run(1.05f);
        EXPECT_NEAR(fill->fillAmount, c.bar, 1e-4f);
        const float x0 = part(kRank, "Panel/Bar/Start")->transform().position().x;
        const float x1 = part(kRank, "Panel/Bar/End")->transform().position().x;
        // The pointer travels in a straight line between the two markers, so its place follows
        // from the same fraction as the fill.
        EXPECT_NEAR(part(kRank, "Panel/Bar/Pointer")->transform().position().x,
                    x0 + (x1 - x0) * c.bar, 1e-2f);
    }
}

TEST_F(RankPages, BarAnimatesOverOneSecondAndThePointerSparklesAfterIt) {
    load();
    progress(0, 3, 340);
    ui()->ShowScreen(kRank);
    auto* fill = partAs<engine::Image>(kRank, "Panel/Bar/Fill");
    engine::GameObject* sparkle = part(kRank, "Panel/Bar/Pointer/Sparkle");
    // The three runs add up to 0.5, 1.05 and 1.15 s. The last two lie on either side of the
    // sparkle's start at 1.1 s, and half of the final 0.6 is the 0.3 expected first.
    run(0.5f);
    EXPECT_NEAR(fill->fillAmount, 0.3f, 0.02f) << "linear, half way at 0.5 s";
    EXPECT_FALSE(sparkle->activeSelf());
    run(0.55f);
    EXPECT_NEAR(fill->fillAmount, 0.6f, 1e-4f);
    EXPECT_FALSE(sparkle->activeSelf());
    run(0.1f);
    EXPECT_TRUE(sparkle->activeSelf()) << "1.1 s after the page opened";
}

TEST_F(RankPages, LastTitleUpdatesOnlyTheRankNumber) {
    load();
    progress(11, 230, 1);
    ui()->ShowScreen(kRank);
    // This is longer than the bar's animation, so a fill that had wrongly started would no longer
    // be at 0.
    run(1.2f);
    EXPECT_EQ(text(kRank, "Panel/RankNo/Value"), "1");
    EXPECT_EQ(text(kRank, "Panel/Title"), "KIDDO") << "the page's own text stays";
    EXPECT_EQ(text(kRank, "Panel/Count"), "0/5");
    EXPECT_FLOAT_EQ(partAs<engine::Image>(kRank, "Panel/Bar/Fill")->fillAmount, 0);
}

TEST_F(RankPages, TitlesPastTheStageLengthsUpdateOnlyTheRankNumber) {
    // A ladder file longer than the race controller's stage lengths: the titles past them have
    // no stage to count.
    const int stages = static_cast<int>(GameController::ranktargets.size());
    for (int k : {stages, stages + 1}) {
        SCOPED_TRACE(k);
        load();
        // The list grows to four titles more than there are stage lengths, so both tested indexes
        // have a title and a next title. What stops the page is then the absent stage length and
        // not the end of the ladder.
        ui()->pageSettings.titles.resize(static_cast<size_t>(stages + 4),
                                         RankTitle{"EXTRA", "YOU ARE EXTRA NOW!", 3});
        progress(k, 400, 7);
        ui()->ShowScreen(kRank);
        run(1.2f);
        EXPECT_EQ(text(kRank, "Panel/RankNo/Value"), "7");
        EXPECT_EQ(text(kRank, "Panel/Title"), "KIDDO") << "the page's own text stays";
        EXPECT_EQ(text(kRank, "Panel/Count"), "0/5");
        EXPECT_FALSE(UIManager::IsStageComplete(k, 400, stages + 4));
    }
}

TEST_F(RankPages, RankUpWalksTheWholeLadderOneTitleAtATime) {
    const char* const texts[kTitles - 1] = {
        "YOU HAVE A LEARNER LICENCE NOW!", "YOU ARE A BEGINNER NOW!",
        "YOU ARE A LICENCE HOLDER NOW!",   "YOU ARE A FAST RIDER NOW!",
        "YOU ARE A OVERTAKE RIDER NOW!",   "YOU ARE A HIGHWAY RACER NOW!",
        "YOU ARE A OVERTAKE RACER NOW!",   "YOU ARE A CRAZY DRIVER NOW!",
        "YOU ARE A HIGHWAY DRIVER NOW!",   "YOU ARE A HIGHWAY EXPERT NOW!",
        "YOU ARE A HIGHWAY TRUCKER NOW!"};
    // The badge belongs to the title just reached: entry 0 is for title 1, and badge 2 first
    // appears with title 4.
    const int badges[kTitles - 1] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3};
    load();
    for (int k = 0; k < kTitles - 1; ++k) {
        SCOPED_TRACE(kTitleNames[k]);
        // The start of the next stage is the first level that completes stage k under both rules,
        // for example 5 for title 0 and 85 for title 8.
        const int m = UIManager::StageStart(k + 1);
        progress(k, m);
        ASSERT_TRUE(UIManager::IsStageComplete(k, m, kTitles));
        ui()->ShowScreen(kRankUp);
        EXPECT_EQ(GameController::RankRateDispId(), k + 1);
        EXPECT_EQ(text(kRankUp, "Panel/Text"), texts[k]);
        for (int b = 1; b <= 3; ++b)
            EXPECT_EQ(part(kRankUp, "Panel/Badges/level_" + std::to_string(b))->activeSelf(),
                      b == badges[k])
                << "badge " << b;
        // The rank page then shows the new title at the start of its stage (the last title
        // has no stage: its page keeps the rank number only).
        ui()->ShowScreen(kRank);
        // At k = 10 the new title is the last one, and kTitleNames[k + 2] would read past the end
        // of the array.
        if (k + 1 < kTitles - 1) {
            EXPECT_EQ(text(kRank, "Panel/Title"), kTitleNames[k + 1]);
            EXPECT_EQ(text(kRank, "Panel/Next/Value"), kTitleNames[k + 2]);
            EXPECT_EQ(text(kRank, "Panel/Count"),
                      "0/" + std::to_string(GameController::ranktargets[k + 1]));
        }
        // The check uses m + 1 because m itself can still pass the multiple rule for the new
        // title: 5 is a multiple of title 1's stage length too, while 6 is not.
        EXPECT_FALSE(UIManager::IsStageComplete(k + 1, m + 1, kTitles))
            << "the next level does not rank up again";
    }
    // Past the last title the rank-up page changes nothing.
    ui()->ShowScreen(kRankUp);
    EXPECT_EQ(GameController::RankRateDispId(), kTitles - 1);
    EXPECT_EQ(text(kRankUp, "Panel/Text"), texts[kTitles - 2]);
}

struct PrizeCase {
    int m;
    const char* shown;
    const char* hidden;
    int vehicle;
};

TEST_F(RankPages, LevelsFiveAndTenGiveAFreeVehicleOnTheWayToTheRankPage) {
    const PrizeCase cases[] = {{5, "PoliceCar", "Ambulance", 2}, {10, "Ambulance", "PoliceCar", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        load();
        // Picks the title whose stage ends at this level, 0 for level 5 and 1 for level 10, so
        // that collecting leads to the rank-up page.
        progress(c.m / 5 - 1, c.m);
        // Starting from zero makes the final balance of 30 prove that the rank-up and the free
        // vehicle add no coins.
        GameController::setCoins(0);
        gc()->levelgainedcoins = 30;
        ui()->ShowScreen(UIManager::kLevelComplete);
        press(UIManager::kLevelComplete, "Panel/Collect");
        // The way on starts 1.5 s after a plain collect.
        run(1.6f);
        ASSERT_TRUE(shown(kRankUp));
        EXPECT_TRUE(ui()->winningparticles->activeSelf());
        press(kRankUp, "Panel/Continue");
        EXPECT_FALSE(ui()->winningparticles->activeSelf());
        ASSERT_TRUE(shown(kUnlock));
        EXPECT_TRUE(part(kUnlock, std::string("Panel/Vehicles/") + c.shown)->activeSelf());
        EXPECT_FALSE(part(kUnlock, std::string("Panel/Vehicles/") + c.hidden)->activeSelf());
        EXPECT_FALSE(part(kUnlock, "Panel/Continue")->activeSelf());
        EXPECT_FALSE(press(kUnlock, "Panel/Share")) << "hidden until the claim";
        press(kUnlock, "Panel/Claim");
        // The claim both unlocks the vehicle, status 0, and selects it for the player.
        EXPECT_EQ(GameController::GetVehicleLockStatus(c.vehicle), 0);
        EXPECT_EQ(GameController::SelectedVehicle(), c.vehicle);
        EXPECT_TRUE(part(kUnlock, "Panel/Effect")->activeSelf());
        EXPECT_FALSE(part(kUnlock, "Panel/Claim")->activeSelf());
        run(2);
        EXPECT_EQ(part(kUnlock, "Panel/Continue")->transform().localScale.x, 1.0f)
            << "scaled in after its delay";
        press(kUnlock, "Panel/Continue");
        ASSERT_TRUE(shown(kRank));
        EXPECT_EQ(text(kRank, "Panel/Title"), kTitleNames[c.m / 5]);
        EXPECT_EQ(text(kRank, "Panel/Count"), "0/5");
        press(kRank, "Panel/Close");
        EXPECT_TRUE(shown(UIManager::kSpecialOffer)) << "a multiple of 5 with offers locked";
        EXPECT_EQ(GameController::Coins(), 30);
    }
}

TEST_F(RankPages, RankUpAwayFromThePrizeLevelsGoesStraightToTheRankPage) {
    load();
    // Level 20 ends the stage of title 3, but it is not one of the two prize levels, so no vehicle
    // page comes in between.
    progress(3, 20);
    ui()->ShowScreen(kRankUp);
    EXPECT_TRUE(part(kRankUp, "Panel/Badges/level_2")->activeSelf());
    press(kRankUp, "Panel/Continue");
    EXPECT_TRUE(shown(kRank));
    EXPECT_EQ(text(kRank, "Panel/Title"), "FAST RIDER");
}

struct CloseCase {
    const char* name;
    int m;
    std::vector<int> unlocked;
    bool offer;
};

TEST_F(RankPages, ClosingTheRankPageOffersVehiclesEveryFifthLevelWhileOneIsLocked) {
    // The offer needs a level that is a multiple of 5 and at least one of vehicles 5 and 9 still
    // locked. Other vehicles do not matter, which the last case shows with vehicle 3.
    const CloseCase cases[] = {
        {"level 12", 12, {}, false},
        {"level 20, both offers locked", 20, {}, true},
        {"level 20, first offer bought", 20, {9}, true},
        {"level 20, second offer bought", 20, {5}, true},
        {"level 20, both bought", 20, {5, 9}, false},
        {"level 25, vehicle 3 won but the offer's own vehicle locked", 25, {3, 9}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        progress(2, c.m);
        // Puts the locks back to the default, so that vehicles unlocked by an earlier case cannot
        // decide this one.
        engine::Prefs::setString("VLockss", GameController::kDefaultLockString);
        for (int v : c.unlocked) GameController::SetVehicleLockStatus(v, 0);
        ui()->ShowScreen(kRank);
        EXPECT_TRUE(press(kRank, "Panel/Close"));
        // The way back to the menu is a scene reload, which needs one step before it can be seen.
        rt.step();
        EXPECT_EQ(reloaded(), !c.offer);
        if (c.offer) {
            EXPECT_TRUE(shown(UIManager::kSpecialOffer));
            EXPECT_FALSE(interactable(kRank, "Panel/Close")) << "no second tap";
        }
    }
}

}  // namespace
