// The hub's advertising half with the ad network handler, against the scripted ad network:
// source walks, spacing, page interstitials, rewarded outcomes and their one-shot callbacks.
#include <gtest/gtest.h>

#include <vector>

#include "ads_fixture.hpp"

using platform::ads::AdKind;
using platform::ads::AdNetwork;

namespace {
// Drives the hub's ad requests frame by frame against a network scripted by a small JSON policy. A
// test calls start with policy and config, sets the hub's state, asks for an ad, runs frames or
// seconds, and then compares the hub's state with the network's load counters. Table tests call
// start again for every case and expect load counts and cursor to begin afresh, though both live
// in static or shared objects. AdOrchestration covers interstitials, RewardedFlow the rewarded
// videos and their callbacks.
int loadsAsked(AdKind kind) {
    return AdNetwork::instance().loadsAsked(kind);
}
}  // namespace

class AdOrchestration : public AdsFixture {
  protected:
    // The list positions asked, in order, while `frames` run.
    std::vector<int> positionsAsked(int frameCount) {
        std::vector<int> out;
        // Counting begins at the present total, so loads asked before the call are not reported.
        int seen = loadsAsked(AdKind::Interstitial);
        for (int i = 0; i < frameCount; ++i) {
            runtime->step();
            const int now = loadsAsked(AdKind::Interstitial);
            // The index is read after the step, so positions are exact only while a frame asks for
            // at most one load; several in one frame would all get the last position.
            for (; seen < now; ++seen) out.push_back(hub->RequestInterstitialIndex);
        }
        return out;
    }
};

TEST_F(AdOrchestration, RotationalRequestsStartOneFurtherEachTime) {
    struct Case {
        ADSHOWINGTYPE type;
        int backupCount;
        std::vector<int> starts;
    };
    // The list has four positions. ROTATIONAL goes round all of them, BACKUP_ROTATIONAL only round
    // the first backupCount, and NORMAL starts at 0 each time.
    const Case cases[] = {
        {ADSHOWINGTYPE::ROTATIONAL, 2, {0, 1, 2, 3, 0, 1}},
        {ADSHOWINGTYPE::BACKUP_ROTATIONAL, 2, {0, 1, 0, 1}},
        {ADSHOWINGTYPE::BACKUP_ROTATIONAL, 3, {0, 1, 2, 0}},
        {ADSHOWINGTYPE::NORMAL, 2, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type) * 10 + c.backupCount);
        BaseData d = fixedConfig();
        d.InterstitialAdsShowingType = c.type;
        d.BackupRotationalInterstitialAdsCount = c.backupCount;
        // With no answers there are no failures to move the index, so it shows only where each
        // request starts.
        start(R"({"never_answer": true})", true, true, d);
        std::vector<int> starts;
        for (size_t i = 0; i < c.starts.size(); ++i) {
            hub->LoadedAd = ADS::NONE;  // as after a show
            // No frame runs before the index is read, so the request has to set it during the
            // call. Were LoadedAd still LOADING, only the cursor would move.
            hub->RequestInterstitial();
            starts.push_back(hub->RequestInterstitialIndex);
        }
        EXPECT_EQ(starts, c.starts);
    }
}

