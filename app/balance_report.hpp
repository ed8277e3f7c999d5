// `lanerush balance`: plays every level of a range from a store seeded to that level, a number
// of seeds each, one headless lanerush process per run on all cores (each run stays exact for
// its seed), and writes DIR/balance.json, DIR/balance.svg (the completion chart) and
// DIR/balance.html (a page with everything inline, viewable offline).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace app {

struct BalanceOptions {
    int firstLevel = 1, lastLevel = 72;
    int seeds = 10;
    int jobs = 0;  // processes at once; 0: one per core
    std::filesystem::path out;
    std::filesystem::path program;  // the lanerush binary that plays each run
};

// The outcome of one run.
struct BalanceRun {
    int level = 0;
    std::uint32_t seed = 0;
    bool complete = false;
    std::string reason;  // "target", "timer", "crash", "fuel", or "error" (no report)
    long long frames = 0;
    int coins = 0;         // coins the level paid
    bool boxedIn = false;  // the autopilot found no plan clear of contact before the crash
};

class BalanceReport {
  public:
    // "A-B" or a single level "A", 1 <= A <= B <= 999.
    static bool parseLevels(const std::string& text, int& first, int& last);

    // {"levels": [{"level", "runs", "completion_rate", "median_frames", "fail_reasons",
    //  "coins", "failed_seeds", "boxed_in_seeds"}]} in level order. median_frames is the
    // median over the completed runs (over all runs when none completed); coins the mean paid.
    static nlohmann::json summarize(const std::vector<BalanceRun>& runs);
    // The completion-rate chart, one bar per level.
    static std::string chartSvg(const nlohmann::json& summary);
    // The page: the chart, a histogram of fail reasons, the slowest and the hardest levels.
    static std::string html(const nlohmann::json& summary);
    // Reads one run's headless report (its first level); a missing or broken report is an
    // "error" run.
    static BalanceRun readRun(const std::filesystem::path& report, int level, std::uint32_t seed);

    // Plays the runs and writes the files; returns the process exit code (0, or 1 when the
    // output cannot be written or no run could be started).
    static int run(const BalanceOptions& options);
    // `lanerush balance --levels A-B --seeds N --out DIR [--jobs J]` (the arguments after
    // "balance"); bad arguments exit 2 naming the flag and its value.
    static int command(const std::vector<std::string>& args, const std::filesystem::path& program);
};

}  // namespace app
