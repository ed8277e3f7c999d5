/*
 * command turns the arguments into options and hands them to run, which queues a job per level and
 * seed, keeps a bounded number of child processes alive and turns each finished child's report
 * into a BalanceRun through readRun. When the loop ends, summarize folds the runs into one JSON
 * value, and chartSvg and html draw from that value alone, so the three output files agree with
 * one another. The methods share no state; everything passes through arguments and return values.
 * A child that leaves no usable report still counts, as a failed run with the reason "error".
 */
#include "app/balance_report.hpp"

#include "app/option_parser.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string_view>
#include <thread>

// posix_spawn takes the child's environment as an argument; handing on environ gives the runs this
// process's own variables.
extern char** environ;

namespace app {

namespace {

// Fits text for element content and double-quoted attributes. Single quotes pass unchanged, so the
// result must not go inside a single-quoted attribute.
std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Rounds to whole seconds before splitting, so the seconds part cannot show 60: 59.6 becomes 60
// and prints as 1:00. Minutes are not folded into hours, so 3725.2 prints as 62:05.
std::string clock(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
    return buf;
}

// The lower bounds are inclusive: a rate of exactly 0.9 is green and exactly 0.5 is amber.
const char* barColour(double rate) {
    if (rate >= 0.9) return "#2e9d4f";
    if (rate >= 0.5) return "#e3a21a";
    return "#d23b30";
}

// One planned run. The folder belongs to this run alone, so children running side by side do not
// write over each other's data and report.
struct Job {
    int level;
    std::uint32_t seed;
    std::filesystem::path folder;
};

// Starts one headless run; returns its process id (or -1).
pid_t spawnRun(const std::filesystem::path& program, const Job& job) {
    // The folder is made when the run starts and removed once run has read the report, so the disk
    // holds about as many run folders as there are children alive, not one for the whole queue.
    std::filesystem::create_directories(job.folder);
    const std::string seed = std::to_string(job.seed);
    // Levels count from 1 here while the preference counts from 0: level 5 is passed as
    // CMissionId=4.
    const std::string mission = "CMissionId=" + std::to_string(job.level - 1);
    const std::string data = (job.folder / "data").string();
    const std::string report = (job.folder / "report.json").string();
    const std::string prog = program.string();
    std::vector<std::string> args = {prog,     "--headless", "--quiet", "--autoplay", "1",
                                     "--seed", seed,         "--pref",  mission,      "--data-dir",
                                     data,     "--report",   report};
    // posix_spawn wants mutable char pointers ended by a null pointer. They point into the strings
    // of args, so args must stay alive and unchanged until the call has been made.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child's three standard streams go to /dev/null, so its output cannot break up the
    // progress line and it cannot take input from this terminal. Its results come back through the
    // report file and the exit status.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, hence strerror(rc). A program
    // that cannot be executed may also show up later, as a child that exits with 127; run handles
    // that like other non-zero exits.
    const int rc = posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        spdlog::error("balance: cannot start {}: {}", prog, std::strerror(rc));
        return -1;
    }
    return pid;
}

bool writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Closing flushes the buffer before the stream is tested, so a disk that fills up on the last
    // write is reported as a failure too.
    out.close();
    if (!out) {
        spdlog::error("balance: cannot write {}", path.string());
        return false;
    }
    return true;
}

}  // namespace