TEST_F(AdOrchestration, FailuresWalkTheListWithoutEnd) {
    struct Case {
        ADSHOWINGTYPE type;
        int first;  // where the request starts
        std::vector<int> visits;
    };
    // Starting at 1, BACKUP_ROTATIONAL first tries the other rotating entry, 0, then the backups 2
    // and 3, and from there walks the whole list in order. ROTATIONAL simply carries on round from
    // its start.
    const Case cases[] = {
        {ADSHOWINGTYPE::BACKUP_ROTATIONAL, 0, {0, 1, 2, 3, 0, 1, 2, 3}},
        {ADSHOWINGTYPE::BACKUP_ROTATIONAL, 1, {1, 0, 2, 3, 0, 1, 2, 3}},
        {ADSHOWINGTYPE::NORMAL, 0, {0, 1, 2, 3, 0, 1, 2, 3}},
        {ADSHOWINGTYPE::ROTATIONAL, 2, {2, 3, 0, 1, 2, 3, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type) * 10 + c.first);
        BaseData d = fixedConfig();
        d.InterstitialAdsShowingType = c.type;
        start(R"({"latency_ms": 0, "interstitial": {"fill": 0}})", true, true, d);
        // A request advances the cursor before using it: to start at 2 it must stand at 1, and to
        // start at 0 it must stand at -1.
        PluginManager::RotationInterstitialAdsPreference =
            c.first - 1;  // as earlier requests left it
        hub->RequestInterstitial();
        // The starting position is among the expected visits, so the first load must be asked
        // during these frames and not inside RequestInterstitial.
        std::vector<int> visits = positionsAsked(40);
        // Cuts a longer walk to the expected length but never pads a short one, since added zeros
        // could pass for visits to position 0.
        visits.resize(std::min(visits.size(), c.visits.size()));
        EXPECT_EQ(visits, c.visits);
        EXPECT_EQ(hub->LoadedAd, ADS::LOADING);
    }
}

