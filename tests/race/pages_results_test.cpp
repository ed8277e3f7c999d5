// The level-complete and level-failed pages: payouts (plain, doubled, never tripled, once),
// titles, interstitials, the countdown with its key revert, and the second chance.
#include <gtest/gtest.h>

#include "tests/race/pages_fixture.hpp"

namespace {

// Opens the level-complete and level-failed pages with a known balance, key count and level, then
// taps buttons, ends reward videos through the hub and moves time on with run(). Coins earned in a
// level wait in levelgainedcoins until a collect or a fully watched video pays them, and the first
// payout rules out a second. The failed page counts down five seconds and reloads the scene 2.5 s
// later, unless a watched video sends the player back into the race. Both helpers set their values
// before ShowScreen, because the page takes them up from there.
class ResultPages : public PagesTest {
  protected:
    // Opens the level-complete page the way the race controller does after level `m`.
    void complete(int m, int held, int gained, bool withHub) {
        load(withHub);
        GameController::setCoins(held);
        GameController::setCurrentMissionId(m);
        gc()->levelgainedcoins = gained;
        // Switched on here so that finding it off later proves that a button hid it.
        ui()->winningparticles->setActive(true);
        UIManager::statuscheck = 1;
        ui()->ShowScreen(kComplete);
    }
    // Opens the failed page of level m + 1.
    void fail(int m, bool withHub, bool keyPickedUp = false) {
        GameController::setCurrentMissionId(m);
        load(withHub);
        // Two keys make the revert visible: a key picked up in the failed level brings the count
        // down to 1, while a kept key leaves it at 2.
        GameController::setKeysAvailable(2);
        gc()->iskeycollected = keyPickedUp;
        ui()->ShowScreen(kFailed);
    }
};

struct PayoutCase {
    const char* name;
    bool hub;
    std::vector<std::string> steps;  // "collect", "double", "watched", "closed"
    int coins;                       // balance after the steps (100 held, 40 earned)
    float secondsToRank;             // when the rank page follows; 0: it does not
};

TEST_F(ResultPages, PaysTheLevelsCoinsOncePlainOrDoubled) {
    // A plain payout gives 100 + 40 = 140 and a doubled one 100 + 2 * 40 = 180. Whichever comes
    // first wins: a collect during the video pays 140, and the video's later success adds nothing.
    // A video closed early pays nothing but leaves Collect usable.
    const PayoutCase cases[] = {
        {"collect", false, {"collect"}, 140, 1.5f},
        {"collect twice", false, {"collect", "collect"}, 140, 1.5f},
        {"doubled", true, {"double", "watched"}, 180, 2.0f},
        {"doubled, then collect", true, {"double", "watched", "collect"}, 180, 2.0f},
        {"collect, then double", true, {"collect", "double"}, 140, 1.5f},
        {"collect while the video plays", true, {"double", "collect", "watched"}, 140, 1.5f},
        {"video closed early, then collect", true, {"double", "closed", "collect"}, 140, 1.5f},
        {"double without the hub, then collect", false, {"double", "collect"}, 140, 1.5f},
        {"double without a watched video", true, {"double", "closed"}, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Level 1 completes no title's stage, so the rank page follows directly, without the
        // rank-up page.
        complete(1, 100, 40, c.hub);
        EXPECT_EQ(text(kComplete, "Panel/Coins/Value"), "140") << "the total after collecting";
        for (const std::string& s : c.steps) {
            if (s == "collect") press(kComplete, "Panel/Collect");
            if (s == "double") press(kComplete, "Panel/Double");
            if (s == "watched" || s == "closed") {
                ASSERT_TRUE(hub()->FinishRewardVideo(s == "watched"));
            }
        }
        EXPECT_EQ(GameController::Coins(), c.coins);
        EXPECT_FALSE(ui()->winningparticles->activeSelf()) << "both buttons hide the win effect";
        if (c.secondsToRank > 0) {
            EXPECT_TRUE(ui()->levelcompleteparticle->activeSelf());
            // No time passes during the steps, so these two runs look 0.1 s before and 0.1 s after
            // the expected change, at 1.4 and 1.6 s for a plain collect.
            run(c.secondsToRank - 0.1f);
            EXPECT_TRUE(shown(kComplete));
            run(0.2f);
            EXPECT_TRUE(shown(UIManager::kRank));
            EXPECT_EQ(gc()->levelgainedcoins, 0) << "paid out once, then zeroed";
            EXPECT_FALSE(ui()->levelcompleteparticle->activeSelf());
        } else {
            // Longer than either delay, so a page change would have happened by now.
            run(3);
            EXPECT_TRUE(shown(kComplete)) << "nothing paid, the page waits";
        }
        EXPECT_EQ(GameController::Coins(), c.coins) << "the flow pays nothing more";
    }
}

TEST_F(ResultPages, DoubledRewardDisablesItsButtonAndShowsTheNewTotal) {
    complete(4, 100, 40, true);
    press(kComplete, "Panel/Double");
    hub()->FinishRewardVideo(true);
    EXPECT_EQ(text(kComplete, "Panel/Coins/Value"), "180");
    EXPECT_FALSE(interactable(kComplete, "Panel/Double"));
    EXPECT_EQ(hub()->reachedPages.back(), "LC_page_2xreward");
}

struct TitleCase {
    int m;
    bool bonus;
    const char* title;
    int interstitials;
};

TEST_F(ResultPages, TitleAndInterstitialFollowTheLevel) {
    const TitleCase cases[] = {
        {1, false, "LEVEL 1", 0},    {2, false, "LEVEL 2", 0},   {3, false, "LEVEL 3", 1},
        {6, true, "BONUS LEVEL", 1}, {11, false, "LEVEL 11", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        load(true);
        GameController::setCurrentMissionId(c.m);
        // Set in each case, because the flag is static and the bonus case would otherwise carry
        // over to level 11.
        GameController::isbonuslevel = c.bonus;
        // Drops whatever loading has recorded, so that the counts below come from opening the page
        // alone.
        hub()->requests.clear();
        hub()->reachedPages.clear();
        ui()->ShowScreen(kComplete);
        EXPECT_EQ(text(kComplete, "Panel/Title"), c.title);
        EXPECT_EQ(hub()->requestCount("interstitial:level_completed"), c.interstitials);
        // The page reports itself, and the interstitial request reports the page again.
        const std::vector<std::string> pages(c.interstitials ? 2 : 1, "LC_page");
        EXPECT_EQ(hub()->reachedPages, pages);
    }
}

TEST_F(ResultPages, ShareAndCloseLeaveWithoutPaying) {
    complete(3, 100, 40, true);
    press(kComplete, "Panel/Share");
    EXPECT_EQ(hub()->requestCount("share:4"), 1) << "the system share sheet";
    // A value other than zero, so that the reset on leaving can be seen.
    GameController::overtakevehiclecount = 9;
    press(kComplete, "Panel/Close");
    rt.step();
    EXPECT_TRUE(reloaded());
    EXPECT_EQ(GameController::overtakevehiclecount, 0);
    EXPECT_EQ(GameController::Coins(), 100);
}

TEST_F(ResultPages, CountdownRunsFiveSecondsThenTakesTheKeyBackAndReturnsToTheMenu) {
    fail(3, true, /*keyPickedUp=*/true);
    EXPECT_EQ(text(kFailed, "Panel/Title"), "LEVEL 4");
    EXPECT_EQ(text(kFailed, "Panel/Timer/Digits"), "5");
    auto* fill = partAs<engine::Image>(kFailed, "Panel/Timer/Fill");
    for (int i = 4; i >= 0; --i) {
        // Checks both sides of each change: 0.9 s into a second the old digit still stands, and at
        // the full second the digit and the fill move together, the first time to 4 and 4 / 5 =
        // 0.8.
        run(0.9f);
        EXPECT_EQ(text(kFailed, "Panel/Timer/Digits"), std::to_string(i + 1));
        run(0.1f);
        EXPECT_EQ(text(kFailed, "Panel/Timer/Digits"), std::to_string(i));
        EXPECT_FLOAT_EQ(fill->fillAmount, i / 5.0f);
    }
    EXPECT_FALSE(interactable(kFailed, "Panel/Continue"));
    EXPECT_EQ(part(kFailed, "Panel/Continue")->transform().localScale, engine::Vector3::one());
    EXPECT_EQ(GameController::KeysAvailable(), 1) << "the key of this level is taken back";
    EXPECT_EQ(hub()->requestCount("interstitial:level_failed"), 1);
    // The countdown has used 5 s, so the checks fall at 7.4 and 7.6 s, around the reload at 7.5 s.
    run(2.4f);
    EXPECT_FALSE(reloaded());
    run(0.2f);
    EXPECT_TRUE(reloaded()) << "the menu returns 7.5 s after the page opened";
    EXPECT_EQ(GameController::KeysAvailable(), 1) << "taken back once";
}

TEST_F(ResultPages, SecondChanceStopsTheCountdownForGood) {
    fail(3, true, true);
    run(3);
    press(kFailed, "Panel/Continue");
    // Emptied after the tap, so the full tank below can only come from the watched video.
    gc()->availablefuel = 0;
    ASSERT_TRUE(hub()->FinishRewardVideo(true));
    EXPECT_TRUE(shown(UIManager::kInRace));
    EXPECT_FLOAT_EQ(gc()->availablefuel, 100);
    // Far more than the 2 s left on the countdown plus the 2.5 s before the reload, so a countdown
    // still running would have ended the race.
    run(10);
    EXPECT_FALSE(reloaded());
    EXPECT_EQ(GameController::KeysAvailable(), 2) << "the level goes on with its key";
    EXPECT_EQ(text(kFailed, "Panel/Timer/Digits"), "2");
}

TEST_F(ResultPages, ClosedVideoOrMissingHubLeavesTheCountdownRunning) {
    for (bool withHub : {true, false}) {
        SCOPED_TRACE(withHub ? "video closed early" : "no hub");
        fail(3, withHub);
        run(1);
        press(kFailed, "Panel/Continue");
        if (withHub) hub()->FinishRewardVideo(false);
        EXPECT_TRUE(shown(kFailed));
        // Brings the total to 7.6 s, just past the usual reload at 7.5 s. Had the tap or the
        // closed video restarted the countdown, the reload would come only after 8.5 s.
        run(6.6f);
        EXPECT_TRUE(reloaded());
    }
}

TEST_F(ResultPages, FailTextNamesAnEmptyTankAndKeepsTheCrashMessage) {
    fail(0, false);
    EXPECT_EQ(text(kFailed, "Panel/Reason"), "You crashed!");
    // The reason is chosen when the page is shown, so the status has to change before the page is
    // opened again.
    UIManager::statuscheck = 2;
    ui()->ShowScreen(kFailed);
    EXPECT_EQ(text(kFailed, "Panel/Reason"), "Out of fuel!");
}

TEST_F(ResultPages, EarlyLevelsSkipTheCountdownsInterstitialButNotTheCloseButtons) {
    fail(1, true, true);
    run(5.1f);
    EXPECT_EQ(hub()->requestCount("interstitial:level_failed"), 0) << "level 2: no interstitial";
    fail(1, true, true);
    // No time has run since the page opened, so the one request and the returned key come from the
    // close button and not from the countdown.
    press(kFailed, "Panel/Close");
    EXPECT_EQ(hub()->requestCount("interstitial:level_failed"), 1);
    EXPECT_EQ(GameController::KeysAvailable(), 1);
    rt.step();
    EXPECT_TRUE(reloaded()) << "the close button leaves at once";
}

TEST_F(ResultPages, ReopeningTheFailedPageRestartsTheCountdown) {
    fail(3, false);
    run(2.5f);
    ui()->ShowScreen(kFailed);
    EXPECT_EQ(text(kFailed, "Panel/Timer/Digits"), "5");
    // The first countdown would be 7.4 s old here and long at zero, so a 1 shows that reopening
    // replaced it.
    run(4.9f);
    EXPECT_EQ(text(kFailed, "Panel/Timer/Digits"), "1") << "one countdown, from the reopening";
}

}  // namespace