// Splits at the first dash and sets first and last after the whole text has passed, so a refused
// range leaves the caller's values alone. "12" gives 12 to 12 and "5-9" gives 5 to 9. "9-5", "0-3"
// and "-4" are refused, and so is "1-2-3", whose second part "2-3" holds a non-digit.
bool BalanceReport::parseLevels(const std::string& text, int& first, int& last) {
    auto number = [](const std::string& s, int& v) {
        // At most three digits keeps the value within 999 and std::stoi clear of overflow. The
        // digit test below shuts out signs and spaces, which stoi would accept in front of a
        // number.
        if (s.empty() || s.size() > 3) return false;
        for (char c : s)
            if (c < '0' || c > '9') return false;
        v = std::stoi(s);
        return true;
    };
    const auto dash = text.find('-');
    int a = 0, b = 0;
    if (dash == std::string::npos) {
        if (!number(text, a)) return false;
        b = a;
    } else if (!number(text.substr(0, dash), a) || !number(text.substr(dash + 1), b)) {
        return false;
    }
    if (a < 1 || b < a) return false;
    first = a;
    last = b;
    return true;
}

// The ordered map yields the levels in ascending order whatever order the runs ended in. The
// groups hold pointers into runs, so nothing is copied; no runs give an empty "levels" array.
nlohmann::json BalanceReport::summarize(const std::vector<BalanceRun>& runs) {
    std::map<int, std::vector<const BalanceRun*>> byLevel;
    for (const auto& r : runs) byLevel[r.level].push_back(&r);
    nlohmann::json levels = nlohmann::json::array();
    for (auto& [level, list] : byLevel) {
        // Runs arrive in the order their processes ended, which varies. Sorting by seed keeps the
        // seed lists in the same order from one execution to the next.
        std::sort(list.begin(), list.end(),
                  [](const BalanceRun* a, const BalanceRun* b) { return a->seed < b->seed; });
        int complete = 0;
        long long coins = 0;
        std::vector<long long> done, all;
        nlohmann::json reasons = nlohmann::json::object();
        nlohmann::json failedSeeds = nlohmann::json::array();
        nlohmann::json boxedSeeds = nlohmann::json::array();
        for (const BalanceRun* r : list) {
            all.push_back(r->frames);
            coins += r->coins;
            if (r->complete) {
                ++complete;
                done.push_back(r->frames);
            } else {
                // value() supplies 0 the first time a reason appears, so the count starts at 1
                // without a separate insert.
                reasons[r->reason] = reasons.value(r->reason, 0) + 1;
                failedSeeds.push_back(r->seed);
                // The boxed-in seeds are a subset of the failed ones: a completed run is not
                // listed here even if its flag is set.
                if (r->boxedIn) boxedSeeds.push_back(r->seed);
            }
        }
        // m refers to one of the two vectors, so the sort works in place. Frames 100, 300, 200 and
        // 500 sort to 100, 200, 300, 500 and give (200 + 300) / 2 = 250; integer division drops a
        // half, so 3 and 4 give 3.
        std::vector<long long>& m = done.empty() ? all : done;
        std::sort(m.begin(), m.end());
        long long median = 0;
        if (!m.empty())
            median = m.size() % 2 ? m[m.size() / 2] : (m[m.size() / 2 - 1] + m[m.size() / 2]) / 2;
        // A level enters the map when a run is pushed to it, so n is at least 1 and the divisions
        // below are defined.
        const double n = static_cast<double>(list.size());
        levels.push_back({{"level", level},
                          {"runs", list.size()},
                          {"completion_rate", static_cast<double>(complete) / n},
                          {"median_frames", median},
                          {"fail_reasons", reasons},
                          {"coins", static_cast<double>(coins) / n},
                          {"failed_seeds", failedSeeds},
                          {"boxed_in_seeds", boxedSeeds}});
    }
    return {{"levels", levels}};
}

