// The program's command line: good lines fill the options; a bad line names the flag, the value
// and what the flag accepts, and ends with exit code 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/option_parser.hpp"

namespace {

using Args = std::vector<std::string>;

// One row of the table. `args` begins with the first flag, without a program name, just as `parse`
// takes it.
struct BadLine {
    Args args;
    std::vector<std::string> mentions;  // what the message must name
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of `BadLine`.
// The quotes round each argument make a stray blank visible in a failure: the value " 3" prints as
// ' 3'.
void PrintTo(const BadLine& line, std::ostream* os) {
    for (const std::string& a : line.args) *os << "'" << a << "' ";
}

class BadCommandLine : public ::testing::TestWithParam<BadLine> {};

// `parse` reports a bad line through `exitCode` and `error` in its result. The mentions are looked
// for as substrings, so the wording between them may change freely. EXPECT is used throughout, so
// one run lists every mention that is absent.
TEST_P(BadCommandLine, IsRefusedWithTheFlagTheValueAndTheAcceptedValues) {
    const BadLine& c = GetParam();
    const app::CommandLine cl = app::CommandLine::parse(c.args);
    EXPECT_EQ(cl.exitCode, 2);
    for (const std::string& m : c.mentions) EXPECT_NE(cl.error.find(m), std::string::npos) << m;
}

// These repeat the accepted ranges as the messages spell them, so a change of a limit in the
// parser has to be made here too. The seed covers an unsigned 32-bit number, which makes
// 4294967296 the first value refused, while integer preferences cover a signed one.
const std::string kLevels = "from 1 to 1000";
const std::string kSeed = "from 0 to 4294967295";
const std::string kInt32 = "from -2147483648 to 2147483647";

// Numbers must be plain digits from end to end: "3x", "+3", " 3", "1e99" and "0x720" are refused
// although common C conversions would take at least part of them. "-1" after a flag is read as its
// value, so it gets the range message and not "unknown argument". A value that fits an int can
// still be refused, as 2147483647 is for --autoplay. A newline in a value is shown as \x0a, which
// keeps the message on one line. Switches refuse "=value", and "prefs" is not accepted after
// --headless.
INSTANTIATE_TEST_SUITE_P(
    Table, BadCommandLine,
    ::testing::Values(
        BadLine{{"--autoplay", "-1"}, {"--autoplay", "'-1'", kLevels}},
        BadLine{{"--autoplay", "0"}, {"--autoplay", "'0'", kLevels}},
        BadLine{{"--autoplay", "1e99"}, {"--autoplay", "'1e99'", kLevels}},
        BadLine{{"--autoplay", "3x"}, {"--autoplay", "'3x'", kLevels}},
        BadLine{{"--autoplay", "2147483647"}, {"--autoplay", "'2147483647'", kLevels}},
        BadLine{{"--autoplay", "99999999999999999999999"}, {"--autoplay", kLevels}},
        BadLine{{"--autoplay", " 3"}, {"--autoplay", kLevels}},
        BadLine{{"--autoplay", "+3"}, {"--autoplay", kLevels}},
        BadLine{{"--autoplay", ""}, {"--autoplay", "''", kLevels}},
        BadLine{{"--autoplay"}, {"--autoplay", "needs a value"}},
        BadLine{{"--seed", "12abc"}, {"--seed", "'12abc'", kSeed}},
        BadLine{{"--seed", "-1"}, {"--seed", "'-1'", kSeed}},
        BadLine{{"--seed", "4294967296"}, {"--seed", kSeed}},
        BadLine{{"--pref", "GCOins=5x"}, {"--pref", "'GCOins=5x'", kInt32}},
        BadLine{{"--pref", "GCOins=2147483648"}, {"--pref", kInt32}},
        BadLine{{"--pref", "=5"}, {"--pref", "KEY"}},
        BadLine{{"--pref", "GCOins"}, {"--pref", "KEY"}},
        BadLine{{"--pref-str", "=x"}, {"--pref-str", "KEY"}},
        BadLine{{"--size", "12x34x56"}, {"--size", "'12x34x56'", "from 1 to 8192"}},
        BadLine{{"--size", "0x720"}, {"--size", "from 1 to 8192"}},
        BadLine{{"--size", "1280"}, {"--size", "WIDTHxHEIGHT"}},
        BadLine{{"--size", "x"}, {"--size", "WIDTHxHEIGHT"}},
        BadLine{{"--frames", "0"}, {"--frames", "'0'"}},
        BadLine{{"--data-dir", ""}, {"--data-dir", "non-empty"}},
        BadLine{{"--data-dir="}, {"--data-dir", "non-empty"}},
        BadLine{{"--report", ""}, {"--report", "non-empty"}},
        BadLine{{"--screenshot", ""}, {"--screenshot", "non-empty"}},
        BadLine{{"--headless=yes"}, {"--headless", "takes no value"}},
        BadLine{{"--bogus"}, {"unknown argument", "'--bogus'"}},
        BadLine{{"--headless", "prefs"}, {"unknown argument", "'prefs'"}},
        BadLine{{"--seed", "1\n2"}, {"--seed", "'1\\x0a2'"}},
        BadLine{{"--config-url", "file:///etc/passwd"},
                {"--config-url", "'file:///etc/passwd'", "http:// or https://"}},
        BadLine{{"--time-url", "127.0.0.1/time.php"}, {"--time-url", "http://"}},
        BadLine{{"--probe-url"}, {"--probe-url", "needs a value"}},
        BadLine{{"--offline=1"}, {"--offline", "takes no value"}},
        BadLine{{"--graph-url", "ftp://127.0.0.1/"}, {"--graph-url", "http://"}},
        BadLine{{"--analytics-url", ""}, {"--analytics-url", "http://"}},
        BadLine{{"--track-server", "javascript:alert(1)"}, {"--track-server", "http://"}},
        BadLine{{"--ads", ""}, {"--ads", "non-empty"}},
        BadLine{{"--autopilot-videos=1"}, {"--autopilot-videos", "takes no value"}}));

// The values sit on the edges of their ranges where there is one: 1000 for --autoplay, 4294967295
// for --seed, both ends of int for --pref and 8192 for the height. Both spellings are mixed in,
// "--flag value" and "--flag=value", and repeated --pref and --pref-str flags must add up and not
// replace each other.
TEST(CommandLine, GoodLinesFillTheOptions) {
    const app::CommandLine cl = app::CommandLine::parse({"--headless",
                                                         "--autoplay",
                                                         "1000",
                                                         "--seed=4294967295",
                                                         "--data-dir",
                                                         "d",
                                                         "--report",
                                                         "r.json",
                                                         "--quiet",
                                                         "--pref",
                                                         "GCoins=-2147483648",
                                                         "--pref",
                                                         "A=2147483647",
                                                         "--pref-str",
                                                         "Name=a=b",
                                                         "--pref-str",
                                                         "Empty=",
                                                         "--size",
                                                         "640x8192",
                                                         "--no-vsync",
                                                         "--config-url",
                                                         "http://127.0.0.1:8080/BaseData.txt",
                                                         "--time-url=https://t.example/time.php",
                                                         "--offline",
                                                         "--graph-url",
                                                         "http://127.0.0.1:9001",
                                                         "--analytics-url=http://127.0.0.1:9002/c",
                                                         "--track-server",
                                                         "https://127.0.0.1:9003",
                                                         "--ads",
                                                         "ads.json",
                                                         "--autopilot-videos"});
    // Stops at a refused line and prints its message, since the checks below would only report
    // unfilled options.
    ASSERT_EQ(cl.exitCode, 0) << cl.error;
    EXPECT_EQ(cl.mode, app::CommandLine::Mode::Headless);
    EXPECT_EQ(cl.autoplay, 1000);
    const app::RunOptions& run = cl.window.run;
    // The `u` suffix keeps the comparison unsigned; the value is too large for a 32-bit int.
    EXPECT_EQ(run.seed, 4294967295u);
    EXPECT_EQ(run.dataDir, "d");
    // The report must be present before it is dereferenced on the next line, so this check ends
    // the test when it fails. `adsPolicy` is handled the same way below.
    ASSERT_TRUE(run.report);
    EXPECT_EQ(*run.report, "r.json");
    EXPECT_TRUE(run.quiet);
    // The lowest int is written as a subtraction because 2147483648 does not fit an int, so
    // -2147483648 would be the negation of a wider type. Comparing whole vectors also checks that
    // the preferences keep the order of the command line.
    const std::vector<std::pair<std::string, int>> ints = {{"GCoins", -2147483647 - 1},
                                                           {"A", 2147483647}};
    EXPECT_EQ(run.intPrefs, ints);
    // Only the first "=" divides key from value: "Name=a=b" gives the key Name and the value a=b.
    // Nothing after the "=" is a valid text, whereas nothing before it is refused in the table
    // above.
    const std::vector<std::pair<std::string, std::string>> texts = {{"Name", "a=b"}, {"Empty", ""}};
    EXPECT_EQ(run.stringPrefs, texts);
    // "640x8192" is width first, then height. The two numbers differ so that a swap would show.
    EXPECT_EQ(cl.window.width, 640);
    EXPECT_EQ(cl.window.height, 8192);
    EXPECT_FALSE(cl.window.vsync);
    EXPECT_EQ(run.startup.configUrl, "http://127.0.0.1:8080/BaseData.txt");
    EXPECT_EQ(run.startup.timeUrl, "https://t.example/time.php");
    // The line above does not give --probe-url, so it must stay unset while its neighbours are
    // filled.
    EXPECT_FALSE(run.startup.probeUrl);
    EXPECT_TRUE(run.startup.offline);
    EXPECT_EQ(run.startup.graphUrl, "http://127.0.0.1:9001");
    EXPECT_EQ(run.startup.analyticsUrl, "http://127.0.0.1:9002/c");
    EXPECT_EQ(run.startup.trackServer, "https://127.0.0.1:9003");
    ASSERT_TRUE(run.startup.adsPolicy);
    EXPECT_EQ(*run.startup.adsPolicy, "ads.json");
    EXPECT_TRUE(run.autopilotVideos);
}

TEST(CommandLine, ChoosesTheMode) {
    using Mode = app::CommandLine::Mode;
    // --autoplay alone keeps the window, and "prefs" selects its mode as the first word, with or
    // without options after it. -h wins even behind another option and counts as success, with
    // exit code 0.
    const std::pair<Args, Mode> cases[] = {
        {{}, Mode::Window},
        {{"--autoplay", "2"}, Mode::Window},
        {{"--headless"}, Mode::Headless},
        {{"--screenshot", "a.png", "--frames", "3"}, Mode::Screenshot},
        {{"prefs"}, Mode::Prefs},
        {{"prefs", "--data-dir", "d"}, Mode::Prefs},
        {{"--seed", "3", "-h"}, Mode::Help},
    };
    for (const auto& [args, mode] : cases) {
        const app::CommandLine cl = app::CommandLine::parse(args);
        EXPECT_EQ(cl.exitCode, 0) << cl.error;
        // A failure is labelled with the first argument. The row without arguments has no
        // `args[0]` to read, hence the test for empty.
        EXPECT_EQ(cl.mode, mode) << (args.empty() ? "" : args[0]);
    }
}

}  // namespace
