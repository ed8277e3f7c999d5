// The stand-in ad network: its policy document, how it answers loads, the thread its events
// arrive on, and what it puts on the screen.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "platform/ads/ad_network.hpp"
#include "platform/ads/ad_overlay.hpp"
#include "platform/ads/interstitial_ad.hpp"
#include "platform/ads/rewarded_ad.hpp"

using namespace platform::ads;

// Checks the ad network from the policy document up to the screen: parsing, answers to loads, the
// thread that load events arrive on, full-screen ads and banner placement. The network is one
// shared instance, so AdNetworkTest resets it around each test and fresh() does so between table
// cases. A typical test sets a policy, subscribes to an ad's events, asks for loads, runs frames
// and only then reads its counters. Load events come from a worker thread, so the counters they
// raise are atomic.
TEST(AdsPolicy, ReadsKeysPerKindAndFallsBackOnBadValues) {
    struct Case {
        const char* doc;
        bool clean;  // no problem reported
        double interstitialFill, rewardedFill;
        int rewardedLatency;
        bool rewardedTwice;
    };
    // Keys inside "rewarded" override the shared ones one at a time: in the third row
    // interstitials keep the shared fill of 0.5, rewarded ads get 0, and the latency stays at its
    // default of 300. A bad value is reported and leaves the default, so a fill of 2 reads as 1.0,
    // while an unknown key is no problem at all.
    const Case cases[] = {
        {R"({})", true, 1.0, 1.0, 300, false},
        {R"({"fill": 0.5, "latency_ms": 20})", true, 0.5, 0.5, 20, false},
        {R"({"fill": 0.5, "rewarded": {"fill": 0, "answer_twice": true}})", true, 0.5, 0.0, 300,
         true},
        {R"({"fill": 2})", false, 1.0, 1.0, 300, false},
        {R"({"latency_ms": -1, "rewarded": {"latency_ms": "slow"}})", false, 1.0, 1.0, 300, false},
        {R"({"rewarded": 3})", false, 1.0, 1.0, 300, false},
        {R"({"script": ["fill", "maybe"]})", false, 1.0, 1.0, 300, false},
        {R"({"unknown": 1})", true, 1.0, 1.0, 300, false},
        {R"([1, 2])", false, 1.0, 1.0, 300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        std::string error;
        AdsPolicy p = AdsPolicy::fromJson(nlohmann::json::parse(c.doc), &error);
        EXPECT_EQ(error.empty(), c.clean) << error;
        EXPECT_DOUBLE_EQ(p.interstitial.fill, c.interstitialFill);
        EXPECT_DOUBLE_EQ(p.rewarded.fill, c.rewardedFill);
        EXPECT_EQ(p.rewarded.latencyMs, c.rewardedLatency);
        EXPECT_EQ(p.rewarded.answerTwice, c.rewardedTwice);
    }
}

TEST(AdsPolicy, AnUnreadableFileGivesTheDefaultPolicy) {
    // Starts as true so that the check proves load() wrote false; the policy it returns is usable
    // either way.
    bool ok = true;
    AdsPolicy p = AdsPolicy::load("/nonexistent/ads.json", &ok);
    EXPECT_FALSE(ok);
    EXPECT_DOUBLE_EQ(p.interstitial.fill, 1.0);
    EXPECT_FALSE(p.rewarded.neverAnswer);
}

class AdNetworkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Log::initConsole();
        AdNetwork::instance().reset();
    }
    void TearDown() override { AdNetwork::instance().reset(); }
    // No error string is passed here, so a value out of range would fall back to its default
    // without failing the test. Call it after a reset, as the tests do, so that the policy applies
    // to a network with nothing in flight.
    void policy(const char* doc) {
        AdNetwork::instance().setPolicy(AdsPolicy::fromJson(nlohmann::json::parse(doc)));
    }
    // A new runtime (the old one goes first: one at a time) and a network without answers
    // in flight.
    void fresh() {
        rt.reset();
        AdNetwork::instance().reset();
        rt = std::make_unique<engine::Runtime>();
    }
    std::unique_ptr<engine::Runtime> rt = std::make_unique<engine::Runtime>();
};

