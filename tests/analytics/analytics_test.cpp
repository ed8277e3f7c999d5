// Reached-page events reach the three measurement services, each as one JSON line of its own
// file; behaviour exceptions become crash reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "analytics/analytics_handler_vantrel.hpp"
#include "analytics/apps_flyer_handler.hpp"
#include "analytics/crashlytics_handler_vantrel.hpp"
#include "analytics/crashlytics_tester.hpp"
#include "analytics/firebase_analytics_handler_vantrel.hpp"
#include "analytics/game_analytics_handler_vantrel.hpp"
#include "engine/engine.hpp"
#include "platform/crash_report_service.hpp"
#include "platform/measurement_service.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_store.hpp"

namespace {

// A missing file opens as a failed stream and gives an empty vector, while a blank or broken line
// makes parse throw and so fails the test.
std::vector<nlohmann::json> readLines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

class AnalyticsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The journal is static and outlives a test; without this the counts and the order checked
        // below would include events of earlier tests.
        platform::MeasurementService::clearJournal();
        auto* obj = engine::GameObject::create("Analytics");
        dispatcher = obj->addComponent<AnalyticsHandler_Vantrel>();
        obj->addComponent<FirebaseAnalyticsHandler_Vantrel>();
        obj->addComponent<GameAnalytics_Handler_Vantrel>();
        obj->addComponent<AppsFlyerHandler>();
    }
    // The collector is static too, and one test installs a lambda that captures a local vector by
    // reference. Dropping it here keeps a later event from writing to a vector that is gone.
    void TearDown() override { platform::MeasurementService::setCollector(nullptr); }
    std::vector<nlohmann::json> lines(const std::string& service) const {
        return readLines(store.folder() / "analytics" / (service + ".jsonl"));
    }

    TempStore store;
    engine::Runtime rt;
    AnalyticsHandler_Vantrel* dispatcher = nullptr;
};

// One way to send an event and what each service must record for it: appParams belongs to the
// Firebase file, gameParams to GameAnalytics and attributionParams to AppsFlyer.
struct EventCase {
    std::string name;
    std::function<void(AnalyticsHandler_Vantrel&)> send;
    std::string event;
    nlohmann::json appParams, gameParams, attributionParams;
};

TEST_F(AnalyticsTest, EveryFormReachesAllThreeServicesWithItsParameters) {
    using Page = AnalyticsHandler_Vantrel::Page;
    // The level takes a different form in each service: 5 is the integer level_no in the first,
    // the number 5.0 under "value" in the second and the text "5" under the event's own name in
    // the third. Without a level the first expects json::object(), since an empty {} would build a
    // null, which does not equal an empty object.
    const std::vector<EventCase> cases = {
        {"text",
         [](auto& d) { d.SetReachedPage(std::string("LC_page_L_7")); },
         "LC_page_L_7",
         nlohmann::json::object(),
         {{"kind", "design"}},
         {{"LC_page_L_7", "Vantrel"}}},
        {"text with level",
         [](auto& d) { d.SetReachedPage(std::string("menu_page"), 5); },
         "menu_page",
         {{"level_no", 5}},
         {{"kind", "design"}, {"value", 5.0}},
         {{"menu_page", "5"}}},
        {"page",
         [](auto& d) { d.SetReachedPage(Page::Pause_To_Home); },
         "Pause_To_Home",
         nlohmann::json::object(),
         {{"kind", "design"}},
         {{"Pause_To_Home", "Vantrel"}}},
        {"page with level",
         [](auto& d) { d.SetReachedPage(Page::LF_page, 12); },
         "LF_page",
         {{"level_no", 12}},
         {{"kind", "design"}, {"value", 12.0}},
         {{"LF_page", "12"}}},
    };
    // The files grow through the loop, so after case i each holds i + 1 lines and the new one is
    // at index i. The size is asserted first, so that a missing line ends the test before app[i]
    // reads past the end.
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        cases[i].send(*dispatcher);
        const auto app = lines("FirebaseAnalyticsHandler_Vantrel");
        const auto game = lines("GameAnalytics_Handler_Vantrel");
        const auto attribution = lines("AppsFlyerHandler");
        ASSERT_EQ(app.size(), i + 1);
        ASSERT_EQ(game.size(), i + 1);
        ASSERT_EQ(attribution.size(), i + 1);
        EXPECT_EQ(app[i]["event"], cases[i].event);
        EXPECT_EQ(app[i]["params"], cases[i].appParams);
        EXPECT_EQ(game[i]["event"], cases[i].event);
        EXPECT_EQ(game[i]["params"], cases[i].gameParams);
        EXPECT_EQ(attribution[i]["event"], cases[i].event);
        EXPECT_EQ(attribution[i]["params"], cases[i].attributionParams);
    }
}