// Expects summary to hold "levels", as operator[] on a const json does not insert a missing key.
// Up to 34 levels the minimum width of 480 holds (48 + 34 * 12 + 24 = 480); 72 levels take 936.
std::string BalanceReport::chartSvg(const nlohmann::json& summary) {
    const auto& levels = summary["levels"];
    const int count = static_cast<int>(levels.size());
    const int left = 48, top = 28, plotH = 200, bar = 12, bottom = 40;
    const int width = std::max(480, left + count * bar + 24);
    const int height = top + plotH + bottom;
    std::ostringstream s;
    s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << ' ' << height
      << "\" font-family=\"sans-serif\" font-size=\"11\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n"
      << "<text x=\"" << left << "\" y=\"18\" font-size=\"13\" font-weight=\"bold\">"
      << "Completion rate per level</text>\n";
    for (int pct = 0; pct <= 100; pct += 25) {
        // y grows downwards in SVG, so heights are taken off the base line at 28 + 200 = 228: the
        // 25% line lies at 178 and the 100% line at 28.
        const int y = top + plotH - plotH * pct / 100;
        s << "<line x1=\"" << left << "\" y1=\"" << y << "\" x2=\"" << width - 16 << "\" y2=\"" << y
          << "\" stroke=\"#dddddd\"/>\n"
          << "<text x=\"" << left - 6 << "\" y=\"" << y + 4 << "\" text-anchor=\"end\">" << pct
          << "%</text>\n";
    }
    for (int i = 0; i < count; ++i) {
        const auto& l = levels[static_cast<size_t>(i)];
        const double rate = l.value("completion_rate", 0.0);
        // A rate of 0.85 gives a bar 170 high that starts at y = 58 and ends on the base line. A
        // rate of 0 gives a bar of no height, so nothing is drawn for it.
        const int h = static_cast<int>(rate * plotH + 0.5);
        const int x = left + i * bar;
        const int level = l.value("level", 0);
        s << "<rect x=\"" << x + 1 << "\" y=\"" << top + plotH - h << "\" width=\"" << bar - 2
          << "\" height=\"" << h << "\" fill=\"" << barColour(rate) << "\"><title>level " << level
          << ": " << static_cast<int>(rate * 100 + 0.5) << "%</title></rect>\n";
        // A slot is 12 pixels wide, too narrow for a number under each bar, so labels go to the
        // first and last bars and to levels divisible by 6. For levels 1 to 72 that is 1, 6, 12
        // and so on up to 72.
        if (i == 0 || level % 6 == 0 || i == count - 1)
            s << "<text x=\"" << x + bar / 2 << "\" y=\"" << top + plotH + 14
              << "\" text-anchor=\"middle\">" << level << "</text>\n";
    }
    s << "<text x=\"" << left + count * bar / 2 << "\" y=\"" << height - 8
      << "\" text-anchor=\"middle\">level</text>\n"
      << "</svg>\n";
    return s.str();
}

