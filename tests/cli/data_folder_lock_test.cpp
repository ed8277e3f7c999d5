// One game per data folder: a second game on a folder another one holds says so and exits
// non-zero without touching the store; the store dump still reads it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/data_folder_lock.hpp"
#include "engine/store.hpp"
#include "tests/cli/lanerush_process.hpp"

namespace {

// Holds the folder's lock in the test process while the real program runs as a child on the same
// folder, once per start mode. The prefs command then reads the store with the lock still held,
// and a last headless run succeeds once it is released.
TEST(DataFolderLock, ASecondGameOnAHeldFolderRefusesToStart) {
    DataFolder data;
    {
        // The inner scope closes this store before a child process opens the same file.
        engine::Store store(data.path() / "prefs.sqlite");
        store.setInt("GCOins", 77);
    }
    engine::DataFolderLock first;
    ASSERT_TRUE(first.acquire(data.path())) << first.error();

    const std::vector<std::string> modes[] = {
        {"--headless", "--autoplay", "1", "--quiet"},
        {"--screenshot", (data.path() / "shot.png").string()},
        {},  // the window game
    };
    for (const auto& mode : modes) {
        std::vector<std::string> args = mode;
        // Each refused game is also asked to set GCOins to 5, so the 77 read back later shows that
        // none of them reached the store.
        args.insert(args.end(), {"--data-dir", data.str(), "--pref", "GCOins=5"});
        std::string out, err;
        const ProcessExit exit = runProcess(lanerush(args), &out, &err, quietEnvironment());
        EXPECT_TRUE(exit.exited && exit.code == 1) << exit.describe() << err;
        EXPECT_NE(err.find("another Lane Rush is using " + data.str()), std::string::npos) << err;
    }
    EXPECT_FALSE(std::filesystem::exists(data.path() / "shot.png"));

    std::string out;
    ASSERT_EQ(
        runProcess(lanerush({"prefs", "--data-dir", data.str()}), &out, nullptr, quietEnvironment())
            .code,
        0);
    EXPECT_EQ(nlohmann::json::parse(out)["GCOins"], 77) << "the refused games wrote nothing";

    first.release();
    EXPECT_EQ(
        runProcess(lanerush({"--headless", "--autoplay", "1", "--quiet", "--data-dir", data.str()}),
                   nullptr, nullptr, quietEnvironment())
            .code,
        0)
        << "the folder is free again";
}

// Two lock objects in one process exclude each other too, and busy() reports that the folder was
// held.
TEST(DataFolderLock, IsHeldOncePerFolder) {
    DataFolder a, b;
    engine::DataFolderLock first, second, other;
    ASSERT_TRUE(first.acquire(a.path()));
    EXPECT_FALSE(second.acquire(a.path()));
    EXPECT_TRUE(second.busy());
    EXPECT_TRUE(other.acquire(b.path())) << "another folder is free";
    first.release();
    // The same object that was refused above can acquire after the release; a failed attempt does
    // not spoil it.
    EXPECT_TRUE(second.acquire(a.path()));
}

}  // namespace