TEST_F(AdOrchestration, ListsWithoutAHandledSource) {
    struct Case {
        const char* name;
        std::vector<ADS> list;
        const char* policy;
        ADS state;     // after the walk settled
        int loads;     // interstitial loads asked of the network
        int position;  // RequestInterstitialIndex
    };
    // An unhandled network at the front leaves the walk LOADING and never reaches ADMOB behind it,
    // while an entry with no request path ends it with NONE. In the start-over case ADMOB fails,
    // VANTREL at 1 sends the walk back to 0, and the second load fills: two loads, position 0.
    const Case cases[] = {
        {"empty list", {}, R"({})", ADS::NONE, 0, 0},
        {"network without a handler first", {ADS::VUNGLE, ADS::ADMOB}, R"({})", ADS::LOADING, 0, 0},
        {"own ads after a failure start over",
         {ADS::ADMOB, ADS::VANTREL},
         R"({"latency_ms": 0, "script": ["fail", "fill"]})",
         ADS::ADMOB,
         2,
         0},
        {"a list that starts with no request path ends",
         {ADS::VANTREL, ADS::ADMOB},
         R"({})",
         ADS::NONE,
         0,
         0},
        {"a state value first ends as well", {ADS::NEWREQUEST}, R"({})", ADS::NONE, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BaseData d = fixedConfig();
        // NORMAL makes every walk begin at position 0, whatever the cursor holds.
        d.InterstitialAdsShowingType = ADSHOWINGTYPE::NORMAL;
        d.InterstitialAds = c.list;
        start(c.policy, true, true, d);
        hub->RequestInterstitial();
        frames(30);
        EXPECT_EQ(hub->LoadedAd, c.state);
        EXPECT_EQ(loadsAsked(AdKind::Interstitial), c.loads);
        EXPECT_EQ(hub->RequestInterstitialIndex, c.position);
    }
}

TEST_F(AdOrchestration, ARequestWhileOneIsUnderWayOrReadyChangesNothingButTheCursor) {
    start(R"({"latency_ms": 0})");
    hub->RequestInterstitial();
    ASSERT_TRUE(interstitialBecomes(ADS::ADMOB));
    const int loads = loadsAsked(AdKind::Interstitial);
    hub->RequestInterstitial();
    frames(5);
    EXPECT_EQ(hub->LoadedAd, ADS::ADMOB);
    EXPECT_EQ(loadsAsked(AdKind::Interstitial), loads);
    // Two requests took the cursor from -1 to 0 and then to 1; the second moved it although it
    // loaded nothing.
    EXPECT_EQ(PluginManager::RotationInterstitialAdsPreference, 1) << "the cursor moved on";
}

TEST_F(AdOrchestration, SpacingHoldsARequestBackUntilTheDelayHasPassed) {
    start(R"({"latency_ms": 0})");
    hub->lastShown = 10;  // an interstitial became ready 10 s ago; the delay is 30 s
    hub->RequestInterstitial();
    // 10 + 19 = 29 s is still short of the 30 s delay; the two seconds further down bring it to
    // 31.
    seconds(19);
    EXPECT_NE(hub->LoadedAd, ADS::ADMOB);
    EXPECT_EQ(loadsAsked(AdKind::Interstitial), 0) << "held back every frame, nothing loaded";
    seconds(2);
    EXPECT_EQ(hub->LoadedAd, ADS::ADMOB);
    EXPECT_EQ(loadsAsked(AdKind::Interstitial), 1);
    // The delay ran out about one second before the end and the ad was ready some frames later, so
    // the restarted count is just under 1.
    EXPECT_LT(hub->lastShown, 1.0f) << "the spacing restarts when an interstitial is ready";
}

TEST_F(AdOrchestration, AnInterstitialAlreadyLoadedIsTakenWithoutANewLoad) {
    start(R"({"latency_ms": 0})");
    hub->RequestInterstitial();
    ASSERT_TRUE(interstitialBecomes(ADS::ADMOB));
    // The hub forgot it (as a scene without a show would), the SDK still holds the ad.
    hub->LoadedAd = ADS::NONE;
    // Just past the 30 s delay, so spacing cannot be what prevents a second load.
    hub->lastShown = 31;
    hub->RequestInterstitial();
    frames(2);
    EXPECT_EQ(hub->LoadedAd, ADS::ADMOB);
    EXPECT_EQ(loadsAsked(AdKind::Interstitial), 1);
    // A menu request with the ad loaded changes nothing either.
    hub->LoadedAd = ADS::NONE;
    // Started on the handler directly, bypassing the hub's own request, to reach the menu page
    // path. Here the hub's state must stay NONE, unlike in the request above.
    hub->startCoroutine(handler->RequestInterstitial(RequestPage::Menu_Page));
    frames(3);
    EXPECT_EQ(hub->LoadedAd, ADS::NONE);
    EXPECT_EQ(loadsAsked(AdKind::Interstitial), 1);
}

TEST_F(AdOrchestration, AFailureInTheBaseSceneEndsTheStartUpWaitAndAsksNoFurther) {
    // With fill 0 and no latency the first load fails at once, leaving most of the 20 frames in
    // which a walk could have gone on.
    start(R"({"latency_ms": 0, "fill": 0})", true, /*gameScene=*/false);
    hub->RequestInterstitial();
    frames(20);
    EXPECT_TRUE(handler->isIntialized);
    EXPECT_EQ(hub->LoadedAd, ADS::LOADING);
    // A single load shows that the failure did not move on to the next source, although the state
    // stays LOADING.
    EXPECT_EQ(loadsAsked(AdKind::Interstitial), 1);
}

TEST_F(AdOrchestration, PageInterstitialsWaitTheirDelaysAndReportAtOnce) {
    struct Case {
        const char* name;
        void (*call)(PluginManager&);
        const char* page;
    };
    const Case cases[] = {
        {"completed", [](PluginManager& h) { h.ShowLevelCompletedInterstitialAd(); }, "LC_page"},
        {"pause to home", [](PluginManager& h) { h.ShowPauseToHomeInterstitalAd(); },
         "Pause_To_Home"},
        {"failed", [](PluginManager& h) { h.ShowLevelFailedInterstitialAd(); }, "LF_page"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BaseData d = fixedConfig();
        // The two delays differ so that a page using the wrong one is caught.
        d.AdsDelay.LevelCompletedDelay = 1;
        d.AdsDelay.LevelFailedDelay = 3;
        start(R"({"latency_ms": 0})", true, true, d);
        hub->RequestInterstitial();
        ASSERT_TRUE(interstitialBecomes(ADS::ADMOB));
        c.call(*hub);
        EXPECT_EQ(hub->reachedPages.back(), c.page) << "reported when asked, not after the wait";
        // Pause to home shares the completed page's 1 s; only the failed page waits 3 s. The
        // overlay is checked 0.2 s before and 0.2 s after that moment.
        const float wait = std::string(c.page) == "LF_page" ? 3.0f : 1.0f;
        seconds(wait - 0.2f);
        EXPECT_FALSE(overlay()->fullScreenShowing());
        seconds(0.4f);
        EXPECT_TRUE(overlay()->fullScreenShowing());
        EXPECT_EQ(hub->LoadedAd, ADS::NONE);
    }
}

TEST_F(AdOrchestration, OfflinePageInterstitialsEndAtOnceButStillReport) {
    start(R"({})", /*online=*/false);
    // The state claims a ready ad, so only the missing network can keep it from being shown.
    hub->LoadedAd = ADS::ADMOB;
    hub->ShowLevelCompletedInterstitialAd();
    seconds(3);
    EXPECT_EQ(hub->reachedPages, std::vector<std::string>{"LC_page"});
    EXPECT_EQ(hub->LoadedAd, ADS::ADMOB) << "nothing was shown";
    EXPECT_FALSE(overlay()->fullScreenShowing());
}

TEST_F(AdOrchestration, AlternateFailuresGetAnInterstitial) {
    BaseData d = fixedConfig();
    d.isalterAds = true;
    // Ads close by themselves without a lock, so one round's ad is out of the way before the next.
    start(R"({"latency_ms": 0, "auto_close": true, "close_lock_ms": 0})", true, true, d);
    std::vector<bool> shown;
    for (int i = 0; i < 4; ++i) {
        // Past the spacing delay, so every round can have an ad ready and a missing show is due to
        // the alternation alone.
        hub->lastShown = 31;
        hub->RequestInterstitial();
        ASSERT_TRUE(interstitialBecomes(ADS::ADMOB));
        // The count runs over all rounds, so each one compares with its own starting value.
        const int before = hub->requestCount("interstitial:shown");
        hub->ShowLevelFailedInterstitialAd();
        seconds(1.5f);
        shown.push_back(hub->requestCount("interstitial:shown") > before);
        // A skipped round leaves its ad loaded; clearing the state lets the next round make a real
        // request.
        hub->LoadedAd = ADS::NONE;
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false}));
    // Every failure counts, including the two that showed no ad.
    EXPECT_EQ(PluginManager::LevelFailCount, 4);
}