// Adds up the per-level figures for the headline and the histogram, then appends the sections to
// one stream in page order. The chart is the same SVG text that run writes to its own file.
std::string BalanceReport::html(const nlohmann::json& summary) {
    const auto& levels = summary["levels"];
    std::map<std::string, int> reasons;
    int runs = 0;
    double completed = 0;
    for (const auto& l : levels) {
        runs += l.value("runs", 0);
        // The summary holds rates rather than counts, so rate times runs recovers the count: 0.7
        // of 10 runs adds 7. Rounding waits until the total is printed, which absorbs the
        // floating-point error.
        completed += l.value("completion_rate", 0.0) * l.value("runs", 0);
        for (const auto& [k, v] : l["fail_reasons"].items()) reasons[k] += v.get<int>();
    }
    std::ostringstream s;
    // With no runs the headline prints 0% instead of dividing by zero.
    s << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      << "<title>Lane Rush balance</title>\n<style>\n"
      << "body{font-family:sans-serif;margin:24px;color:#222}table{border-collapse:collapse}"
      << "td,th{border:1px solid #ccc;padding:3px 8px;text-align:right}"
      << "th{background:#f2f2f2}section{margin-bottom:28px}\n</style></head><body>\n"
      << "<h1>Lane Rush balance</h1>\n<p>" << runs << " runs over " << levels.size() << " levels; "
      << static_cast<int>(completed + 0.5) << " completed ("
      << (runs ? static_cast<int>(completed * 100 / runs + 0.5) : 0) << "%).</p>\n"
      << "<section>" << chartSvg(summary) << "</section>\n";

    // Fail reasons.
    int most = 1;
    // most starts at 1, so the bar widths 340 * v / most have a non-zero divisor even with no
    // failures. Counts of 10 and 4 give bars of 340 and 136 pixels.
    for (const auto& [k, v] : reasons) most = std::max(most, v);
    s << "<section><h2>Fail reasons</h2>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"480\" "
         "height=\""
      << 20 + 26 * std::max<size_t>(1, reasons.size())
      << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    int row = 0;
    if (reasons.empty()) s << "<text x=\"0\" y=\"16\">no failed runs</text>\n";
    for (const auto& [k, v] : reasons) {
        const int y = 8 + 26 * row++;
        // The reason is text read from a run's report, so it is escaped before it enters the
        // markup.
        s << "<text x=\"70\" y=\"" << y + 13 << "\" text-anchor=\"end\">" << escape(k)
          << "</text>\n<rect x=\"78\" y=\"" << y << "\" width=\"" << 340 * v / most
          << "\" height=\"18\" fill=\"#d23b30\"/>\n<text x=\"" << 84 + 340 * v / most << "\" y=\""
          << y + 13 << "\">" << v << "</text>\n";
    }
    s << "</svg></section>\n";

    // Writes one section straight to the shared stream, so the order of the calls below is the
    // order on the page. The rows point into summary, which must not change meanwhile.
    auto table = [&](const char* title, std::vector<const nlohmann::json*> rows) {
        s << "<section><h2>" << title << "</h2>\n<table><tr><th>level</th><th>completion</th>"
          << "<th>median frames</th><th>coins</th><th>failed seeds</th>"
          << "<th>no clear plan (seeds)</th></tr>\n";
        for (const nlohmann::json* l : rows)
            s << "<tr><td>" << (*l)["level"] << "</td><td>"
              << static_cast<int>((*l)["completion_rate"].get<double>() * 100 + 0.5) << "%</td><td>"
              << (*l)["median_frames"] << "</td><td>"
              << static_cast<int>((*l)["coins"].get<double>() + 0.5) << "</td><td>"
              << escape((*l)["failed_seeds"].dump()) << "</td><td>"
              << escape((*l)["boxed_in_seeds"].dump()) << "</td></tr>\n";
        s << "</table></section>\n";
    };
    // Sorting pointers leaves summary in level order and moves no JSON values.
    std::vector<const nlohmann::json*> sorted;
    for (const auto& l : levels) sorted.push_back(&l);
    using Row = const nlohmann::json*;
    // A stable sort keeps levels with equal medians in level order. The slice below takes ten
    // rows, or fewer when there are fewer levels.
    std::stable_sort(sorted.begin(), sorted.end(), [](Row a, Row b) {
        return (*a)["median_frames"].get<long long>() > (*b)["median_frames"].get<long long>();
    });
    table(
        "Slowest levels",
        {sorted.begin(), sorted.begin() + static_cast<long>(std::min<size_t>(10, sorted.size()))});
    // This sort starts from the slowest-first order left by the one above. Being stable, it lists
    // levels with equal completion rates slowest first; swapping the two sorts would change both
    // tables' ties.
    std::stable_sort(sorted.begin(), sorted.end(), [](Row a, Row b) {
        return (*a)["completion_rate"].get<double>() < (*b)["completion_rate"].get<double>();
    });
    table(
        "Hardest levels",
        {sorted.begin(), sorted.begin() + static_cast<long>(std::min<size_t>(10, sorted.size()))});
    s << "<p>\"No clear plan\": the crash came after a frame where the autopilot found no way "
         "of holding or lifting the finger that stayed clear of the traffic.</p>\n"
      << "</body></html>\n";
    return s.str();
}

