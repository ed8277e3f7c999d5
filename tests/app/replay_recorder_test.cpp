// The replays a windowed run keeps: new names sort after the old ones, and only the newest
// five stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/replay_recorder.hpp"
#include "tests/support/temp_store.hpp"

TEST(ReplayRecorder, KeepsTheNewestReplays) {
    TempStore scratch;
    const auto folder = scratch.folder() / "replays";
    std::filesystem::create_directories(folder);
    // The zero-padded date, time and counter make name order the same as age order. Index 6 is the
    // newest replay; notes.txt stands for a file that pruning must leave alone.
    const char* names[] = {"replay-20250101-000000-01.json", "replay-20250101-000000-02.json",
                           "replay-20250102-120000-01.json", "replay-20250103-080000-01.json",
                           "replay-20250104-000000-01.json", "replay-20250105-000000-01.json",
                           "replay-20250106-000000-01.json", "notes.txt"};
    // Each temporary stream closes at the end of its statement, so the files are on disk before
    // the folder is scanned.
    for (const char* n : names) std::ofstream(folder / n) << "{}";
    const auto next = ReplayRecorder::nextKeptFile(folder);
    EXPECT_GT(next.filename().string(), std::string(names[6])) << "a new replay sorts last";
    std::ofstream(next) << "{}";
    // Eight replays are present now, so keeping five removes the three oldest: both from 20250101
    // and the one from 20250102.
    ReplayRecorder::pruneKept(folder, 5);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        left.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before the comparison.
    std::sort(left.begin(), left.end());
    const std::vector<std::string> want = {"notes.txt",
                                           "replay-20250103-080000-01.json",
                                           "replay-20250104-000000-01.json",
                                           "replay-20250105-000000-01.json",
                                           "replay-20250106-000000-01.json",
                                           next.filename().string()};
    EXPECT_EQ(left, want);
    // Two replays in one second get different names.
    const auto again = ReplayRecorder::nextKeptFile(folder);
    // The first new file survived the pruning, so its name is taken and the second call has to
    // choose another.
    EXPECT_NE(again, next);
}
