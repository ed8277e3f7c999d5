// The balancing report: level ranges, the per-level figures, the page, and reading a run's
// report (broken ones included).
#include <gtest/gtest.h>

#include <fstream>

#include "app/balance_report.hpp"
#include "engine/engine.hpp"
#include "tests/support/temp_store.hpp"

using app::BalanceReport;
using app::BalanceRun;

// Checks the balancing tool from its small parts up to the whole command. A level range is parsed,
// runs are turned into per-level figures, and those figures, kept as JSON, are what the page and
// the chart are drawn from. The tests of the figures build their BalanceRun values by hand, in the
// order level, seed, complete, reason, frames, coins, boxedIn. The last tests call the command
// itself and check its exit code and the files it leaves.
TEST(BalanceReport, ParsesLevelRanges) {
    struct Case {
        const char* text;
        bool ok;
        int first, last;
    };
    // A single number stands for both ends, so "5" gives 5 to 5. A range must start at 1 or
    // higher, must not run backwards and takes no spaces; 72 is accepted as an end and 1000 is
    // not.
    const Case cases[] = {{"1-72", true, 1, 72},   {"5", true, 5, 5},     {"3-3", true, 3, 3},
                          {"0-4", false, 0, 0},    {"9-2", false, 0, 0},  {"", false, 0, 0},
                          {"-4", false, 0, 0},     {"1-", false, 0, 0},   {"a-b", false, 0, 0},
                          {"1-1000", false, 0, 0}, {"1 - 4", false, 0, 0}};
    for (const Case& c : cases) {
        int first = -1, last = -1;
        EXPECT_EQ(BalanceReport::parseLevels(c.text, first, last), c.ok) << c.text;
        // The two outputs are compared just for accepted texts; after a refusal the test asks
        // nothing of them.
        if (c.ok) {
            EXPECT_EQ(first, c.first) << c.text;
            EXPECT_EQ(last, c.last) << c.text;
        }
    }
}

TEST(BalanceReport, SummarisesEachLevel) {
    // Levels and seeds are mixed, so the summary has to group and sort: level 2 leads this list
    // but must come second, and its failed seeds appear as 3, 2 but must be reported as 2, 3.
    const std::vector<BalanceRun> runs = {
        {2, 3, false, "fuel", 900, 40, false},   {1, 1, true, "target", 300, 50, false},
        {2, 1, true, "target", 1000, 80, false}, {1, 2, false, "crash", 100, 10, true},
        {1, 3, true, "target", 500, 30, false},  {2, 2, false, "crash", 200, 20, false},
        {1, 4, true, "target", 400, 70, false},
    };
    const nlohmann::json s = BalanceReport::summarize(runs);
    ASSERT_EQ(s["levels"].size(), 2u);
    const auto& one = s["levels"][0];
    EXPECT_EQ(one["level"], 1);
    EXPECT_EQ(one["runs"], 4);
    // Three of the four runs of level 1 completed: 3 / 4.
    EXPECT_DOUBLE_EQ(one["completion_rate"].get<double>(), 0.75);
    EXPECT_EQ(one["median_frames"], 400) << "the median of the completed runs 300, 400, 500";
    EXPECT_EQ(one["fail_reasons"], nlohmann::json({{"crash", 1}}));
    // Coins are averaged over failed runs too: (50 + 10 + 30 + 70) / 4 = 40, where the completed
    // runs alone would give 50.
    EXPECT_DOUBLE_EQ(one["coins"].get<double>(), 40.0);
    EXPECT_EQ(one["failed_seeds"], nlohmann::json({2}));
    EXPECT_EQ(one["boxed_in_seeds"], nlohmann::json({2}));
    const auto& two = s["levels"][1];
    EXPECT_DOUBLE_EQ(two["completion_rate"].get<double>(), 1.0 / 3);
    // Seed 1 is the one completed run of level 2, so its 1000 frames are the median; over the
    // three runs it would be 900.
    EXPECT_EQ(two["median_frames"], 1000);
    EXPECT_EQ(two["fail_reasons"], nlohmann::json({{"crash", 1}, {"fuel", 1}}));
    EXPECT_EQ(two["failed_seeds"], nlohmann::json({2, 3})) << "in seed order";

    // With no completed run the median is over all runs (even count: the mean of the middle).
    const nlohmann::json none = BalanceReport::summarize(
        {{7, 1, false, "crash", 100, 0, false}, {7, 2, false, "crash", 300, 0, false}});
    // (100 + 300) / 2 = 200.
    EXPECT_EQ(none["levels"][0]["median_frames"], 200);
    EXPECT_DOUBLE_EQ(none["levels"][0]["completion_rate"].get<double>(), 0.0);
}

