// Scripted input through the program: the shipped example scripts pass on a fresh store, and a
// step that cannot be done stops the run with exit code 3, its number and the reason.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/cli/lanerush_process.hpp"

namespace {

// What a finished run left behind. The report is a discarded JSON value, not an object, when no
// valid report could be read; err serves to explain a failed expectation.
struct ScriptRun {
    ProcessExit exit;
    nlohmann::json report;
    std::string err;
};

// The store goes into a sub-folder of `data` that nothing here creates beforehand, so a new
// DataFolder means a run without earlier preferences. Each run gets the same seed, 1, so scripts
// do not differ by it.
ScriptRun runScript(const std::filesystem::path& script, const DataFolder& data) {
    ScriptRun r;
    const auto report = data.path() / "report.json";
    std::string out;
    r.exit = runProcess(
        lanerush({"--headless", "--quiet", "--script", script.string(), "--seed", "1", "--data-dir",
                  (data.path() / "store").string(), "--report", report.string()}),
        &out, &r.err, quietEnvironment());
    std::ifstream in(report);
    // With exceptions off, a missing, empty or cut-off report parses to a discarded value, so
    // callers must check is_object() before they index it.
    r.report = nlohmann::json::parse(in, nullptr, false);
    return r;
}

}  // namespace

TEST(Script, ExampleScriptsPassOnAFreshStore) {
    const std::filesystem::path folder =
        std::filesystem::path(LANERUSH_SOURCE_DIR) / "tools" / "scripts";
    int scripts = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") continue;
        ++scripts;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path());
        const nlohmann::json steps = nlohmann::json::parse(in);
        // Made inside the loop so that preferences saved by one script cannot reach the next.
        DataFolder data;
        const ScriptRun r = runScript(entry.path(), data);
        EXPECT_TRUE(r.exit.exited && r.exit.code == 0) << r.exit.describe() << r.err;
        ASSERT_TRUE(r.report.is_object()) << "no report";
        EXPECT_EQ(r.report["script"]["failed_step"], nullptr) << r.report["script"]["reason"];
        // A script file is a JSON list, so size() is its number of steps; a run that ended early
        // would report fewer.
        EXPECT_EQ(r.report["script"]["steps_done"], steps.size());
        EXPECT_EQ(r.report["levels"], nlohmann::json::array()) << "no autopilot without --autoplay";
    }
    EXPECT_GE(scripts, 3) << "the example scripts are found";
}

TEST(Script, AFailedStepExitsThreeNamingTheStep) {
    struct Case {
        const char* name;
        const char* steps;
        // Counts from 1: in the "unknown button" case the wait_page is step 1 and the tap that
        // fails is step 2.
        int failedStep;
        const char* reason;
    };
    const Case cases[] = {
        {"unknown page", R"([{"tap": "Nowhere/Button"}])", 1, "no page 'Nowhere'"},
        {"unknown button", R"([{"wait_page": 0}, {"tap": "Menu/Buttons/Nothing"}])", 2,
         "has no 'Buttons/Nothing'"},
        {"button of a hidden page", R"([{"wait_page": 0}, {"tap": "Garage/Buy"}])", 2,
         "not on screen"},
        {"button not active",
         R"([{"wait_page": 0}, {"wait_frames": 30}, {"tap": "Menu/Buttons/Missions"},
             {"wait_page": 7}, {"tap": "Missions/Panel/Mission2/Claim"}])",
         5, "not active"},
        {"page that never shows", R"([{"wait_page": 5, "timeout": 30}])", 1,
         "page 5 did not show within 30 frames"},
        {"value not as expected",
         R"([{"set_pref": {"GCOins": 5}}, {"expect": {"pref": "GCOins", "equals": 6}}])", 2,
         "'GCOins' is 5, expected 6"},
        {"value not stored", R"([{"expect": {"pref": "Nope", "equals": 1}}])", 1,
         "the store has no 'Nope'"},
        {"part not shown",
         R"([{"wait_page": 0}, {"expect": {"shown": "Garage/Buy", "equals": true}}])", 2,
         "'Garage/Buy' is not shown"},
        {"malformed step", R"([{"wait_frames": 1}, {"hold": "long"}])", 2, "hold takes"},
        {"not a list", R"({"tap": "Menu/Play"})", 1, "not a JSON list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFolder data;
        const auto script = data.path() / "script.json";
        // The temporary stream closes at the end of this statement, so the whole script is on disk
        // before the program starts.
        std::ofstream(script) << c.steps;
        const ScriptRun r = runScript(script, data);
        EXPECT_TRUE(r.exit.exited && r.exit.code == 3) << r.exit.describe() << r.err;
        ASSERT_TRUE(r.report.is_object()) << "the report is written for a failed script";
        EXPECT_EQ(r.report["script"]["failed_step"], c.failedStep);
        // The failing step does not count as done: the inactive button fails at step 5 with 4
        // done, and the text that is not a list fails at step 1 with 0 done.
        EXPECT_EQ(r.report["script"]["steps_done"], c.failedStep - 1);
        // An absent reason becomes an empty text, which contains none of the expected reasons, so
        // the check below fails with a message instead of throwing.
        const std::string reason = r.report["script"].value("reason", "");
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}
