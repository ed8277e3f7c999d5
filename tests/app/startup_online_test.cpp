// Start-up against a configuration server on 127.0.0.1: the document, the server time, the
// version gate with its dialog answered both ways, the fallback to the packaged copy, and
// every hostile reply reaching the game scene on the packaged copy while the frames go on.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/headless.hpp"
#include "app/service_pages.hpp"
#include "engine/net.hpp"
#include "framework/internet_handler.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "tests/support/fake_native_bridge.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/shipped_game.hpp"
#include "tests/support/test_http_server.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kTotalTimeoutMs = 1500;

std::string documentWithVersion(const std::string& version) {
    return R"({"InterstitialAds": [3, 1], "AdsDelay": {"AdToAdDelay": 12},
               "version": {"armv7": ")" +
           version + R"(", "x86": "0"}})";
}

class StartupOnlineTest : public ::testing::Test, protected ShippedGame {
  protected:
    void SetUp() override {
        app::serviceOptions().nativeBridge = false;  // the fake bridge stands in for it
        engine::net::setOffline(false);
        nlohmann::json& net = content.framework.scene["net"];
        net["connect_timeout_ms"] = 500;
        net["total_timeout_ms"] = kTotalTimeoutMs;
        net["low_speed_seconds"] = 1;
        net["max_body_bytes"] = 1 << 20;
    }
    void TearDown() override {
        engine::net::shutdown();
        app::serviceOptions().nativeBridge = true;
    }

    void writeSettings(const nlohmann::json& settings) {
        std::ofstream(store.folder() / "settings.json") << settings.dump();
    }
    void serveConfig(const std::string& configPath, const std::string& probePath = "/ok") {
        writeSettings({{"config_url", server.url(configPath)},
                       {"time_url", server.url("/time.php")},
                       {"probe_url", server.url(probePath)}});
    }
    // Loads the base scene, with the fake bridge on the hub's object when asked (a bridge the
    // base scene carries itself is taken away, so each test decides).
    void startBaseScene(bool withBridge) {
        engine::SceneManager::loadScene(app::kBaseScene);
        PluginManager::SetNativeBridge(nullptr);
        if (withBridge)
            bridge = PluginManager::Instance->gameObject()->addComponent<FakeNativeBridge>();
    }
    // Steps (a millisecond apart) until `done` or the real-time limit.
    bool stepUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            rt.step();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    bool inGameScene() const {
        return engine::SceneManager::activeScene().buildIndex == app::kGameScene;
    }
    ServerDataHandler& loader() const { return *ServerDataHandler::Instance; }

    TestHttpServer server;
    FakeNativeBridge* bridge = nullptr;
};

}  // namespace

TEST_F(StartupOnlineTest, AnEqualVersionLoadsTheGameSceneWithTheServersDocument) {
    server.document = documentWithVersion(engine::Application::version());
    serveConfig("/config");
    startBaseScene(true);
    ASSERT_TRUE(stepUntil([&] { return inGameScene(); }, std::chrono::seconds(5)));
    PluginManager* hub = PluginManager::Instance;
    EXPECT_TRUE(hub->isInternetAvailable);
    EXPECT_EQ(hub->versionGate, "passed");
    EXPECT_TRUE(bridge->alerts.empty());
    EXPECT_TRUE(loader().isInitilized);
    EXPECT_EQ(loader().configSource, "server");
    EXPECT_EQ(server.configHits.load(), 1);
    // The document's values, then the fixed ad settings over them.
    EXPECT_FLOAT_EQ(loader().BaseData.AdsDelay.AdToAdDelay, 12);
    EXPECT_EQ(loader().BaseData.InterstitialAds, std::vector<ADS>(4, ADS::ADMOB));
    EXPECT_EQ(loader().BaseData.InterstitialAdsShowingType, ADSHOWINGTYPE::BACKUP_ROTATIONAL);
    // The server's time (the time request runs beside the configuration's).
    ASSERT_TRUE(stepUntil([&] { return hub->currentDateTime != PluginManager::kMinDateTime(); },
                          std::chrono::seconds(3)));
    EXPECT_EQ(PluginManager::FormatDateTime(hub->currentDateTime), "2026-12-24 10:20:30");

    const nlohmann::json report = app::startupReport();
    EXPECT_EQ(report["online"], true);
    EXPECT_EQ(report["config_source"], "server");
    EXPECT_EQ(report["version_gate"], "passed");
    EXPECT_EQ(report["base_data"]["InterstitialAds"], nlohmann::json::parse("[2, 2, 2, 2]"));
}