BalanceRun BalanceReport::readRun(const std::filesystem::path& report, int level,
                                  std::uint32_t seed) {
    BalanceRun r;
    r.level = level;
    r.seed = seed;
    r.reason = "error";
    std::ifstream in(report);
    // With exceptions turned off, a missing or malformed file gives a discarded value, so both
    // cases end in the warning below. The later tests rely on short-circuiting: "levels" is
    // indexed after it is known to be a non-empty array.
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (!in || doc.is_discarded() || !doc.contains("levels") || !doc["levels"].is_array() ||
        doc["levels"].empty() || !doc["levels"][0].is_object()) {
        spdlog::warn("balance: level {} seed {} left no usable report at {}", level, seed,
                     report.string());
        return r;
    }
    const auto& l = doc["levels"][0];
    // Absent keys fall back to the failing side: a level without a "result" is not complete, and
    // one without a "reason" keeps "error".
    r.complete = l.value("result", "") == "complete";
    r.reason = l.value("reason", "error");
    r.frames = l.value("frames", 0LL);
    r.coins = l.value("levelgainedcoins", 0);
    r.boxedIn = l.value("boxed_in", false);
    return r;
}

// Fills the free process slots, waits for one child to end, records it and fills again until the
// queue is done. If a start fails partway, the files are still written from the runs that ended,
// but the return value is 1.
int BalanceReport::run(const BalanceOptions& o) {
    std::error_code ec;
    std::filesystem::create_directories(o.out, ec);
    const std::filesystem::path work = o.out / "balance-runs";
    // Clears what an interrupted earlier execution left behind, so an old report.json cannot be
    // read as a result of this one.
    std::filesystem::remove_all(work, ec);
    std::vector<Job> jobs;
    for (int level = o.firstLevel; level <= o.lastLevel; ++level)
        for (int s = 1; s <= o.seeds; ++s) {
            // Appending (rather than "l" + std::to_string(...)) keeps g++ 12's -Wrestrict quiet in
            // release builds: it misreads the prepend inside operator+.
            std::string name = "l";
            name += std::to_string(level);
            name += 's';
            name += std::to_string(s);
            jobs.push_back({level, static_cast<std::uint32_t>(s), work / name});
        }
    // hardware_concurrency may return 0 when the number is unknown; max keeps at least one slot,
    // without which no run would start.
    const int parallel =
        o.jobs > 0 ? o.jobs : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const bool terminal = isatty(STDERR_FILENO) == 1;
    const auto start = std::chrono::steady_clock::now();

    std::vector<BalanceRun> results;
    // Maps a child's process id to its index in jobs, which is how a finished child is matched to
    // its level and seed.
    std::map<pid_t, size_t> running;
    std::map<int, int> left;  // runs still to finish per level
    for (const Job& j : jobs) ++left[j.level];
    size_t next = 0, done = 0;
    // After one failed start no further runs are tried, but children already alive are still
    // waited for and counted.
    bool startFailed = false;
    while (done < jobs.size()) {
        while (!startFailed && next < jobs.size() && static_cast<int>(running.size()) < parallel) {
            const pid_t pid = spawnRun(o.program, jobs[next]);
            if (pid < 0) {
                startFailed = true;
                break;
            }
            running[pid] = next++;
        }
        // Nothing is running and nothing more will start, so waiting would find no child.
        if (running.empty()) break;
        int status = 0;
        // Waits for whichever child ends first, so results fill in finishing order. A process id
        // that is not in the map is passed over without counting towards done.
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) break;
        auto it = running.find(pid);
        if (it == running.end()) continue;
        // The reference goes into jobs, not into the map, so it stays valid after the entry is
        // erased on the next line.
        const Job& job = jobs[it->second];
        running.erase(it);
        BalanceRun r = readRun(job.folder / "report.json", job.level, job.seed);
        // The exit status overrules the report: a child that wrote "complete" and then died still
        // counts as failed. The frames and coins it reported are kept.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            spdlog::warn("balance: level {} seed {} ended with status {}", job.level, job.seed,
                         status);
            r.complete = false;
            r.reason = "error";
        }
        results.push_back(r);
        std::filesystem::remove_all(job.folder, ec);
        ++done;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (terminal) {
            // Mean wall time per finished run times the runs left: 30 runs in 60 seconds with 90
            // to go gives 180 seconds, shown as 3:00. Wall time already reflects the runs going on
            // in parallel.
            const double eta =
                elapsed / static_cast<double>(done) * static_cast<double>(jobs.size() - done);
            // The carriage return redraws the line in place, and the trailing spaces cover the end
            // of a longer previous text.
            std::fprintf(stderr, "\rbalance: %zu/%zu runs, %s elapsed, about %s left   ", done,
                         jobs.size(), clock(elapsed).c_str(), clock(eta).c_str());
            std::fflush(stderr);
        }
        // The decrement stands first, so it happens in terminal mode as well. Elsewhere a level
        // gets its line when its last run ends, which with parallel runs need not be in level
        // order.
        if (--left[job.level] == 0 && !terminal) {
            int complete = 0, total = 0;
            for (const auto& x : results)
                if (x.level == job.level) {
                    ++total;
                    complete += x.complete ? 1 : 0;
                }
            std::printf("level %d: %d of %d complete (%s elapsed)\n", job.level, complete, total,
                        clock(elapsed).c_str());
            std::fflush(stdout);
        }
    }
    if (terminal) std::fprintf(stderr, "\n");
    std::filesystem::remove_all(work, ec);
    if (results.empty()) {
        spdlog::error("balance: no run could be played");
        return 1;
    }
    const nlohmann::json summary = summarize(results);
    // The && chain stops at the first file that cannot be written, and the ones after it are not
    // attempted.
    const bool ok = writeFile(o.out / "balance.json", summary.dump(2) + "\n") &&
                    writeFile(o.out / "balance.svg", chartSvg(summary)) &&
                    writeFile(o.out / "balance.html", html(summary));
    int complete = 0;
    for (const auto& r : results) complete += r.complete ? 1 : 0;
    std::printf("balance: %d of %zu runs complete; wrote %s\n", complete, results.size(),
                (o.out / "balance.html").string().c_str());
    return ok && !startFailed ? 0 : 1;
}

