// What the program's exit code and output promise: a run that did not produce what it was asked
// for exits non-zero with the reason; `lanerush prefs` prints one JSON document on stdout and
// every log line on stderr.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/store.hpp"
#include "tests/cli/lanerush_process.hpp"

namespace {

// Writes values into the store file of `folder` the way the game does.
void storeValues(const std::filesystem::path& folder,
                 const std::vector<std::pair<std::string, engine::StoreValue>>& values) {
    engine::Store store(folder / "prefs.sqlite");
    for (const auto& [k, v] : values) {
        if (const auto* i = std::get_if<std::int32_t>(&v)) {
            store.setInt(k, *i);
        } else {
            store.setString(k, std::get<std::string>(v));
        }
    }
}

struct FailedRun {
    const char* name;
    // Prepares the data folder and returns the arguments after the program name.
    std::function<std::vector<std::string>(const DataFolder&)> setUp;
    std::string reason;  // part of the message on stderr
};

void PrintTo(const FailedRun& run, std::ostream* os) {
    *os << run.name;
}

class FailedOutput : public ::testing::TestWithParam<FailedRun> {};

TEST_P(FailedOutput, ExitsNonZeroWithTheReason) {
    DataFolder data;
    const std::vector<std::string> args = GetParam().setUp(data);
    std::string out, err;
    const ProcessExit exit = runProcess(lanerush(args), &out, &err, quietEnvironment());
    EXPECT_TRUE(exit.exited) << exit.describe();
    EXPECT_NE(exit.code, 0) << out << err;
    EXPECT_NE(exit.code, 2) << "not a command-line error: " << err;
    EXPECT_NE(err.find(GetParam().reason), std::string::npos) << err;
    if (args[0] == "prefs") {
        EXPECT_EQ(out, "") << "no document for a store that cannot be used";
    }
}

// A path inside a regular file: no folder can be made there, whoever runs the test.
std::string blockedFolder(const DataFolder& d) {
    std::ofstream(d.path() / "file") << "x";
    return (d.path() / "file" / "data").string();
}

INSTANTIATE_TEST_SUITE_P(
    Table, FailedOutput,
    ::testing::Values(FailedRun{"PrefsOnAnUnusableFolder",
                                [](const DataFolder& d) -> std::vector<std::string> {
                                    return {"prefs", "--data-dir", blockedFolder(d)};
                                },
                                "progress was not saved"},
                      FailedRun{"HeadlessOnAnUnusableFolder",
                                [](const DataFolder& d) -> std::vector<std::string> {
                                    return {"--headless", "--autoplay", "1",
                                            "--quiet",    "--data-dir", blockedFolder(d)};
                                },
                                "progress was not saved"},
                      FailedRun{"ReportThatCannotBeWritten",
                                [](const DataFolder& d) -> std::vector<std::string> {
                                    return {
                                        "--headless", "--autoplay",
                                        "1",          "--quiet",
                                        "--data-dir", d.str(),
                                        "--report",   (d.path() / "missing" / "r.json").string()};
                                },
                                "cannot write the report"},
                      FailedRun{"PrefsOnAStoreThatCanOnlyBeRead",
                                [](const DataFolder& d) -> std::vector<std::string> {
                                    storeValues(d.path(), {{"GCoins", 5}});
                                    // Byte 18 is the file format's write version: above 2, SQLite
                                    // opens the file for reading only.
                                    std::fstream f(d.path() / "prefs.sqlite",
                                                   std::ios::in | std::ios::out | std::ios::binary);
                                    f.seekp(18);
                                    f.put(static_cast<char>(3));
                                    return {"prefs", "--data-dir", d.str()};
                                },
                                "can only be read"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrefsCommand, PrintsOneDocumentWhateverTheStoreHolds) {
    DataFolder data;
    const std::string invalid = "caf\xc3(\xff\xfe";
    storeValues(data.path(), {{"Name", invalid}, {"GCoins", 7}, {"Empty", std::string()}});
    // A log file that cannot be opened sends its lines to the console, which must not be stdout.
    std::filesystem::create_directories(data.path() / "lanerush.log");
    std::string out, err;
    const ProcessExit exit =
        runProcess(lanerush({"prefs", "--data-dir", data.str()}), &out, &err, quietEnvironment());
    ASSERT_TRUE(exit.exited && exit.code == 0) << exit.describe() << err;
    const nlohmann::json doc = nlohmann::json::parse(out);
    EXPECT_EQ(doc["GCoins"], 7);
    EXPECT_EQ(doc["Empty"], "");
    EXPECT_EQ(doc["Name"], "caf\xef\xbf\xbd(\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_NE(err.find("cannot write the log file"), std::string::npos) << err;
    // The stored bytes are left as they were.
    EXPECT_EQ(engine::Store(data.path() / "prefs.sqlite").getString("Name"), invalid);
}

TEST(CommandLineErrors, ExitTwoBeforeTouchingTheDataFolder) {
    DataFolder data;
    const std::pair<std::vector<std::string>, std::string> lines[] = {
        {{"--data-dir", ""}, "--data-dir"},
        {{"--headless", "--autoplay", "3x", "--data-dir", data.str()}, "--autoplay"},
        {{"prefs", "--data-dir", data.str(), "--seed", "-1"}, "--seed"},
    };
    for (const auto& [line, flag] : lines) {
        std::string out, err;
        const ProcessExit exit = runProcess(lanerush(line), &out, &err, quietEnvironment());
        EXPECT_TRUE(exit.exited && exit.code == 2) << exit.describe() << " " << flag;
        EXPECT_NE(err.find(flag), std::string::npos) << err;
    }
    EXPECT_FALSE(std::filesystem::exists(data.path() / "prefs.sqlite"));
}

}  // namespace
