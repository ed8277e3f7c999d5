// The headless run: the report's shape, exactness for a seed, stored progress, and content
// fallbacks.
#include <gtest/gtest.h>

#include <fstream>

#include "app/game_content.hpp"
#include "app/headless.hpp"
#include "engine/engine.hpp"
#include "tests/support/temp_store.hpp"

namespace {

// Plays whole races headless and checks the JSON report they give, then checks how the game
// content loads. The autoplay tests go through play, which gives each call a new TempStore, so
// progress to start from has to be handed in as prefs. play also requires the written file to
// parse to the same JSON that runAutoplay returned, which lets the tests look at the returned
// value alone. The content tests skip play and load a folder directly.
nlohmann::json play(int levels, std::uint32_t seed,
                    std::vector<std::pair<std::string, int>> prefs = {}) {
    TempStore store;
    app::RunOptions o;
    o.levels = levels;
    o.seed = seed;
    o.quiet = true;
    o.intPrefs = std::move(prefs);
    o.report = store.folder() / "report.json";
    nlohmann::json r = app::runAutoplay(o);
    std::ifstream in(*o.report);
    EXPECT_TRUE(in.good()) << "the report file is written";
    // A missing file fails the check above without stopping; parse then throws on the unreadable
    // stream, which gtest reports as a failure too.
    EXPECT_EQ(nlohmann::json::parse(in), r);
    return r;
}

}  // namespace

TEST(Autoplay, ReportsEveryLevelWithItsOutcomeAndTheStore) {
    engine::Log::initConsole();
    nlohmann::json r = play(2, 3);
    // Entries 0 and 1 are indexed below, so a wrong count has to stop the test here.
    ASSERT_EQ(r["levels"].size(), 2u);
    int completed = 0;
    for (const auto& l : r["levels"]) {
        for (const char* key : {"level", "bonus", "result", "reason", "frames", "overtakes",
                                "levelgainedcoins", "keys_collected"})
            EXPECT_TRUE(l.contains(key)) << key;
        EXPECT_GT(l["frames"].get<int>(), 0);
        std::string result = l["result"], reason = l["reason"];
        if (result == "complete") {
            ++completed;
            EXPECT_TRUE(reason == "target" || reason == "timer" || reason == "crash");
        } else {
            EXPECT_EQ(result, "failed");
            EXPECT_TRUE(reason == "crash" || reason == "fuel");
        }
        // A lower bound, so coins from elsewhere still pass: 3 overtakes need 30 coins or more.
        EXPECT_EQ(l["levelgainedcoins"].get<int>() >= 10 * l["overtakes"].get<int>(), true)
            << "each overtake pays 10 coins";
    }
    // The next level played is the stored progress + 1.
    EXPECT_EQ(r["levels"][0]["level"], 1);
    // A completed level 1 leads to level 2; a failed one leaves the progress at 0, so level 1 is
    // played again.
    int expectedSecond = r["levels"][0]["result"] == "complete" ? 2 : 1;
    EXPECT_EQ(r["levels"][1]["level"], expectedSecond);
    // The default of 0 covers a run in which no level was completed and the key was not stored.
    EXPECT_EQ(r["prefs"].value("CMissionId", 0), completed);
    EXPECT_EQ(r["prefs"].value("M3St", 0), completed);
}

TEST(Autoplay, TheSameSeedPlaysTheSameRace) {
    engine::Log::initConsole();
    nlohmann::json a = play(1, 5);
    nlohmann::json b = play(1, 5);
    a["prefs"].erase("GameDateSav");  // the wall-clock time of a key pickup
    b["prefs"].erase("GameDateSav");
    // The whole documents are compared, so a difference in any other field, stored prefs included,
    // fails the test.
    EXPECT_EQ(a, b);
}

TEST(Autoplay, StartsAtTheStoredLevelAndPlaysABonusLevel) {
    engine::Log::initConsole();
    // A stored progress of 5 makes level 6 the next one, and the multiples of six are the bonus
    // levels.
    nlohmann::json r = play(1, 2, {{"CMissionId", 5}});
    ASSERT_EQ(r["levels"].size(), 1u);
    EXPECT_EQ(r["levels"][0]["level"], 6);
    EXPECT_EQ(r["levels"][0]["bonus"], true);
    EXPECT_EQ(r["levels"][0]["result"], "complete") << "a bonus level always ends complete";
    EXPECT_EQ(r["prefs"]["CMissionId"], 6);
}

TEST(GameContentLoad, ShippedContentIsComplete) {
    engine::Log::initConsole();
    GameContent c = GameContent::load(GameContent::defaultFolder());
    EXPECT_GE(c.missiontargets.size(), 60u);
    EXPECT_EQ(c.playerVehicles.size(), 12u);
    EXPECT_GE(c.traffic.size(), 16u);
    EXPECT_GE(c.track2.size(), 6u);
    EXPECT_EQ(c.themes.size(), 2u);
    EXPECT_EQ(c.controlPoints.size() % 2, 1u);
    // Starts at 1 so that each entry has one before it; equal neighbours pass.
    for (size_t i = 1; i < c.missiontargets.size(); ++i)
        EXPECT_GE(c.missiontargets[i], c.missiontargets[i - 1]) << "levels never get shorter";
}

TEST(GameContentLoad, MissingOrBrokenFilesFallBack) {
    engine::Log::initConsole();
    TempStore scratch;
    // An ofstream does not create folders: without this, track.json would not be written and the
    // test would cover a missing file instead of an even point count.
    std::filesystem::create_directories(scratch.folder() / "road");
    // Valid JSON, but two points are an even count. The temporary stream closes at the end of the
    // statement, so the text is on disk before load reads it.
    std::ofstream(scratch.folder() / "road" / "track.json") << "{\"points\": [[0,0,0],[1,0,0]]}";
    std::ofstream(scratch.folder() / "levels.json") << "{ not json";
    GameContent c = GameContent::load(scratch.folder());
    EXPECT_GE(c.controlPoints.size(), 3u) << "an even point count is replaced by a plain oval";
    EXPECT_EQ(c.controlPoints.size() % 2, 1u);
    EXPECT_FALSE(c.missiontargets.empty());
    EXPECT_FALSE(c.playerVehicles.empty());
    EXPECT_FALSE(c.traffic.empty());
}
