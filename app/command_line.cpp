/*
 * Turns the program's arguments into a filled CommandLine and builds the usage text. One table,
 * addFlags, serves both: it binds each flag to a field or to a small reader, and the parser writes
 * through those bindings. parse then settles the run mode from what was set, while usage binds a
 * throwaway CommandLine just to print the same table. The bindings are references, so a
 * CommandLine has to stay in place for as long as its parser is in use.
 */
#include "app/command_line.hpp"

#include <limits>
#include <string_view>

#include "app/option_parser.hpp"
#include "app/service_pages.hpp"

namespace app {

namespace {

constexpr int kMaxLevels = 1000;
constexpr int kMaxFrames = 1000000;
constexpr int kMaxWindowSide = 8192;

// "KEY=VALUE" with a non-empty key; false when there is no '=' or the key is empty.
bool splitKeyValue(std::string_view arg, std::string_view& key, std::string_view& value) {
    // The split is at the first '=', so a value may contain one itself: "a=b=c" gives key "a" and
    // value "b=c". An empty value passes, and a caller that needs one must check. Both results are
    // views into arg's text and stay untouched on failure.
    const auto eq = arg.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    key = arg.substr(0, eq);
    value = arg.substr(eq + 1);
    return true;
}

// Every flag of the program, each bound to the field it sets.
void addFlags(OptionParser& p, CommandLine& c) {
    RunOptions& run = c.window.run;
    p.flag("--headless", c.headless, "play with the autopilot, without a window");
    // Accepted values start at 1, so the field's default of -1 keeps its meaning of not asked for.
    p.integer("--autoplay", c.autoplay, 1, kMaxLevels, "levels the autopilot plays");
    p.integer("--seed", run.seed, 0, std::numeric_limits<std::uint32_t>::max(),
              "seed of the game's randomness");
    p.path("--data-dir", run.dataDir, "folder of the store and the log");
    p.path("--report", run.report, "headless: write the run's report (JSON) to this file");
    p.flag("--quiet", run.quiet, "headless: no line per level");
    p.path("--ads", run.startup.adsPolicy,
           "the stand-in ad network answers by this JSON policy (fill, latency_ms, fail_after, "
           "never_answer, answer_twice, per kind); the device counts as connected");
    p.flag("--autopilot-videos", run.autopilotVideos,
           "headless: watch the doubled reward, the second chance and the keys video");
    p.path("--record", run.record, "record the run into this replay file (JSON)");
    // Setting this does not change the mode that parse picks; whoever runs the game has to look at
    // replay as well.
    p.path("--replay", c.replay,
           "play a recorded run again and check it; exit 4 naming the first frame that differs");
    p.path("--script", run.script,
           "play the steps of this script (JSON) and quit; exit 3 on a failed step");
    p.path("--screenshot", c.window.screenshot, "draw a frame into this PNG and quit");
    p.integer("--frames", c.window.frames, 1, kMaxFrames, "screenshot: fixed frames before it");
    p.custom(
        "--size", "WxH",
        [&c](std::string_view v) {
            // A custom reader answers with an empty string when it took the value, else with the
            // text of what it accepts. The range in that text uses the same limit as the checks
            // below, so the two cannot drift apart.
            const std::string accepted =
                "WIDTHxHEIGHT, each " + OptionParser::describeRange(1, kMaxWindowSide);
            const auto x = v.find('x');
            if (x == std::string_view::npos) return accepted;
            long long w = 0, h = 0;
            // readInteger also reports success as an empty string. Both sides are read into locals
            // before a field is written, so a bad height leaves the earlier size whole. For
            // "1280x720" the 'x' is at index 4, giving 1280 and 720.
            if (!OptionParser::readInteger(v.substr(0, x), 1, kMaxWindowSide, w).empty() ||
                !OptionParser::readInteger(v.substr(x + 1), 1, kMaxWindowSide, h).empty()) {
                return accepted;
            }
            c.window.width = static_cast<int>(w);
            c.window.height = static_cast<int>(h);
            return std::string();
        },
        "window or screenshot size in pixels");
    p.flag("--inspector", c.window.inspector, "start with the developer inspector open");
    p.clearFlag("--no-vsync", c.window.vsync, "draw without waiting for the display");
    p.custom(
        "--pref", "KEY=INT",
        [&run](std::string_view v) {
            const std::string accepted =
                "KEY=VALUE with a non-empty KEY and VALUE " +
                OptionParser::describeRange(std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max());
            std::string_view key, value;
            long long n = 0;
            // The split has to come first, since it sets the value that readInteger gets. Limiting
            // the number to 32 bits signed keeps the narrowing cast below exact.
            if (!splitKeyValue(v, key, value) ||
                !OptionParser::readInteger(value, std::numeric_limits<std::int32_t>::min(),
                                           std::numeric_limits<std::int32_t>::max(), n)
                     .empty()) {
                return accepted;
            }
            run.intPrefs.emplace_back(std::string(key), static_cast<int>(n));
            return std::string();
        },
        "store an integer before the game starts (repeatable)");
    p.custom(
        "--pref-str", "KEY=TEXT",
        [&run](std::string_view v) {
            std::string_view key, value;
            // Unlike --pref, an empty value is fine here: "name=" records an empty text under
            // "name".
            if (!splitKeyValue(v, key, value)) return std::string("KEY=TEXT with a non-empty KEY");
            run.stringPrefs.emplace_back(std::string(key), std::string(value));
            return std::string();
        },
        "store a text before the game starts (repeatable)");
    // Start-up: where the configuration, the server time and the connectivity probe are
    // fetched from; without a configuration address the game starts offline.
    auto address = [&p](const char* name, std::optional<std::string>& target, const char* help) {
        // The reader's target refers to the field inside the CommandLine, not to this lambda's
        // parameter, so it is still good when the parser runs later.
        p.custom(
            name, "URL",
            [&target](std::string_view v) {
                // rfind with position 0 can match only at the start, so this is a prefix test; it
                // is case-sensitive and looks at nothing after the scheme.
                if (v.rfind("http://", 0) != 0 && v.rfind("https://", 0) != 0)
                    return std::string("an http:// or https:// address");
                target = std::string(v);
                return std::string();
            },
            help);
    };
    address("--config-url", run.startup.configUrl, "address of the configuration document");
    address("--time-url", run.startup.timeUrl,
            "address of the server time (default: /time.php on the configuration's host)");
    address("--probe-url", run.startup.probeUrl,
            "page the connectivity probe asks (default: the configuration's address)");
    p.flag("--offline", run.startup.offline, "no network at all: nothing leaves the machine");
    address("--graph-url", run.startup.graphUrl,
            "base address of the social network's Graph API (default: off)");
    address("--analytics-url", run.startup.analyticsUrl,
            "collector that gets every analytics event as a JSON line (default: off)");
    address("--track-server", run.startup.trackServer,
            "base address of the install counter (default: off)");
    p.custom(
        "--dialog-answer", "yes|no",
        [&c](std::string_view v) {
            if (v != "yes" && v != "no") return std::string("yes or no");
            c.dialogAnswer = std::string(v);
            return std::string();
        },
        "answer every native dialog this way (headless runs answer no)");
    p.flag("--login", c.login, "start through the login scene");
    p.custom(
        "--open-page", "PAGE",
        [&c](std::string_view v) {
            // The page list in the message is written by hand, so a page added to isOpenablePage
            // must be added here too.
            if (!isOpenablePage(std::string(v)))
                return std::string(
                    "exit-dialog, rate, exit, languages, language-list, friends or "
                    "friends-login");
            c.openPage = std::string(v);
            return std::string();
        },
        "open a framework page once the menu is up (screenshots)");
    p.flag("--help", c.help, "print this help");
    p.alias("-h", "--help");
}

}  // namespace

CommandLine CommandLine::parse(const std::vector<std::string>& args) {
    CommandLine c;
    OptionParser p;
    addFlags(p, c);
    bool prefs = false;
    const bool ok = p.parse(args, [&prefs](std::string_view word, std::size_t index) {
        if (word != "prefs" || index != 0) return false;
        prefs = true;
        return true;
    });
    if (!ok) {
        // mode still has its default, Window, on this path, so a caller must check exitCode before
        // acting on mode.
        c.exitCode = 2;
        c.error = p.error();
        return c;
    }
    // The order is the precedence: "--headless --screenshot a.png" gives Screenshot, and help
    // beats everything else. With no match the mode stays Window. The headless field keeps its
    // value even when another mode wins.
    if (c.help) {
        c.mode = Mode::Help;
    } else if (prefs) {
        c.mode = Mode::Prefs;
    } else if (!c.window.screenshot.empty()) {
        c.mode = Mode::Screenshot;
    } else if (c.headless) {
        c.mode = Mode::Headless;
    }
    return c;
}

std::string CommandLine::usage() {
    CommandLine c;
    OptionParser p;
    addFlags(p, c);
    return "usage: lanerush [FLAG]...           play in a window\n"
           "       lanerush --headless [FLAG]... play levels with the autopilot\n"
           "       lanerush --screenshot FILE [FLAG]...\n"
           "       lanerush prefs [--data-dir DIR]  print the stored progress as JSON\n"
           "       lanerush balance [--levels A-B] [--seeds N] [--jobs J] --out DIR\n"
           "flags:\n" +
           p.usage();
}

}  // namespace app
