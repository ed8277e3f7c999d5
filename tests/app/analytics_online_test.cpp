// The measurement services in the base scene: events reach their files and the collector only
// while the hub's network flag is up, and the install counter counts once per device.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "analytics/track_installs_handler.hpp"
#include "app/headless.hpp"
#include "engine/net.hpp"
#include "framework/plugin_manager.hpp"
#include "platform/measurement_service.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/shipped_game.hpp"
#include "tests/support/test_http_server.hpp"

namespace {

using Clock = std::chrono::steady_clock;

class AnalyticsOnlineTest : public ::testing::Test, protected ShippedGame {
  protected:
    void SetUp() override {
        engine::net::setOffline(false);
        platform::MeasurementService::clearJournal();
        server.document =
            R"({"version": {"armv7": ")" + engine::Application::version() + R"(", "x86": "0"}})";
    }
    void TearDown() override {
        // TearDown runs before the fixture's members are destroyed, so networking is shut down
        // while the test server still exists.
        engine::net::shutdown();
        platform::MeasurementService::setCollector(nullptr);
    }
    // Call it before loading the base scene. The temporary stream closes at the end of the
    // statement, so the file is complete by the time the scene starts.
    void writeSettings(const nlohmann::json& settings) {
        std::ofstream(store.folder() / "settings.json") << settings.dump();
    }
    // Each inner pair begins with a text, so nlohmann builds an object here and not an array of
    // arrays.
    nlohmann::json onlineSettings() const {
        return {{"config_url", server.url("/config")},
                {"probe_url", server.url("/ok")},
                {"analytics_url", server.url("/collect")},
                {"track_server", server.url("/")}};
    }
    // The limit is wall-clock time and not a frame count, because replies arrive from other
    // threads; the short sleep gives them time to run. The condition is first asked after a step,
    // so work that needs a frame has had one.
    bool stepUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            rt.step();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Reads Instance without a null check, so callers test PluginManager::Instance first in the
    // same && condition.
    bool menuShown() const {
        for (const auto& p : PluginManager::Instance->reachedPages)
            if (p == "menu_page") return true;
        return false;
    }
    std::vector<std::string> eventsOf(const std::string& service) const {
        std::vector<std::string> events;
        std::ifstream in(store.folder() / "analytics" / (service + ".jsonl"));
        for (std::string line; std::getline(in, line);)
            events.push_back(nlohmann::json::parse(line)["event"]);
        return events;
    }

    TestHttpServer server;
};

}  // namespace

TEST_F(AnalyticsOnlineTest, OnlineTheMenuEventsReachTheFilesTheCollectorAndTheCounter) {
    writeSettings(onlineSettings());
    engine::SceneManager::loadScene(app::kBaseScene);
    ASSERT_TRUE(
        stepUntil([&] { return PluginManager::Instance && menuShown(); }, std::chrono::seconds(5)));
    ASSERT_TRUE(PluginManager::Instance->isInternetAvailable);
    for (const char* service : {"FirebaseAnalyticsHandler_Vantrel", "GameAnalytics_Handler_Vantrel",
                                "AppsFlyerHandler"}) {
        SCOPED_TRACE(service);
        const auto events = eventsOf(service);
        EXPECT_NE(std::find(events.begin(), events.end(), "First_time_menu_page"), events.end());
        EXPECT_NE(std::find(events.begin(), events.end(), "menu_page"), events.end());
    }
    // Three lines per event reach the collector (one per service), on worker threads.
    const size_t sent = platform::MeasurementService::journal().size();
    // At least as many and not exactly as many: frames go on while waiting, and they may send
    // events after the count was taken.
    ASSERT_TRUE(stepUntil([&] { return server.collectedBodies().size() >= sent; },
                          std::chrono::seconds(3)));
    const auto first = nlohmann::json::parse(server.collectedBodies().front());
    EXPECT_TRUE(first.contains("event") && first.contains("params") && first.contains("ts"));

    ASSERT_TRUE(stepUntil([&] { return TrackInstallsHandler::Instance->isInitialized; },
                          std::chrono::seconds(3)));
    // Comparing the whole list also proves that the install was counted just once.
    EXPECT_EQ(server.installs(), std::vector<std::string>{engine::Application::identifier()});
    EXPECT_EQ(engine::Prefs::getString("CountIncreasedOnInstall"), "Increased");
}

TEST_F(AnalyticsOnlineTest, ACountedInstallSendsNothingTheNextTime) {
    engine::Prefs::setString("CountIncreasedOnInstall", "Increased");
    writeSettings(onlineSettings());
    engine::SceneManager::loadScene(app::kBaseScene);
    // The flag rises even when there is nothing to send. Waiting for it makes the empty list below
    // mean that the handler has finished, not that it has yet to start.
    ASSERT_TRUE(stepUntil(
        [&] {
            return TrackInstallsHandler::Instance && TrackInstallsHandler::Instance->isInitialized;
        },
        std::chrono::seconds(3)));
    EXPECT_TRUE(server.installs().empty());
}

TEST_F(AnalyticsOnlineTest, AFailedCountIsLoggedAndStoresNothing) {
    nlohmann::json settings = onlineSettings();
    // Only the counter's address changes, to a local port where nothing listens; the configuration
    // and probe addresses still answer, so the failure is the counter's alone.
    settings["track_server"] = "http://127.0.0.1:" + std::to_string(closedLocalPort());
    writeSettings(settings);
    LogCapture log;
    engine::SceneManager::loadScene(app::kBaseScene);
    ASSERT_TRUE(stepUntil(
        [&] {
            return TrackInstallsHandler::Instance && TrackInstallsHandler::Instance->isInitialized;
        },
        std::chrono::seconds(3)));
    // The key marks a successful count. Storing it after a failure would make the next start skip
    // the install, as the test above shows.
    EXPECT_FALSE(engine::Prefs::hasKey("CountIncreasedOnInstall"));
    EXPECT_NE(log.text().find("Download count couldn't be increased"), std::string::npos);
}

TEST_F(AnalyticsOnlineTest, OfflineNothingIsWrittenOrSentAndEachServiceSaysItIsOff) {
    LogCapture log;
    // No settings are written here, so no address is set, although SetUp has switched networking
    // on and the server is running.
    engine::SceneManager::loadScene(app::kBaseScene);
    ASSERT_TRUE(
        stepUntil([&] { return PluginManager::Instance && menuShown(); }, std::chrono::seconds(2)));
    EXPECT_FALSE(PluginManager::Instance->isInternetAvailable);
    // Sent by hand once the menu is up, so the empty journal below covers a direct call as well as
    // the scene's own events; the 30 frames give late work a chance to show.
    PluginManager::Instance->SetReachedPage(AnalyticsHandler_Vantrel::Page::Pause_To_Home, 3);
    rt.run(30);
    EXPECT_TRUE(platform::MeasurementService::journal().empty());
    // Not even the folder may appear: the event has to be stopped before a file is opened for it.
    EXPECT_FALSE(std::filesystem::exists(store.folder() / "analytics"));
    EXPECT_TRUE(server.collectedBodies().empty());
    EXPECT_TRUE(server.installs().empty());
    EXPECT_NE(log.text().find("analytics collector: off (no address set)"), std::string::npos);
    EXPECT_NE(log.text().find("install counter: off (no address set)"), std::string::npos);
}
