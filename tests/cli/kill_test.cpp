// Durability: the headless game killed with SIGKILL at random moments, again and again, on one
// data folder. After every kill the store opens as it is (nothing moved aside), `lanerush
// prefs` prints a document, and no progress a finished run had committed is gone.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/store.hpp"
#include "tests/cli/lanerush_process.hpp"

namespace {

using namespace std::chrono_literals;

constexpr int kKills = 50;
// Every this many rounds a run plays to its end instead of being killed.
constexpr int kFinishedEvery = 10;

nlohmann::json prefsOf(const DataFolder& data) {
    std::string out, err;
    const ProcessExit exit =
        runProcess(lanerush({"prefs", "--data-dir", data.str()}), &out, &err, quietEnvironment());
    EXPECT_TRUE(exit.exited && exit.code == 0) << exit.describe() << err;
    return nlohmann::json::parse(out, nullptr, /*allow_exceptions=*/false);
}

TEST(Durability, KilledGamesLoseNoCommittedProgress) {
    DataFolder data;
    std::mt19937 rng(20251224);
    std::uniform_int_distribution<int> delayMs(0, 600);
    int committedLevel = 0;      // the highest CMissionId seen; it only ever grows
    std::set<std::string> keys;  // every key seen so far; the game never removes one
    int kills = 0, finished = 0;
    for (int round = 0; kills < kKills; ++round) {
        const bool finish = round % kFinishedEvery == kFinishedEvery - 1;
        ChildProcess game(lanerush({"--headless", "--autoplay", finish ? "2" : "1000", "--quiet",
                                    "--seed", std::to_string(round), "--data-dir", data.str()}),
                          quietEnvironment());
        ASSERT_TRUE(game.started());
        if (finish) {
            // A hang guard only: two levels under ASan on a loaded machine can take minutes.
            const ProcessExit exit = game.wait(300s);
            ASSERT_TRUE(exit.exited && exit.code == 0) << exit.describe() << game.err();
            ++finished;
        } else {
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs(rng));
            while (std::chrono::steady_clock::now() < until) game.poll(5);
            game.signal(SIGKILL);
            const ProcessExit exit = game.wait(30s);
            ASSERT_FALSE(exit.timedOut);
            ++kills;
        }
        SCOPED_TRACE("round " + std::to_string(round));

        {
            engine::Store store(data.path() / "prefs.sqlite");
            EXPECT_TRUE(store.persistent()) << store.problem();
        }
        for (const auto& entry : std::filesystem::directory_iterator(data.path())) {
            EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos)
                << "a store was moved aside: " << entry.path();
        }
        const nlohmann::json prefs = prefsOf(data);
        ASSERT_TRUE(prefs.is_object()) << "lanerush prefs printed a document";
        const int level = prefs.value("CMissionId", 0);
        EXPECT_GE(level, committedLevel) << "a completed level is lost";
        for (const std::string& k : keys) EXPECT_TRUE(prefs.contains(k)) << "lost key " << k;
        for (const auto& [k, v] : prefs.items()) keys.insert(k);
        committedLevel = std::max(committedLevel, level);
    }
    std::printf("durability: %d kills, %d finished runs, %d levels committed, %zu keys\n", kills,
                finished, committedLevel, keys.size());
    EXPECT_GT(committedLevel, 0) << "the finished runs completed levels";
}

}  // namespace
