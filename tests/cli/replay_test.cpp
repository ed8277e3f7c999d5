// Exact replays through the program: a recorded run (headless with a script that taps Play and
// drives into traffic; or in a window) plays again frame for frame with the same report, a replay
// whose input was changed exits 4 naming the first frame that differs, and a broken file exits 2.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "tests/cli/lanerush_process.hpp"

namespace {

nlohmann::json readJson(const std::filesystem::path& file) {
    std::ifstream in(file);
    return nlohmann::json::parse(in, nullptr, false);
}

// The report as a replay must repeat it: without the replay's own block and the wall-clock
// time of a key pickup.
nlohmann::json comparable(nlohmann::json report) {
    report.erase("replay");
    if (report.contains("prefs")) report["prefs"].erase("GameDateSav");
    return report;
}

// Windowed runs: Mesa's driver is unloaded before the leak check runs, so its blocks cannot be
// told apart from ours by a suppression; the use-after-free checks stay on.
std::map<std::string, std::optional<std::string>> windowEnvironment() {
    auto env = quietEnvironment();
    env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=1";
    return env;
}

struct Replayed {
    ProcessExit exit;
    nlohmann::json report;
    std::string err;
};

Replayed replay(const std::filesystem::path& file, const DataFolder& data, bool headless = true) {
    Replayed r;
    const auto report = data.path() / "replayed.json";
    std::vector<std::string> args = {"--quiet", "--replay", file.string(), "--report",
                                     report.string()};
    if (headless) args.insert(args.begin(), "--headless");
    std::string out;
    r.exit = runProcess(lanerush(args), &out, &r.err,
                        headless ? quietEnvironment() : windowEnvironment());
    r.report = readJson(report);
    return r;
}

// Level 11 with seed 70, played by hand: the script seeds the level, taps Play once the map has
// settled, holds the finger so the car stays in the overtaking lane until it meets the oncoming
// traffic, and waits for the failed page and its countdown.
constexpr const char* kCrashScript = R"([
  {"set_pref": {"CMissionId": 10}},
  {"wait_page": 0},
  {"wait_frames": 150},
  {"tap": "Menu/Play"},
  {"wait_page": 6, "timeout": 5},
  {"wait_frames": 60},
  {"hold": 400},
  {"wait_page": 5, "timeout": 600},
  {"wait_frames": 360}
])";

struct Recorded {
    std::filesystem::path file;
    nlohmann::json report;
    nlohmann::json doc;
};

// Records a headless run with `args` (and its store, report and replay file in `data`).
void record(const DataFolder& data, std::vector<std::string> args, Recorded& run) {
    run.file = data.path() / "run.replay.json";
    const auto report = data.path() / "report.json";
    for (const std::string& a :
         {std::string("--headless"), std::string("--quiet"), std::string("--data-dir"),
          (data.path() / "store").string(), std::string("--report"), report.string(),
          std::string("--record"), run.file.string()})
        args.push_back(a);
    std::string out, err;
    const ProcessExit rec = runProcess(lanerush(args), &out, &err, quietEnvironment());
    ASSERT_TRUE(rec.exited && rec.code == 0) << rec.describe() << err;
    run.report = readJson(report);
    run.doc = readJson(run.file);
    ASSERT_TRUE(run.report.is_object() && run.doc.is_object());
}

// The recording holds the run's inputs and every frame's hash, and plays again frame for frame
// with the same report.
void expectPlaysAgain(const Recorded& run, const DataFolder& data,
                      std::initializer_list<const char*> inputs) {
    for (const char* key : {"seed", "prefs", "events", "final_hash", "frames", "frame_hashes"})
        EXPECT_TRUE(run.doc.contains(key)) << key;
    std::set<std::string> recorded;
    for (const auto& e : run.doc["events"]) recorded.insert(e["input"].get<std::string>());
    for (const char* input : inputs)
        EXPECT_TRUE(recorded.count(input)) << "the recording has a " << input;
    EXPECT_EQ(run.doc["frame_hashes"].get<std::string>().size(),
              static_cast<size_t>(run.doc["frames"].get<long long>()) * 8);

    const Replayed again = replay(run.file, data);
    EXPECT_TRUE(again.exit.exited && again.exit.code == 0) << again.exit.describe() << again.err;
    ASSERT_TRUE(again.report.is_object());
    EXPECT_EQ(again.report["replay"]["matched"], true);
    EXPECT_EQ(again.report["replay"]["frames"], run.doc["frames"]);
    EXPECT_EQ(comparable(again.report), comparable(run.report));
}

}  // namespace