// Returns 2 for bad arguments and 0 after printing the help; otherwise the result of run is passed
// on.
int BalanceReport::command(const std::vector<std::string>& args,
                           const std::filesystem::path& program) {
    BalanceOptions o;
    o.program = program;
    bool help = false;
    OptionParser p;
    // The callback returns an empty string for a range that parses and a description of the
    // expected form otherwise.
    p.custom(
        "--levels", "A-B",
        [&o](std::string_view v) {
            return parseLevels(std::string(v), o.firstLevel, o.lastLevel)
                       ? std::string()
                       : std::string("a level range A-B with 1 <= A <= B <= 999");
        },
        "levels to play (1-72 unless given)");
    p.integer("--seeds", o.seeds, 1, 1000, "seeds per level, 1 to N");
    p.integer("--jobs", o.jobs, 1, 256, "runs at once (one per core unless given)");
    p.path("--out", o.out, "folder of balance.json, balance.svg and balance.html");
    p.flag("--help", help, "print this help");
    p.alias("-h", "--help");
    if (!p.parse(args)) {
        std::fprintf(stderr, "lanerush balance: %s\n", p.error().c_str());
        return 2;
    }
    if (help) {
        std::fprintf(stderr, "usage: lanerush balance [FLAG]... --out DIR\nflags:\n%s",
                     p.usage().c_str());
        return 0;
    }
    // Tested after --help, so that asking for help works without an output folder.
    if (o.out.empty()) {
        std::fprintf(stderr, "lanerush balance: --out DIR is needed\n");
        return 2;
    }
    return run(o);
}

}  // namespace app
