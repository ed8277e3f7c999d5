// The promotion video: when it is fetched again (by package and date, against a server on
// 127.0.0.1), and how its panel waits for, shows or hides the clip.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "ads/gif_ad_loading_handler.hpp"
#include "ads/gif_ad_showing_handler.hpp"
#include "ads/promotion_download_rule.hpp"
#include "engine/app.hpp"
#include "engine/engine.hpp"
#include "engine/picture_store.hpp"
#include "framework/main_thread.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "platform/network_reachability.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_store.hpp"
#include "tests/support/test_clip.hpp"
#include "tests/support/test_http_server.hpp"

using Rule = PromotionDownloadRule;

namespace {

using test_support::readAll;

// The tests start the handler's coroutine or enable the panel themselves and then step frames by
// hand, so nothing moves on between two steps except the worker threads. The runtime is declared
// after the temp store and is therefore destroyed before it, which keeps the folder in place while
// engine objects still exist.
class PromotionVideo : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Log::initConsole();
        engine::PictureStore::clear();
        engine::GameObject* f = engine::GameObject::create("Framework");
        f->addComponent<MainThread>();
        loader = f->addComponent<ServerDataHandler>();
        // These two values come back in the expectations: the package in the stored preference and
        // the market link, the name in the panel's text.
        loader->CommonData.GifAd.gamePackage = "com.promo";
        loader->CommonData.GifAd.gameName = "Night Promo";
        f->addComponent<PluginManager>();
        loading = f->addComponent<GifAdLoadingHandler>();
        clip = store.folder() / "clip.mp4";
        // A fatal failure here skips the test body, so no test runs against a clip that could not
        // be written.
        ASSERT_TRUE(writeTestClip(clip));
        rt.step();
    }
    // Both settings are made through static calls and would otherwise carry over into the next
    // test.
    void TearDown() override {
        platform::NetworkReachability::setOverride(std::nullopt);
        engine::Time::setTimeScale(1);
    }
    std::filesystem::path storedVideo() const { return store.folder() / "vantrel_gif_ad.mp4"; }
    // Frames with a moment between them for the download and reading threads, at most 10 s.
    bool frameUntil(const std::function<bool()>& done) {
        // The condition is tested before a step, so one that already holds costs no frame. The
        // bound is 5000 rounds of 2 ms sleep.
        for (int i = 0; i < 5000 && !done(); ++i) {
            rt.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Asks once more because the loop can run out right after a step that made the condition
        // true.
        return done();
    }
    // The menu panel "Promo" with the handler on its child "Video"; the panel starts hidden so
    // the scene wiring is done before it is enabled.
    void buildPanel() {
        panel = engine::GameObject::create("Promo");
        panel->setActive(false);
        engine::GameObject* video = engine::GameObject::create("Video", &panel->transform());
        shower = video->addComponent<GifAdShowingHandler>();
        shower->board = video->addComponent<engine::RawImage>();
        shower->videoPlayer = video->addComponent<engine::VideoPlayer>();
        // The picture name links two later checks: the board's texture reads "picture:promo" and
        // the picture store holds the frame under "promo".
        shower->videoPlayer->pictureName = "promo";
        shower->GameName =
            engine::GameObject::create("Name", &panel->transform())->addComponent<engine::Text>();
    }

    TempStore store;
    engine::Runtime rt;
    ServerDataHandler* loader = nullptr;
    GifAdLoadingHandler* loading = nullptr;
    std::filesystem::path clip;
    engine::GameObject* panel = nullptr;
    GifAdShowingHandler* shower = nullptr;
};