TEST_F(AnalyticsTest, LinesCarryAUtcTimeStampAndTheJournalKeepsTheOrder) {
    dispatcher->SetReachedPage(std::string("menu_page"));
    dispatcher->SetReachedPage(std::string("Game_play"));
    const auto app = lines("FirebaseAnalyticsHandler_Vantrel");
    ASSERT_EQ(app.size(), 2u);
    const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    EXPECT_TRUE(std::regex_match(app[0]["ts"].get<std::string>(), iso)) << app[0]["ts"];

    std::vector<std::string> order;
    for (const auto& e : platform::MeasurementService::journal())
        order.push_back(e["service"].get<std::string>() + ":" + e["event"].get<std::string>());
    // One event reaches all three services before the next one starts, in the order in which SetUp
    // adds the components.
    EXPECT_EQ(order, (std::vector<std::string>{
                         "FirebaseAnalyticsHandler_Vantrel:menu_page",
                         "GameAnalytics_Handler_Vantrel:menu_page", "AppsFlyerHandler:menu_page",
                         "FirebaseAnalyticsHandler_Vantrel:Game_play",
                         "GameAnalytics_Handler_Vantrel:Game_play", "AppsFlyerHandler:Game_play"}));
}

TEST_F(AnalyticsTest, TheCollectorGetsEachLineAndABadByteDoesNotStopIt) {
    std::vector<std::string> posted;
    platform::MeasurementService::setCollector([&](const std::string& l) { posted.push_back(l); });
    // A lone 0xff is never valid UTF-8, and nlohmann's dump throws on it by default. The test
    // wants the byte replaced by U+FFFD (EF BF BD in UTF-8) and all three services still posting.
    dispatcher->SetReachedPage(std::string("vehicles_page_\xff"));
    ASSERT_EQ(posted.size(), 3u);
    const auto first = nlohmann::json::parse(posted[0]);
    EXPECT_EQ(first["event"], "vehicles_page_\xEF\xBF\xBD");  // the replacement character
}

TEST_F(AnalyticsTest, AnUnwritableFolderIsLoggedOnceAndNothingElseBreaks) {
    // A file where the analytics folder should be.
    std::ofstream(store.folder() / "analytics") << "not a folder";
    LogCapture log;
    dispatcher->SetReachedPage(std::string("menu_page"));
    dispatcher->SetReachedPage(std::string("menu_page"));
    const std::string text = log.text();
    const auto first = text.find("FirebaseAnalyticsHandler_Vantrel.jsonl");
    ASSERT_NE(first, std::string::npos) << text;
    // Searching on from first + 1 would find a second mention; npos shows that two events gave
    // only one for this service.
    EXPECT_EQ(text.find("FirebaseAnalyticsHandler_Vantrel.jsonl", first + 1), std::string::npos);
    // Two events times three services: the journal fills even when no file can be written.
    EXPECT_EQ(platform::MeasurementService::journal().size(), 6u);
}

TEST(CrashReports, TheTesterThrowsEvery61stFrameAndEachDistinctFaultIsWrittenOnce) {
    TempStore store;
    platform::CrashReportService::resetCounts();
    std::vector<long long> frames;
    {
        // This scope ends the runtime, and the handler with it, before installed() is checked
        // again; the static counts stay readable afterwards.
        engine::Runtime rt;
        engine::GameObject::create("Services")->addComponent<CrashlyticsHandler_Vantrel>();
        ASSERT_TRUE(platform::CrashReportService::installed());
        auto* tester = engine::GameObject::create("Tester")->addComponent<CrashlyticsTester>();
        LogCapture log;
        rt.run(130);
        EXPECT_EQ(rt.faultCount(), 3);  // frames 1, 62 and 123
        // The counter starts again from 60 at the throw on frame 123 and drops by one on each
        // later frame: 130 - 123 = 7 frames, so 53 is left.
        EXPECT_EQ(tester->updatesBeforeException, 60 - (130 - 123));
        EXPECT_NE(log.text().find("test exception please ignore"), std::string::npos);
    }
    EXPECT_FALSE(platform::CrashReportService::installed());  // removed with its handler
    EXPECT_EQ(platform::CrashReportService::faultsSeen(), 3);
    ASSERT_EQ(platform::CrashReportService::reportsWritten(), 1);
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(store.folder() / "crash_reports"))
        files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(files[0]);
    const auto doc = nlohmann::json::parse(in);
    EXPECT_EQ(doc["object"], "Tester");
    EXPECT_EQ(doc["component"], "CrashlyticsTester");
    EXPECT_EQ(doc["operation"], "Update");
    EXPECT_EQ(doc["message"], "test exception please ignore");
    // The same fault came on frames 1, 62 and 123; the single report keeps the first.
    EXPECT_EQ(doc["frame"], 1);
}

TEST(CrashReports, DistinctFaultsStopAtTheCap) {
    TempStore store;
    platform::CrashReportService::resetCounts();
    // The number in the message makes each fault distinct. A different frame alone would not, as
    // the test above gets one report from three frames. The five faults past the cap still count
    // as seen but are not written.
    for (int i = 0; i < platform::CrashReportService::kMaxReportsPerRun + 5; ++i)
        platform::CrashReportService::report(
            {"Obj", "Comp", "Update", "fault " + std::to_string(i), i});
    EXPECT_EQ(platform::CrashReportService::reportsWritten(),
              platform::CrashReportService::kMaxReportsPerRun);
    EXPECT_EQ(platform::CrashReportService::faultsSeen(),
              platform::CrashReportService::kMaxReportsPerRun + 5);
}

}  // namespace
