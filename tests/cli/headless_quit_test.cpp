// Stopping a headless run: SIGTERM or SIGINT ends it as a quit does. The store is closed, the
// report is written with the levels played so far, and the exit code is 0.
#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "tests/cli/lanerush_process.hpp"
#include "tests/support/file_bytes.hpp"

namespace {

using namespace std::chrono_literals;

class HeadlessQuit : public ::testing::TestWithParam<int> {};

TEST_P(HeadlessQuit, WritesTheReportAndExitsZero) {
    constexpr int kLevels = 200;  // far more than the run gets through before the signal
    DataFolder data;
    const auto reportFile = data.path() / "report.json";
    ChildProcess game(lanerush({"--headless", "--autoplay", std::to_string(kLevels), "--seed", "1",
                                "--data-dir", data.str(), "--report", reportFile.string()}),
                      quietEnvironment());
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(waitForLine(game, "level 1 flow ended", 120s)) << game.out() << game.err();
    game.signal(GetParam());
    const ProcessExit exit = game.wait(60s);
    ASSERT_TRUE(exit.exited && exit.code == 0) << exit.describe() << "\n" << game.err();

    const nlohmann::json report =
        nlohmann::json::parse(test_support::readAll(reportFile), nullptr, false);
    ASSERT_TRUE(report.is_object()) << "no report was written";
    ASSERT_TRUE(report.contains("levels") && report["levels"].is_array());
    EXPECT_GE(report["levels"].size(), 1u);
    EXPECT_LT(report["levels"].size(), static_cast<std::size_t>(kLevels));

    std::string out;
    ASSERT_EQ(
        runProcess(lanerush({"prefs", "--data-dir", data.str()}), &out, nullptr, quietEnvironment())
            .code,
        0);
    EXPECT_EQ(nlohmann::json::parse(out), report["prefs"])
        << "the store holds what the report says";
}

INSTANTIATE_TEST_SUITE_P(Signals, HeadlessQuit, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

}  // namespace