TEST_F(AdNetworkTest, LoadsAreAnsweredByThePolicy) {
    struct Case {
        const char* doc;
        int loads;
        int filled, failed;  // answers after the loads' latency
    };
    // The script is used up first and the fill decides afterwards: of the four loads one fails,
    // one gets no answer, one is filled, and the last fails because fill is 0, giving 1 filled and
    // 2 failed. With fail_after 2, the first two of five loads are filled and the other three
    // fail.
    const Case cases[] = {
        {R"({"latency_ms": 0})", 4, 4, 0},
        {R"({"latency_ms": 0, "fill": 0})", 3, 0, 3},
        {R"({"latency_ms": 0, "fail_after": 2})", 5, 2, 3},
        {R"({"latency_ms": 0, "script": ["fail", "none", "fill"], "fill": 0})", 4, 1, 2},
        {R"({"latency_ms": 0, "never_answer": true})", 3, 0, 0},
        {R"({"latency_ms": 0, "answer_twice": true})", 2, 4, 0},
        {R"({"latency_ms": 0, "interstitial": {"fill": 0}, "rewarded": {"fill": 1}})", 2, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        fresh();
        policy(c.doc);
        InterstitialAd ad("unit");
        std::atomic<int> filled = 0, failed = 0;
        ad.loaded().subscribe([&] { ++filled; });
        ad.failedToLoad().subscribe([&](const AdError&) { ++failed; });
        // The loads are asked on one ad without waiting in between, and each is answered on its
        // own, so the counts add up over the loads.
        for (int i = 0; i < c.loads; ++i) ad.load({});
        rt->run(3);
        EXPECT_EQ(filled, c.filled);
        EXPECT_EQ(failed, c.failed);
    }
}

TEST_F(AdNetworkTest, NoFillDrawsRepeatForTheSameSeed) {
    auto run = [&] {
        // The reset and the policy set anew start the draws again from the seed; without them the
        // second run would carry on from the first.
        AdNetwork::instance().reset();
        policy(R"({"latency_ms": 0, "fill": 0.5, "seed": 7})");
        InterstitialAd ad("unit");
        std::string answers;
        ad.loaded().subscribe([&] { answers += 'f'; });
        ad.failedToLoad().subscribe([&](const AdError&) { answers += 'x'; });
        // One load per frame, so that each answer is in before the next load and the letters stand
        // in load order.
        for (int i = 0; i < 16; ++i) {
            ad.load({});
            rt->step();
        }
        return answers;
    };
    const std::string first = run();
    EXPECT_EQ(first.size(), 16u);
    // Both answers have to occur, otherwise the comparison at the end would also hold for a
    // network that answers every load alike.
    EXPECT_NE(first.find('f'), std::string::npos);
    EXPECT_NE(first.find('x'), std::string::npos);
    EXPECT_EQ(run(), first);
}

TEST_F(AdNetworkTest, EventsArriveOnTheWorkerThreadWhenTheirLatencyHasPassed) {
    policy(R"({"latency_ms": 500})");
    RewardedAd ad("unit");
    std::atomic<bool> arrived = false;
    std::thread::id on;
    ad.loaded().subscribe([&] {
        // The id is written before the atomic flag, so once the test thread reads the flag as true
        // it can also read the id without a race.
        on = std::this_thread::get_id();
        arrived = true;
    });
    ad.load({});
    rt->run(29);  // 0.48 s
    EXPECT_FALSE(arrived);
    // 31 frames in all, or 0.517 s, just past the latency of 500 ms.
    rt->run(2);
    ASSERT_TRUE(arrived) << "the frame that passes the latency waits for the answer";
    EXPECT_NE(on, std::this_thread::get_id());
    EXPECT_EQ(on, AdNetwork::instance().workerId());
    EXPECT_TRUE(ad.isLoaded());
}

TEST_F(AdNetworkTest, FullScreenAdsAndTheirViewer) {
    struct Case {
        const char* name;
        const char* doc;
        bool rewarded;
        float pressAt;   // seconds on screen at which the viewer presses close (-1: never)
        float closedBy;  // seconds within which the ad has closed (-1: still up at 10 s)
        int rewards;
    };
    // Times count from the show. With a lock of 2 s a press at 1.0 s is dropped and not
    // remembered, so that ad is still up at 10 s, while a press at 2.5 s closes it by 2.6 s. For
    // videos the moment of the press decides the reward: none at 2.0 s, one at 6.0 s.
    const Case cases[] = {
        {"interstitial close is locked at first", R"({"close_lock_ms": 2000})", false, 1.0f, -1, 0},
        {"interstitial closes once unlocked", R"({"close_lock_ms": 2000})", false, 2.5f, 2.6f, 0},
        {"unattended interstitial", R"({"close_lock_ms": 2000, "auto_close": true})", false, -1,
         2.2f, 0},
        {"video skipped is closed early", R"({})", true, 2.0f, 2.1f, 0},
        {"video watched pays, then closes", R"({})", true, 6.0f, 6.1f, 1},
        {"unattended video watched", R"({"auto_close": true})", true, -1, 5.2f, 1},
        {"unattended video skipped", R"({"auto_close": true, "watch_videos": false})", true, -1,
         1.2f, 0},
        {"reward reported twice", R"({"auto_close": true, "answer_twice": true})", true, -1, 5.2f,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        policy(c.doc);
        RewardedAd video("v");
        InterstitialAd inter("i");
        std::atomic<int> rewards = 0, closed = 0;
        video.earnedReward().subscribe([&](const Reward&) { ++rewards; });
        video.closed().subscribe([&] { ++closed; });
        inter.closed().subscribe([&] { ++closed; });
        if (c.rewarded) {
            video.load({});
        } else {
            inter.load({});
        }
        // 30 frames are 0.5 s, longer than the 300 ms that an empty policy gives rewarded ads, so
        // the load is filled before the show.
        rt->run(30);
        c.rewarded ? video.show() : inter.show();
        AdOverlay* o = AdOverlay::current();
        ASSERT_NE(o, nullptr);
        ASSERT_TRUE(o->fullScreenShowing());
        EXPECT_FALSE(c.rewarded ? video.isLoaded() : inter.isLoaded()) << "one load, one show";
        float t = 0;
        float closedAt = -1;
        while (t < 10.0f) {
            rt->step();
            t += 1.0f / 60.0f;
            // The window of half a frame to either side picks a single step: t is near 1.0 at the
            // 60th step, and its neighbours are a whole frame away. A comparison for equality
            // would miss it because t gathers rounding errors.
            if (c.pressAt >= 0 && std::abs(t - c.pressAt) < 0.5f / 60.0f) o->pressClose();
            // Keeps the first step at which the close was seen; the count is checked separately
            // below, so a close reported twice still fails.
            if (closedAt < 0 && closed > 0) closedAt = t;
        }
        if (c.closedBy < 0) {
            EXPECT_EQ(closed, 0);
            EXPECT_TRUE(o->fullScreenShowing());
        } else {
            EXPECT_EQ(closed, 1);
            EXPECT_GT(closedAt, 0.0f);
            // Rows with a press leave 0.1 s, or six frames, between the press and the limit.
            EXPECT_LE(closedAt, c.closedBy);
        }
        EXPECT_EQ(rewards, c.rewards);
    }
}

TEST(AdOverlayLayout, BannersSitAtTheirAnchors) {
    struct Case {
        AdSize size;
        AdPosition position;
        engine::ScreenRect rect;
    };
    const engine::Vector2 screen{1280, 720};
    // Worked for 1280x720: a 320x50 banner at Bottom has x = (1280 - 320) / 2 = 480 and y = 720 -
    // 50 = 670. The 300x250 rectangle at Center has y = (720 - 250) / 2 = 235, and at BottomRight
    // x = 1280 - 300 = 980. The adaptive size takes the whole width and is 90 high here, hence y =
    // 630.
    const Case cases[] = {
        {AdSize::banner(), AdPosition::Bottom, {480, 670, 320, 50}},
        {AdSize::banner(), AdPosition::Top, {480, 0, 320, 50}},
        {AdSize::mediumRectangle(), AdPosition::Center, {490, 235, 300, 250}},
        {AdSize::mediumRectangle(), AdPosition::BottomRight, {980, 470, 300, 250}},
        {AdSize::anchoredAdaptive(), AdPosition::Bottom, {0, 630, 1280, 90}},
        {AdSize::banner(), AdPosition::TopLeft, {0, 0, 320, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(positionName(c.position));
        const engine::ScreenRect r = AdOverlay::bannerRect(c.size, c.position, screen);
        EXPECT_FLOAT_EQ(r.x, c.rect.x);
        EXPECT_FLOAT_EQ(r.y, c.rect.y);
        EXPECT_FLOAT_EQ(r.w, c.rect.w);
        EXPECT_FLOAT_EQ(r.h, c.rect.h);
    }
}

TEST_F(AdNetworkTest, TheVideoTagKeepsAMarginFromTheTopLeftCornerOnAnyScreen) {
    fresh();
    policy(R"({"latency_ms": 0})");
    RewardedAd video("v");
    video.load({});
    rt->run(3);
    video.show();
    AdOverlay* o = AdOverlay::current();
    ASSERT_NE(o, nullptr);
    engine::Transform* tag = o->gameObject()->transform().find("FullScreenAd/Tag");
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->gameObject()->getComponent<engine::Text>()->text, "REWARDED VIDEO");
    for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{2560, 1080}, std::pair{960, 720}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        // The size changes while the ad is up, so the tag's rectangle has to follow the screen
        // without a new show.
        engine::UiSystem::setScreenSize(w, h);
        const engine::ScreenRect r =
            engine::UiSystem::screenRect(*tag->gameObject()->getComponent<engine::RectTransform>());
        EXPECT_GE(r.x, 16.0f);
        EXPECT_GE(r.y, 16.0f);
        EXPECT_LE(r.x + r.w, static_cast<float>(w) / 2);
    }
    // The size is set through a static call and not on this fixture, so the last one of the loop
    // is not left behind for other tests.
    engine::UiSystem::setScreenSize(1280, 720);
}