TEST_F(StartupOnlineTest, ADifferentVersionAsksAndCancelContinues) {
    server.document = documentWithVersion("9.9.9");
    serveConfig("/config");
    startBaseScene(true);
    ASSERT_TRUE(stepUntil([&] { return !bridge->alerts.empty(); }, std::chrono::seconds(5)));
    const FakeNativeBridge::Alert alert = bridge->alerts.front();
    EXPECT_EQ(alert.message, "Please Update The Game To Latest Version");
    EXPECT_EQ(alert.yes, "Update");
    EXPECT_EQ(alert.no, "Cancel");
    EXPECT_EQ(alert.type, NativeDialogType::UPDATEPOPUP);
    rt.run(30);
    EXPECT_FALSE(inGameScene()) << "start-up waits for the answer";
    bridge->answer(false);
    // Online, start-up goes on through the loading scene into the game.
    EXPECT_TRUE(stepUntil([&] { return inGameScene(); }, std::chrono::seconds(2)));
    EXPECT_EQ(PluginManager::Instance->versionGate, "dialog");
}

TEST_F(StartupOnlineTest, ADifferentVersionUpdateOpensTheStoreAndReturningContinues) {
    server.document = documentWithVersion("9.9.9");
    serveConfig("/config");
    startBaseScene(true);
    ASSERT_TRUE(stepUntil([&] { return !bridge->alerts.empty(); }, std::chrono::seconds(5)));
    bridge->answer(true);
    rt.run(10);
    EXPECT_FALSE(inGameScene()) << "the hub stays in the base scene while the store is open";
    EXPECT_EQ(PluginManager::Instance->requestCount("open:market://details?id=" +
                                                    engine::Application::identifier()),
              1);
    rt.applicationPause(true);
    rt.applicationPause(false);
    // Online, start-up goes on through the loading scene into the game.
    EXPECT_TRUE(stepUntil([&] { return inGameScene(); }, std::chrono::seconds(2)));
}

TEST_F(StartupOnlineTest, WithoutANativeBridgeTheVersionGateDoesNotStopStartUp) {
    server.document = documentWithVersion("9.9.9");
    serveConfig("/config");
    startBaseScene(false);
    ASSERT_TRUE(stepUntil([&] { return inGameScene(); }, std::chrono::seconds(5)));
    EXPECT_EQ(PluginManager::Instance->versionGate, "skipped");
}

TEST_F(StartupOnlineTest, EveryHostileReplyEndsOnThePackagedCopyWithoutBlockingAFrame) {
    struct Case {
        const char* path;
        const char* why;
        bool heldBack;  // the server keeps the reply back for longer than the transfer time-out
    } cases[] = {
        {"/invalid", "a page that is not a document", false},
        {"/huge", "10 MB of garbage", false},
        {"/trickle", "one byte a second", true},
        {"/loop", "a redirect loop", false},
        {"/tofile", "a redirect to file://", false},
        {"/missing", "404", false},
        {"/drop", "a dropped connection", false},
        {"/hang", "no answer", true},
    };
    const auto sceneAsked = [] { return PluginManager::Instance->nextSceneAt >= 0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        serveConfig(c.path);
        LogCapture log;
        startBaseScene(false);
        if (c.heldBack) {
            // The request runs beside the frames: the first ones come back while the server
            // still holds the reply, and the frames go on until the transfer gives up.
            rt.run(5);
            EXPECT_FALSE(sceneAsked()) << "a frame waited for the reply";
            EXPECT_FALSE(loader().isInitilized);
        }
        // Start-up asks for the game scene once the configuration is settled; the frame bound
        // only keeps a broken time-out from hanging the test.
        int frames = 0;
        ASSERT_TRUE(stepUntil(
            [&] {
                ++frames;
                return sceneAsked();
            },
            std::chrono::seconds(60)));
        if (c.heldBack) {
            EXPECT_GT(frames, 20) << "the frames went on while the reply was held back";
        }
        // Online, start-up goes on through the loading scene into the game.
        EXPECT_TRUE(stepUntil([&] { return inGameScene(); }, std::chrono::seconds(2)));
        EXPECT_TRUE(PluginManager::Instance->isInternetAvailable);
        EXPECT_EQ(loader().configSource, "packaged");
        EXPECT_TRUE(loader().isInitilized);
        EXPECT_EQ(loader().BaseData.InterstitialAds, std::vector<ADS>(4, ADS::ADMOB))
            << "the fixed ad settings apply to the packaged copy too";
        EXPECT_NE(log.text().find("using the packaged copy"), std::string::npos);
        // Next case from a fresh framework.
        engine::destroy(PluginManager::Instance->gameObject());
        rt.forEachObject([](engine::GameObject& o) {
            if (!o.transform().parent()) engine::destroy(&o);
        });
        rt.step();
    }
}