// ---- rewarded videos ----

class RewardedFlow : public AdsFixture {
  protected:
    // A list rather than a flag, so a second call or a wrong value both show up.
    struct Outcome {
        std::vector<bool> calls;  // what the callback received, in order
    };
    void ask(Outcome& o) {
        // The callback holds a reference to o, so o must outlive every frame in which the hub may
        // still call it.
        hub->ShowRewardVideoWithCallback([&o](bool rewarded) { o.calls.push_back(rewarded); });
    }
};

TEST_F(RewardedFlow, OutcomesReachTheCallbackOnce) {
    struct Case {
        const char* name;
        const char* policy;
        std::vector<bool> calls;
    };
    const Case cases[] = {
        {"watched to the end", R"({"latency_ms": 0, "auto_close": true})", {true}},
        {"closed early",
         R"({"latency_ms": 0, "auto_close": true, "watch_videos": false})",
         {false}},
        {"reward reported twice",
         R"({"latency_ms": 0, "auto_close": true, "answer_twice": true})",
         {true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.policy);
        hub->RequestRewardedVideoAd();
        ASSERT_TRUE(rewardedBecomes(ADS::ADMOB));
        Outcome o;
        ask(o);
        // The ad is given up as soon as it is shown, before the video has ended.
        EXPECT_EQ(hub->LoadedRewardedAd, ADS::NONE);
        // Long enough for the video to end, the callback to run and the next video to load.
        seconds(7);
        EXPECT_EQ(o.calls, c.calls);
        // An empty event means the callback was dropped after its use, so a repeated reward has
        // nothing left to call.
        EXPECT_FALSE(hub->RewardSuccessEvent);
        // Either way the next video is asked for and ready again.
        EXPECT_EQ(hub->LoadedRewardedAd, ADS::ADMOB);
        EXPECT_EQ(loadsAsked(AdKind::Rewarded), 2);
    }
}

TEST_F(RewardedFlow, AskingWhileTheVideoLoadsToastsAndKeepsTheCallback) {
    // Two seconds of latency make sure no video is ready when the callback is handed over.
    start(R"({"latency_ms": 2000, "auto_close": true})");
    hub->RequestRewardedVideoAd();
    Outcome o;
    ask(o);
    EXPECT_EQ(hub->toasts, std::vector<std::string>{"Please Wait Ad Loading"});
    ASSERT_TRUE(rewardedBecomes(ADS::ADMOB, 200));
    // The video becoming ready neither starts it nor pays out; that takes the explicit show below.
    EXPECT_TRUE(o.calls.empty());
    // A later show without a new callback pays the stored one.
    hub->ShowRewardedVideoAd();
    seconds(6);
    EXPECT_EQ(o.calls, std::vector<bool>{true});
}

TEST_F(RewardedFlow, OfflineAndNeverAnsweringNetworksPayNothingAndBlockNothing) {
    struct Case {
        const char* name;
        bool online;
        const char* policy;
        const char* toast;
    };
    const Case cases[] = {
        {"offline", false, R"({})", "Network Not Available"},
        {"network never answers", true, R"({"never_answer": true})", "Please Wait Ad Loading"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.policy, c.online);
        hub->RequestRewardedVideoAd();
        hub->RequestInterstitial();
        Outcome o;
        ask(o);
        const long long before = engine::Time::frameCount();
        seconds(20);
        // 20 s at 60 frames a second is 1200; a wait that blocked the main loop or skipped frames
        // would change the count.
        EXPECT_EQ(engine::Time::frameCount() - before, 1200) << "every frame ran";
        EXPECT_EQ(hub->toasts.back(), c.toast);
        EXPECT_TRUE(o.calls.empty());
        EXPECT_NE(hub->LoadedRewardedAd, ADS::ADMOB);
    }
}

TEST_F(RewardedFlow, TheRewardWaitsForGameTimeAndLeavesAScaleAboveZeroAlone) {
    // At 0.5 the callback must arrive within the ten seconds by itself; at 0 it must stay queued
    // until the test sets the clock going again.
    for (const float scale : {0.5f, 0.0f}) {
        SCOPED_TRACE(scale);
        start(R"({"latency_ms": 0, "auto_close": true})");
        hub->RequestRewardedVideoAd();
        ASSERT_TRUE(rewardedBecomes(ADS::ADMOB));
        // The game set its clock before the video came up; the ad gives that back when it ends.
        engine::Time::setTimeScale(scale);
        Outcome o;
        ask(o);
        seconds(10);  // the video plays on real time and ends
        if (scale == 0.0f) {
            EXPECT_TRUE(o.calls.empty()) << "nothing queued runs while game time stands";
            engine::Time::setTimeScale(1);
            seconds(1);
        }
        EXPECT_EQ(o.calls, std::vector<bool>{true});
        if (scale != 0.0f) {
            EXPECT_EQ(engine::Time::timeScale(), scale) << "left as it was";
        }
        // The time scale is static, so it is put back for the next round and for later tests.
        engine::Time::setTimeScale(1);
    }
}

TEST_F(RewardedFlow, LoadFailuresWalkTheRewardedList) {
    // The script answers loads in order: positions 0 and 1 fail, position 2 fills, which makes
    // three loads.
    start(R"({"latency_ms": 0, "rewarded": {"script": ["fail", "fail", "fill"]}})");
    hub->RequestRewardedVideoAd();
    ASSERT_TRUE(rewardedBecomes(ADS::ADMOB));
    EXPECT_EQ(loadsAsked(AdKind::Rewarded), 3);
    EXPECT_EQ(hub->RewardedVideoAdIndex, 2) << "0, then 1, then the first backup";
}