TEST(Replay, ARecordedRunWithACrashPlaysAgainFrameForFrame) {
    DataFolder data;
    const auto script = data.path() / "crash.json";
    std::ofstream(script) << kCrashScript;
    Recorded run;
    ASSERT_NO_FATAL_FAILURE(record(data, {"--script", script.string(), "--seed", "70"}, run));
    EXPECT_EQ(run.report["script"]["failed_step"], nullptr) << run.report["script"];
    // The run really contains a crash, watched while the script played.
    ASSERT_EQ(run.report["levels"].size(), 1u);
    EXPECT_EQ(run.report["levels"][0]["level"], 11);
    EXPECT_EQ(run.report["levels"][0]["result"], "failed");
    EXPECT_EQ(run.report["levels"][0]["reason"], "crash");
    EXPECT_EQ(run.doc["seed"], 70);
    EXPECT_EQ(run.doc["levels_watched"], true);
    expectPlaysAgain(run, data, {"set_pref", "tap", "press", "release"});

    // The finger pressed a frame late: the state after the frame it should have been latched in
    // already differs.
    nlohmann::json changed = run.doc;
    long long moved = 0;
    for (auto& e : changed["events"])
        if (e["input"] == "press") {
            moved = e["frame"].get<long long>();
            e["frame"] = moved + 1;
            break;
        }
    ASSERT_GT(moved, 0);
    const auto changedFile = data.path() / "changed.replay.json";
    std::ofstream(changedFile) << changed.dump();
    const Replayed differs = replay(changedFile, data);
    EXPECT_TRUE(differs.exit.exited && differs.exit.code == 4) << differs.exit.describe();
    EXPECT_NE(differs.err.find("from frame " + std::to_string(moved)), std::string::npos)
        << differs.err;
    EXPECT_EQ(differs.report["replay"]["first_differing_frame"], moved);
    EXPECT_EQ(differs.report["replay"]["matched"], false);
}

TEST(Replay, AnAutopilotRunPlaysAgainWithItsPressesAndTaps) {
    DataFolder data;
    Recorded run;
    ASSERT_NO_FATAL_FAILURE(record(data, {"--autoplay", "1", "--seed", "1"}, run));
    ASSERT_EQ(run.report["levels"].size(), 1u);
    EXPECT_EQ(run.doc["autoplay"], 1);
    EXPECT_FALSE(run.doc.contains("levels_watched")) << "the autopilot's level runner plays again";
    expectPlaysAgain(run, data, {"tap", "press", "release"});
}

TEST(Replay, AWindowedRunKeepsItsReplayWhichPlaysAgain) {
    DataFolder data;
    const auto store = data.path() / "store";
    const auto script =
        std::filesystem::path(LANERUSH_SOURCE_DIR) / "tools" / "scripts" / "toggle_sound.json";
    std::string out, err;
    const ProcessExit run =
        runProcess(lanerush({"--script", script.string(), "--seed", "2", "--no-vsync", "--size",
                             "640x360", "--data-dir", store.string()}),
                   &out, &err, windowEnvironment());
    ASSERT_TRUE(run.exited && run.code == 0) << run.describe() << err;
    std::vector<std::filesystem::path> kept;
    for (const auto& e : std::filesystem::directory_iterator(store / "replays"))
        kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u) << "the window keeps the run's replay";
    const nlohmann::json doc = readJson(kept[0]);
    EXPECT_EQ(doc["seed"], 2);
    EXPECT_EQ(doc["script"]["failed_step"], nullptr);

    const Replayed headless = replay(kept[0], data);
    EXPECT_TRUE(headless.exit.exited && headless.exit.code == 0)
        << headless.exit.describe() << headless.err;
    EXPECT_EQ(headless.report["replay"]["matched"], true);
    EXPECT_EQ(headless.report["script"], doc["script"]);
    const Replayed window = replay(kept[0], data, /*headless=*/false);
    EXPECT_TRUE(window.exit.exited && window.exit.code == 0)
        << window.exit.describe() << window.err;
    EXPECT_TRUE(std::filesystem::exists(store / "replays" / kept[0].filename()))
        << "a replay keeps no replay of its own and leaves the store alone";
}

