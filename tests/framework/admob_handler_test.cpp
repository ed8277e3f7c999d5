// The ad network handler's banners and the app-open ad manager.
#include <gtest/gtest.h>

#include "ads_fixture.hpp"
#include "platform/ads/banner_view.hpp"
#include "tests/support/log_capture.hpp"

using platform::ads::AdPosition;

// Drives ad requests through the hub and checks the handler's banner views, the app-open manager
// and the retry of failed interstitials. Each test calls start() first, since that builds the
// runtime, the scenes and the hub and sets the handler pointer; frames are then run so that
// answers arrive and the overlay catches up. Results are read from the handler's own fields, from
// what the overlay has on screen and from the network's count of loads asked.
class AdHandler : public AdsFixture {};

TEST_F(AdHandler, BannersKeepTheirViewAtTheSamePositionAndReplaceItElsewhere) {
    start(R"({"latency_ms": 0})");
    hub->ShowBanner(BannerType::MiniBanner, AdPosition::Bottom);
    // Borrowed from the handler, which owns the view: good for the identity check at Bottom, but
    // not to be dereferenced once the Top request has replaced the view.
    platform::ads::BannerView* first = handler->MiniBannerView.get();
    ASSERT_NE(first, nullptr);
    frames(3);
    EXPECT_TRUE(first->isFilled());
    EXPECT_EQ(overlay()->bannersOnScreen(), 1);

    hub->HideBanner(BannerType::MiniBanner);
    frames(1);
    EXPECT_EQ(overlay()->bannersOnScreen(), 0) << "hidden, kept";
    hub->ShowBanner(BannerType::MiniBanner, AdPosition::Bottom);
    EXPECT_EQ(handler->MiniBannerView.get(), first) << "shown again without a new view";
    frames(1);
    EXPECT_EQ(overlay()->bannersOnScreen(), 1);
    // Two shows, one load: hiding keeps the filled ad, so the second show asks the network for
    // nothing. The move to Top below raises the count to 2.
    EXPECT_EQ(platform::ads::AdNetwork::instance().loadsAsked(platform::ads::AdKind::Banner), 1);

    hub->ShowBanner(BannerType::MiniBanner, AdPosition::Top);
    ASSERT_NE(handler->MiniBannerView.get(), nullptr);
    EXPECT_EQ(handler->MiniBannerView->position(), AdPosition::Top);
    EXPECT_EQ(handler->PreviousMiniBannerViewAdPosition, AdPosition::Top);
    frames(3);
    EXPECT_EQ(overlay()->bannersOnScreen(), 1) << "the bottom one is gone";
    EXPECT_EQ(platform::ads::AdNetwork::instance().loadsAsked(platform::ads::AdKind::Banner), 2);
}

TEST_F(AdHandler, ABannerKindSwitchedOffOrOfflineCreatesNothing) {
    struct Case {
        const char* name;
        bool online;
        bool allowed;
    };
    const Case cases[] = {{"switch off", true, false}, {"offline", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BaseData d = fixedConfig();
        d.isBannerAdAvailable = c.allowed;
        start(R"({"latency_ms": 0})", c.online, true, d);
        hub->ShowBanner(BannerType::Banner, AdPosition::Center);
        EXPECT_EQ(handler->bannerView, nullptr);
        // A view made while allowed is neither shown nor hidden once the switch is off.
        if (c.online) {
            config().isBannerAdAvailable = true;
            hub->ShowBanner(BannerType::Banner, AdPosition::Center);
            frames(2);
            // Hidden first, so that a show let through with the switch off would turn isVisible()
            // true and fail the check below.
            hub->HideBanner(BannerType::Banner);
            config().isBannerAdAvailable = false;
            hub->ShowBanner(BannerType::Banner, AdPosition::Center);
            frames(1);
            EXPECT_FALSE(handler->bannerView->isVisible());
        }
    }
}

TEST_F(AdHandler, TheAppOpenAdShowsOnReturnWhileFreshAndNotTwice) {
    struct Case {
        const char* name;
        double hoursSinceLoad;
        bool alreadyShowing;
        bool shown;
    };
    const Case cases[] = {
        {"fresh ad on return", 0.5, false, true},
        {"five hours old", 5.0, false, false},
        {"one is up already", 0.5, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(R"({"latency_ms": 0, "close_lock_ms": 500})");
        AppOpenAdManager* m = AppOpenAdManager::Instance;
        frames(3);
        ASSERT_TRUE(m->ad) << "loaded at start-up";
        const auto loadedAt = m->loadTime;
        // The clock stands still at the load time plus the case's hours: ratio<3600> makes the
        // duration count in hours, so 0.5 is 30 minutes after the load. loadedAt is captured by
        // value, so a later load does not move it.
        m->utcNow = [loadedAt, h = c.hoursSinceLoad] {
            return loadedAt + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                  std::chrono::duration<double, std::ratio<3600>>(h));
        };
        // Set by hand while the overlay is in fact empty, so in the third case an ad shown in
        // spite of the flag would appear as fullScreenShowing().
        m->isShowingAd = c.alreadyShowing;
        runtime->applicationPause(true);
        frames(2);
        runtime->applicationPause(false);
        frames(3);
        EXPECT_EQ(overlay()->fullScreenShowing(), c.shown);
        if (c.shown) {
            // 0.6 s is 36 frames, which is past the policy's close lock of 500 ms, so the press is
            // accepted.
            seconds(0.6f);
            overlay()->pressClose();
            frames(3);
            EXPECT_FALSE(m->isShowingAd);
            EXPECT_TRUE(m->ad) << "the next one is loaded after the close";
        }
    }
}

TEST_F(AdHandler, AFailingNetworkIsRetriedButLoggedOncePerHundredFailures) {
    start(R"({"latency_ms": 0, "interstitial": {"fill": 0}})");
    LogCapture log;
    hub->RequestInterstitial();
    frames(1200);
    const int loads =
        platform::ads::AdNetwork::instance().loadsAsked(platform::ads::AdKind::Interstitial);
    EXPECT_GE(loads, 200) << "the request is still retried at every step";
    const std::string text = log.text();
    int lines = 0;
    for (size_t at = text.find("Admob Request Failed"); at != std::string::npos;
         at = text.find("Admob Request Failed", at + 1))
        ++lines;
    EXPECT_GE(lines, 2);
    // Whole-number division: 250 loads allow at most 1 + 2 = 3 lines.
    EXPECT_LE(lines, 1 + loads / 100);
    EXPECT_NE(text.find("Admob Request Failed (100 in a row; one line per 100)"), std::string::npos)
        << text.substr(0, 2000);
}
