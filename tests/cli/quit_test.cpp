// Quitting the game in a window: closing it, SIGTERM or SIGINT ends the frame loop, sends
// OnApplicationQuit, closes the store and exits 0.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/cli/lanerush_process.hpp"

namespace {

using namespace std::chrono_literals;

class WindowQuit : public ::testing::TestWithParam<int> {};

TEST_P(WindowQuit, SavesAndExitsZero) {
    DataFolder data;
    ChildProcess game(lanerush({"--data-dir", data.str(), "--size", "320x180", "--no-vsync",
                                "--pref-str", "QuitProbe=kept"}),
                      quietEnvironment());
    ASSERT_TRUE(game.started());
    // The window is open once its renderer is logged; the signal may still land while the
    // scene loads, which must quit just as cleanly.
    ASSERT_TRUE(waitForLine(game, "window: OpenGL renderer", 60s)) << game.out() << game.err();
    std::this_thread::sleep_for(300ms);
    game.signal(GetParam());
    const ProcessExit exit = game.wait(30s);
    EXPECT_TRUE(exit.exited && exit.code == 0) << exit.describe() << "\n" << game.err();
    EXPECT_NE(game.out().find("quit: the store is closed"), std::string::npos) << game.out();

    std::string out;
    ASSERT_EQ(
        runProcess(lanerush({"prefs", "--data-dir", data.str()}), &out, nullptr, quietEnvironment())
            .code,
        0);
    EXPECT_EQ(nlohmann::json::parse(out).value("QuitProbe", ""), "kept");
}

TEST(Screenshot, ARunWritesItsPictureAndExitsZero) {
    // In the sanitizer build this also checks that the graphics driver's own blocks, kept
    // until the process ends, are the only ones left (tests/lsan.supp).
    DataFolder data;
    const auto png = data.path() / "shot.png";
    std::string out, err;
    const ProcessExit exit = runProcess(lanerush({"--screenshot", png.string(), "--frames", "2",
                                                  "--size", "160x90", "--data-dir", data.str()}),
                                        &out, &err, quietEnvironment());
    EXPECT_TRUE(exit.exited && exit.code == 0) << exit.describe() << "\n" << err;
    EXPECT_TRUE(std::filesystem::exists(png));
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowQuit, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

}  // namespace