TEST(Replay, ABrokenReplayFileExitsTwo) {
    struct Case {
        const char* name;
        const char* text;
        const char* reason;
    };
    const Case cases[] = {
        {"not JSON", "{\"seed\": ", "not a JSON object"},
        {"no seed", R"({"prefs": {}, "events": [], "frames": 5, "final_hash": "0"})", "no seed"},
        {"events out of order",
         R"({"seed": 1, "prefs": {}, "frames": 9, "final_hash": "0",
             "events": [{"frame": 5, "input": "press"}, {"frame": 3, "input": "release"}]})",
         "out of frame order"},
        {"unknown input",
         R"({"seed": 1, "prefs": {}, "frames": 9, "final_hash": "0",
             "events": [{"frame": 2, "input": "shake"}]})",
         "unknown input 'shake'"},
        {"tap without a point",
         R"({"seed": 1, "prefs": {}, "frames": 9, "final_hash": "0",
             "events": [{"frame": 2, "input": "tap"}]})",
         "without x and y"},
        {"a seed past 32 bits", R"({"seed": 4294967296, "prefs": {}, "events": [], "frames": 5,
             "final_hash": "0"})",
         "no seed"},
        {"a pref past 32 bits",
         R"({"seed": 1, "prefs": {"GCOins": 99999999999}, "events": [], "frames": 5,
             "final_hash": "0"})",
         "pref 'GCOins' is not a text or a 32-bit whole number"},
        {"frame hashes a number",
         R"({"seed": 1, "prefs": {}, "events": [], "frames": 5, "final_hash": "0",
             "frame_hashes": 7})",
         "frame_hashes is not a text"},
        {"a level count a text",
         R"({"seed": 1, "prefs": {}, "events": [], "frames": 5, "final_hash": "0",
             "autoplay": "two"})",
         "autoplay is not a level count"},
        {"a screen of texts",
         R"({"seed": 1, "prefs": {}, "events": [], "frames": 5, "final_hash": "0",
             "screen": ["wide", "tall"]})",
         "screen is not [width, height]"},
        {"the autopilot's verdicts a number",
         R"({"seed": 1, "prefs": {}, "events": [], "frames": 5, "final_hash": "0",
             "boxed_in": 5})",
         "boxed_in is not a list of true or false"},
        {"the watched levels a text",
         R"({"seed": 1, "prefs": {}, "events": [], "frames": 5, "final_hash": "0",
             "levels_watched": "yes"})",
         "levels_watched is not true or false"},
        {"a phase a number",
         R"({"seed": 1, "prefs": {}, "frames": 9, "final_hash": "0",
             "events": [{"frame": 2, "input": "press", "phase": 1}]})",
         "phase is not a text"},
        {"a tap past any screen",
         R"({"seed": 1, "prefs": {}, "frames": 9, "final_hash": "0",
             "events": [{"frame": 2, "input": "tap", "x": 1e300, "y": 0}]})",
         "without x and y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFolder data;
        const auto file = data.path() / "broken.json";
        std::ofstream(file) << c.text;
        const Replayed r = replay(file, data);
        EXPECT_TRUE(r.exit.exited && r.exit.code == 2) << r.exit.describe();
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}