TEST_F(PromotionVideo, IsFetchedByPackageAndDate) {
    const std::string today = Rule::Format(Rule::Today());
    const std::string yesterday = Rule::Format(Rule::Today() - std::chrono::days{1});
    struct Case {
        const char* name;
        bool online;
        std::optional<std::string> package, time;
        const char* served;  // the file the link names
        int requests;        // how often the server was asked for it
        bool stored;
        bool ready;
    };
    // The first five cases differ only in what is stored. With "com.promo" promoted, a stored
    // "com.older" downloads again even with today's date, while the same package with today's date
    // makes no request and is ready at once. Offline is ready as well, but leaves no file; a
    // failed download is neither ready nor stored.
    const Case cases[] = {
        {"first run online", true, std::nullopt, std::nullopt, "promo.mp4", 1, true, true},
        {"same package, yesterday", true, "com.promo", yesterday, "promo.mp4", 1, true, true},
        {"same package, today", true, "com.promo", today, "promo.mp4", 0, false, true},
        {"package changed", true, "com.older", today, "promo.mp4", 1, true, true},
        {"no stored time", true, "com.promo", std::nullopt, "promo.mp4", 1, true, true},
        {"the download fails", true, std::nullopt, std::nullopt, "missing.mp4", 1, false, false},
        {"offline", false, std::nullopt, std::nullopt, "promo.mp4", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case starts its hit counter at zero, so the expected count covers
        // this case alone.
        TestHttpServer server;
        server.putFile("promo.mp4", readAll(clip));
        // All cases share one store. The file and both keys go first, or the video saved by "first
        // run online" would still lie there when "same package, today" expects none.
        std::filesystem::remove(storedVideo());
        for (const char* key : {"previous_gif_pkg", "gif_last_download_time"})
            engine::Prefs::deleteKey(key);
        // A missing value leaves the key absent instead of storing an empty text, which is what a
        // first run looks like.
        if (c.package) engine::Prefs::setString("previous_gif_pkg", *c.package);
        if (c.time) engine::Prefs::setString("gif_last_download_time", *c.time);
        loader->CommonData.GifAd.gameGifLink = server.url("/files/") + c.served;
        platform::NetworkReachability::setOverride(c.online);
        loading->isDownloaded = false;

        loading->startCoroutine(loading->DownloadGifAd());
        // The failing case never becomes ready, so waiting for the flag would use up the whole ten
        // seconds. It waits for the request to reach the server instead.
        frameUntil([&] { return c.ready ? loading->isDownloaded : server.hitsOf(c.served) > 0; });
        // A failed download has nothing to wait for; a few more frames let it end.
        for (int i = 0; i < 20; ++i) {
            rt.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        rt.run(2);

        EXPECT_EQ(server.hitsOf(c.served), c.requests);
        EXPECT_EQ(loading->isDownloaded, c.ready);
        EXPECT_EQ(std::filesystem::exists(storedVideo()), c.stored);
        if (c.stored) {
            EXPECT_EQ(readAll(storedVideo()), readAll(clip));
            EXPECT_EQ(engine::Prefs::getString("previous_gif_pkg"), "com.promo");
            EXPECT_EQ(engine::Prefs::getString("gif_last_download_time"), today);
        } else {
            // Without a download the key must be as the case left it: still there for "same
            // package, today", still absent for the failed and offline cases.
            EXPECT_EQ(engine::Prefs::hasKey("previous_gif_pkg"), c.package.has_value())
                << "nothing is stored without a download";
        }
    }
}

TEST_F(PromotionVideo, ThePanelHidesWithoutAReadyVideoUnlessItPlayedBefore) {
    struct Case {
        const char* name;
        bool downloaded;
        bool playedBefore;
        bool active;
    };
    const Case cases[] = {
        {"not ready, never played", false, false, false},
        {"not ready, played before", false, true, true},
        {"ready", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buildPanel();
        // Both flags are set while the panel is inactive, so they are in place when the handler is
        // enabled and decides.
        loading->isDownloaded = c.downloaded;
        shower->isLoaded = c.playedBefore;
        panel->setActive(true);
        rt.step();
        EXPECT_EQ(panel->activeSelf(), c.active);
        engine::destroy(panel);
        rt.step();
    }
}

TEST_F(PromotionVideo, ThePanelWaitsInvisibleAndChecksOncePerSecondOfGameTime) {
    struct Case {
        float timeScale;
        int framesToShow;  // at 60 frames a second; 0: never within ten seconds
    };
    // One second of game time takes 1 / scale times 60 frames: 60 at normal speed, 120 at half
    // speed. At scale 0 game time stands still and the next check never comes.
    for (const Case c : {Case{1, 60}, Case{0.5f, 120}, Case{0, 0}}) {
        SCOPED_TRACE(c.timeScale);
        // The second and third rounds find the copy from the round before; without the overwrite
        // option the copy would throw.
        std::filesystem::copy_file(clip, storedVideo(),
                                   std::filesystem::copy_options::overwrite_existing);
        buildPanel();
        loading->isDownloaded = true;
        engine::Time::setTimeScale(c.timeScale);
        panel->setActive(true);
        // The clip is ready on the player before the next frame; the panel only notices at its
        // next check.
        for (int i = 0; i < 5000 && !shower->videoPlayer->isPrepared(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The wait above sleeps without stepping, so no game time passes while the clip is
        // prepared and the frame count below starts from the moment of enabling.
        ASSERT_TRUE(shower->videoPlayer->isPrepared());
        EXPECT_TRUE(panel->activeSelf());
        int shownAt = 0;
        // 600 frames are ten seconds at 60 a second. The scale is read before the step, so the
        // panel must still be invisible on the very frame that shows it.
        for (int f = 1; f <= 600 && !shownAt; ++f) {
            EXPECT_FLOAT_EQ(panel->transform().localScale.x, 0) << "frame " << f;
            rt.step();
            if (panel->transform().localScale.x == 1) shownAt = f;
        }
        // The tolerance accepts frames 59 to 61 in the first case. At scale 0 the count stays 0,
        // and the check that nothing was loaded rules out a show at frame 1, which the tolerance
        // alone would let through.
        EXPECT_NEAR(shownAt, c.framesToShow, 1);
        if (c.framesToShow) {
            EXPECT_TRUE(shower->isLoaded);
            EXPECT_EQ(shower->board->texture, "picture:promo");
            EXPECT_EQ(shower->GameName->text, "Night Promo");
            // The panel's scale turns to 1 before a picture has to be in the store, so the picture
            // gets frames of its own to arrive.
            EXPECT_TRUE(frameUntil([] { return engine::PictureStore::get("promo") != nullptr; }));
        } else {
            EXPECT_FALSE(shower->isLoaded);
            EXPECT_TRUE(panel->activeSelf()) << "waiting is not hiding";
        }
        engine::Time::setTimeScale(1);
        engine::destroy(panel);
        rt.step();
    }
}

TEST_F(PromotionVideo, AClipThatArrivesLaterIsPlayedAtALaterCheck) {
    buildPanel();
    loading->isDownloaded = true;  // offline: ready, but nothing on the device
    panel->setActive(true);
    rt.run(150);
    EXPECT_TRUE(panel->activeSelf());
    // A missing clip keeps the panel active at scale zero. That differs from a handler that is not
    // ready, which hides the panel on enabling.
    EXPECT_EQ(panel->transform().localScale.x, 0);
    std::filesystem::copy_file(clip, storedVideo());
    EXPECT_TRUE(frameUntil([&] { return shower->isLoaded; }));
    EXPECT_EQ(panel->transform().localScale.x, 1);
}

TEST_F(PromotionVideo, ADamagedClipHidesThePanelWithALogLine) {
    // The file has the right name but no video in it. It is therefore found and fails on being
    // played, where a missing file would leave the panel waiting.
    std::ofstream(storedVideo(), std::ios::binary) << std::string(3000, 'x');
    buildPanel();
    loading->isDownloaded = true;
    // The capture starts before the panel is enabled, so lines logged during enabling are caught
    // too.
    LogCapture log;
    panel->setActive(true);
    EXPECT_TRUE(frameUntil([&] { return !panel->activeSelf(); }));
    EXPECT_FALSE(shower->isLoaded);
    EXPECT_NE(log.text().find("cannot be played"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("the panel hides"), std::string::npos) << log.text();
}

TEST_F(PromotionVideo, ATapOpensTheStorePage) {
    buildPanel();
    // The panel is still inactive and no video was loaded: the tap needs only the package name
    // from the server data.
    shower->onClick();
    // Calling back() on an empty list is undefined, so this check has to stop the test first.
    ASSERT_FALSE(PluginManager::Instance->requests.empty());
    EXPECT_EQ(PluginManager::Instance->requests.back(), "open:market://details?id=com.promo");
}

}  // namespace
