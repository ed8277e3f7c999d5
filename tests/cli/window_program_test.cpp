// lanerush plays headless without loading the window's libraries; a window or screenshot run
// starts lanerush-window from the same folder, and says so plainly when it is not there.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/cli/lanerush_process.hpp"

namespace {

// The shared libraries a program loads at its start, as the dynamic loader lists them.
std::string loadedLibraries(const std::string& program) {
    auto env = quietEnvironment();
    env["LD_TRACE_LOADED_OBJECTS"].emplace(1, '1');
    std::string out;
    runProcess({program}, &out, nullptr, env);
    return out;
}

TEST(WindowProgram, OnlyTheWindowProgramLoadsTheWindowLibraries) {
    const std::filesystem::path headless = LANERUSH_BIN;
    const std::string window = (headless.parent_path() / "lanerush-window").string();
    const std::string windowLibraries = loadedLibraries(window);
    const std::string headlessLibraries = loadedLibraries(headless.string());
    ASSERT_NE(headlessLibraries.find("libstdc++"), std::string::npos) << headlessLibraries;
    for (const char* library : {"libSDL2", "libepoxy", "libX11"}) {
        EXPECT_NE(windowLibraries.find(library), std::string::npos) << library;
        EXPECT_EQ(headlessLibraries.find(library), std::string::npos) << library << "\n"
                                                                      << headlessLibraries;
    }
}

// lanerush alone in a folder, without lanerush-window beside it.
class AloneInAFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        program = folder.path() / "lanerush";
        std::error_code ec;
        std::filesystem::create_hard_link(LANERUSH_BIN, program, ec);
        if (ec) std::filesystem::copy_file(LANERUSH_BIN, program);
        script = folder.path() / "one_frame.json";
        std::ofstream(script) << R"([{"wait_frames": 1}])";
    }
    DataFolder folder;
    std::filesystem::path program, script;
};

TEST_F(AloneInAFolder, AWindowRunPlaysHeadlessAndAScreenshotRunFails) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int code;
        std::string said;
    };
    const std::string missing = "cannot start " + (folder.path() / "lanerush-window").string();
    const Case cases[] = {
        {"window run",  // the script ends the run after a frame
         {"--script", script.string()},
         0,
         "lanerush: no window: " + missing},
        {"screenshot run",
         {"--screenshot", (folder.path() / "shot.png").string()},
         1,
         "lanerush: no screenshot: " + missing},
    };
    for (const Case& c : cases) {
        DataFolder data;
        std::vector<std::string> args = {program.string(), "--data-dir", data.str()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string out, err;
        const ProcessExit exit = runProcess(args, &out, &err, quietEnvironment());
        EXPECT_TRUE(exit.exited && exit.code == c.code) << c.what << ": " << exit.describe();
        EXPECT_NE(err.find(c.said), std::string::npos) << c.what << "\n" << err;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "shot.png"));
}

}  // namespace