TEST_F(StartupOnlineTest, NothingListeningStartsOfflineAtOnce) {
    const std::string closed = "http://127.0.0.1:" + std::to_string(closedLocalPort());
    writeSettings({{"config_url", closed + "/config"}});
    startBaseScene(false);
    ASSERT_TRUE(stepUntil([&] { return inGameScene(); }, std::chrono::seconds(1)));
    EXPECT_FALSE(PluginManager::Instance->isInternetAvailable);
    EXPECT_EQ(loader().configSource, "scene");
}

TEST_F(StartupOnlineTest, NoAddressSetSaysSoAndUsesThePackagedCopy) {
    writeSettings({{"config_url", ""}});
    LogCapture log;
    startBaseScene(false);
    // The device counts as connected (as under an ad policy), so the loader runs.
    ASSERT_NE(InternetHandler::Instance, nullptr);
    InternetHandler::Instance->platformConnected = true;
    ASSERT_TRUE(stepUntil([&] { return inGameScene(); }, std::chrono::seconds(5)));
    EXPECT_EQ(loader().configSource, "packaged");
    EXPECT_NE(log.text().find("configuration: no configuration address is set; using the "
                              "packaged copy"),
              std::string::npos)
        << log.text();
    EXPECT_EQ(log.text().find("failed"), std::string::npos) << "nothing failed: " << log.text();
}

TEST_F(StartupOnlineTest, TheOfflineSwitchSendsNothingEvenWithAServerSet) {
    serveConfig("/config");
    engine::SceneManager::registerScene("OfflineBase", [this] {
        app::StartupSettings flags;
        flags.offline = true;
        app::buildBaseScene(content, flags);
    });
    engine::SceneManager::loadScene("OfflineBase");
    rt.step();
    EXPECT_TRUE(inGameScene());
    EXPECT_EQ(server.configHits.load(), 0);
    EXPECT_EQ(engine::net::activeTransfers(), 0);
    engine::net::setOffline(false);
}

TEST_F(StartupOnlineTest, AnUnreadableTimeReplyKeepsTheMinimumDate) {
    server.document = documentWithVersion(engine::Application::version());
    server.timeReply = "2026-12-24 10:20:30";
    serveConfig("/config");
    LogCapture log;
    startBaseScene(false);
    ASSERT_TRUE(stepUntil([&] { return inGameScene(); }, std::chrono::seconds(5)));
    ASSERT_TRUE(stepUntil([&] { return log.text().find("server time") != std::string::npos; },
                          std::chrono::seconds(3)));
    EXPECT_EQ(PluginManager::Instance->currentDateTime, PluginManager::kMinDateTime());
}

TEST_F(StartupOnlineTest, TheProbeGivesUpAfterItsTimeOutInGameTime) {
    writeSettings({{"config_url", server.url("/config")}, {"probe_url", server.url("/hang")}});
    content.framework.scene["probe"]["timeOut"] = 3;
    startBaseScene(false);
    bool answered = false, result = true;
    // Start-up's own probe runs too; watch the scene change instead, frame by frame.
    long long frames = 0;
    while (!inGameScene() && frames < 400) {
        rt.step();
        ++frames;
    }
    answered = inGameScene();
    result = PluginManager::Instance->isInternetAvailable;
    EXPECT_TRUE(answered);
    EXPECT_FALSE(result);
    // Three seconds of game time at 60 frames a second, give or take a frame.
    EXPECT_NEAR(static_cast<double>(frames), 3 * 60, 2);
    EXPECT_TRUE(InternetHandler::Instance->failed);
}

TEST_F(StartupOnlineTest, WithoutThePackagedCopyTheScenesRecordStays) {
    // A package folder without the copy: the base scene falls back to the built-in record.
    content.framework.folder = store.folder() / "no-package";
    serveConfig("/invalid");
    LogCapture log;
    startBaseScene(false);
    ASSERT_TRUE(stepUntil([&] { return inGameScene(); }, std::chrono::seconds(5)));
    EXPECT_EQ(loader().configSource, "scene");
    EXPECT_TRUE(loader().isInitilized) << "the loader ends even when neither copy was read";
    EXPECT_EQ(loader().BaseData.InterstitialAds, std::vector<ADS>(4, ADS::ADMOB));
    EXPECT_NE(log.text().find("keeping the base scene's configuration"), std::string::npos);
}