TEST(BalanceReport, PageIsSelfContained) {
    // One completed run, one crash and one fuel failure, so the fail reasons have something to
    // show and the levels differ widely in frames.
    const nlohmann::json s = BalanceReport::summarize({{1, 1, true, "target", 300, 50, false},
                                                       {2, 1, false, "crash", 100, 0, true},
                                                       {3, 1, false, "fuel", 4000, 0, false}});
    const std::string page = BalanceReport::html(s);
    EXPECT_NE(page.find("<svg"), std::string::npos) << "the chart is inline";
    EXPECT_NE(page.find("Fail reasons"), std::string::npos);
    EXPECT_NE(page.find("Slowest levels"), std::string::npos);
    // Each of these marks would let the page load or run something beyond its own markup and
    // styles, so one hit is enough to fail.
    for (const char* outside : {"src=", "href=", "<script", "@import", "url("})
        EXPECT_EQ(page.find(outside), std::string::npos) << outside;
    // One bar per level in the chart.
    const std::string chart = BalanceReport::chartSvg(s);
    size_t bars = 0;
    // Bars are counted by the title each one carries. The search goes on from at + 1, since
    // starting at the match again would find it for ever.
    for (size_t at = chart.find("<title>level"); at != std::string::npos;
         at = chart.find("<title>level", at + 1))
        ++bars;
    EXPECT_EQ(bars, 3u);
}

TEST(BalanceReport, ReadsARunReportAndFallsBackOnBrokenOnes) {
    engine::Log::initConsole();
    TempStore scratch;
    const auto good = scratch.folder() / "good.json";
    std::ofstream(good) << R"({"levels": [{"level": 4, "result": "failed", "reason": "crash",
        "frames": 812, "levelgainedcoins": 60, "boxed_in": true}], "prefs": {}})";
    // The report holds no seed, so the 9 checked below can only come from the argument.
    BalanceRun r = BalanceReport::readRun(good, 4, 9);
    EXPECT_EQ(r.level, 4);
    EXPECT_EQ(r.seed, 9u);
    EXPECT_FALSE(r.complete);
    EXPECT_EQ(r.reason, "crash");
    EXPECT_EQ(r.frames, 812);
    EXPECT_EQ(r.coins, 60);
    EXPECT_TRUE(r.boxedIn);

    const auto broken = scratch.folder() / "broken.json";
    std::ofstream(broken) << "{\"levels\": [";
    const auto empty = scratch.folder() / "empty.json";
    std::ofstream(empty) << "{\"levels\": []}";
    // Three ways to have no usable run: text that breaks off inside the list, valid JSON with no
    // levels, and no file. Each must come back as an uncompleted run with the reason "error",
    // which is also what the full run below looks for among the fail reasons.
    for (const auto& path : {broken, empty, scratch.folder() / "missing.json"}) {
        BalanceRun e = BalanceReport::readRun(path, 2, 1);
        EXPECT_FALSE(e.complete) << path;
        EXPECT_EQ(e.reason, "error") << path;
    }
}

// Every level of the game, one seed each, through the command as a player of the tool runs
// it. The sanitizer build plays a short range (the full one takes minutes there).
TEST(BalanceReport, CommandPlaysEveryLevelAndWritesTheFiles) {
    engine::Log::initConsole();
#if defined(__SANITIZE_ADDRESS__)
    const int last = 3;
#else
    const int last = 72;
#endif
    TempStore scratch;
    const auto out = scratch.folder() / "out";
    // One seed per level means one run per level, so the run count below is exactly 1 and a
    // completion rate can only be 0 or 1.
    const int rc = BalanceReport::command({"--levels", "1-" + std::to_string(last), "--seeds", "1",
                                           "--jobs", "2", "--out", out.string()},
                                          LANERUSH_BINARY);
    // The files are read next, so a failed command has to stop the test here.
    ASSERT_EQ(rc, 0);
    std::ifstream in(out / "balance.json");
    const nlohmann::json s = nlohmann::json::parse(in);
    ASSERT_EQ(s["levels"].size(), static_cast<size_t>(last));
    for (int i = 0; i < last; ++i) {
        // Entry i must hold level i + 1, which also checks that the levels are in order and none
        // is left out.
        const auto& l = s["levels"][static_cast<size_t>(i)];
        EXPECT_EQ(l["level"], i + 1);
        EXPECT_EQ(l["runs"], 1);
        EXPECT_GT(l["median_frames"].get<int>(), 0) << "level " << i + 1;
        EXPECT_FALSE(l["fail_reasons"].contains("error")) << "level " << i + 1 << " had no report";
        // Multiples of six are bonus levels, and those always end complete: i = 5 is level 6. The
        // short range ends at 3 and does not get here.
        if ((i + 1) % 6 == 0) {
            EXPECT_EQ(l["completion_rate"], 1.0) << "bonus level " << i + 1;
        }
    }
    EXPECT_TRUE(std::filesystem::exists(out / "balance.html"));
    EXPECT_TRUE(std::filesystem::exists(out / "balance.svg"));
    EXPECT_FALSE(std::filesystem::exists(out / "balance-runs")) << "the run folders are removed";
}

TEST(BalanceReport, CommandRejectsBadArguments) {
    struct Case {
        std::vector<std::string> args;
    };
    // Each list is wrong in one way: a range running backwards, a seed count of zero, one that is
    // not a number, a negative job count, no output folder, --out without its value, and an
    // unknown option.
    const Case cases[] = {{{"--levels", "5-2", "--out", "x"}},
                          {{"--seeds", "0", "--out", "x"}},
                          {{"--seeds", "ten", "--out", "x"}},
                          {{"--jobs", "-1", "--out", "x"}},
                          {{"--levels", "1-3"}},
                          {{"--out"}},
                          {{"--colour", "red", "--out", "x"}}};
    // Bad arguments have their own exit code, 2, while the full run above returns 0.
    for (const Case& c : cases) EXPECT_EQ(BalanceReport::command(c.args, LANERUSH_BINARY), 2);
}
