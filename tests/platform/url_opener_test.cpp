// The link opener: store links become web addresses, and hostile addresses and package ids
// never reach a shell. The opener here is a recording program started for real, from an
// argument vector, so the test sees exactly what was executed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/engine.hpp"
#include "platform/url_opener.hpp"

namespace fs = std::filesystem;
using platform::UrlOpener;

// Each row pairs a link with the web address it must become, or with nullopt if it has to be
// refused. Other tests here use webAddress() to know what the opener should receive.
TEST(StoreLinks, BecomeTheStoresWebAddresses) {
    struct Case {
        std::string link;
        std::optional<std::string> web;
    };
    const std::string base = UrlOpener::storeWebBase();
    // Search text is percent-encoded, so "a&b=c" becomes "a%26b%3Dc" and cannot add a parameter of
    // its own. A package id is not encoded but checked as a whole, so "com.x&id=y" refuses the
    // link.
    const Case cases[] = {
        {"market://details?id=com.example.game", base + "/apps/details?id=com.example.game"},
        {"market://details?id=com.Example_2.game", base + "/apps/details?id=com.Example_2.game"},
        {"market://search?q=pub:Vantrel Games", base + "/search?q=pub:Vantrel%20Games"},
        {"market://search?q=pub:a&b=c", base + "/search?q=pub:a%26b%3Dc"},
        {"https://example.com/x", "https://example.com/x"},
        {"market://details?id=", std::nullopt},
        {"market://details?id=com.x;rm -rf ~", std::nullopt},
        {"market://details?id=com.x&id=y", std::nullopt},
        {"market://details?id=-com.x", std::nullopt},
        {"market://details?id=.hidden", std::nullopt},
        {"market://search?q=pub:", std::nullopt},
        {"market://launch?id=com.x", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"intent://x", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(UrlOpener::webAddress(c.link), c.web) << c.link;
}

TEST(StoreLinks, PackageIdsAreLettersDigitsDotsAndUnderscores) {
    // The first character must be a letter, which rules out "9com.x" and "-x". The last row is an
    // accented word in UTF-8: letters means ASCII letters only.
    const std::pair<const char*, bool> cases[] = {
        {"com.facebook.katana", true},
        {"com.whatsapp", true},
        {"a_b.C9", true},
        {"", false},
        {"9com.x", false},
        {"com.x;id", false},
        {"com x", false},
        {"com/x", false},
        {"com.x$(id)", false},
        {"-x", false},
        {"com.\xc3\xa9t\xc3\xa9", false},
    };
    for (auto [id, ok] : cases) EXPECT_EQ(UrlOpener::isPackageId(id), ok) << id;
}

// Replaces the system's opener with a small script that records its arguments in the file "calls".
// Each test opens links and compares that file with what should have been started.
class HostileLinks : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Log::initConsole();
        // A random suffix keeps test runs at the same time out of each other's folder.
        std::random_device rd;
        dir = fs::temp_directory_path() / ("lanerush-opener-" + std::to_string(rd()));
        fs::create_directories(dir);
        // The recording opener writes each argument on its own line. Its one expansion is
        // "$@" in double quotes, which never evaluates what it expands.
        opener = dir / "record-opener";
        {
            std::ofstream s(opener);
            // One line per argument and a closing "end" per run make a split argument or a second
            // start visible. The lines are appended, so a test that wants a single run has to
            // delete the file first.
            s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '"
              << (dir / "calls").string() << "'\necho end >> '" << (dir / "calls").string()
              << "'\n";
        }
        // The script is started as a program, so it needs the execute permission.
        fs::permissions(opener, fs::perms::owner_all);
        UrlOpener::setOpenerProgram(opener.string());
        // calls() is read straight after open(), so the launcher has to wait until the script has
        // finished writing.
        UrlOpener::setLauncher(UrlOpener::waitingLauncher());
        fs::current_path(dir);  // a relative "touch" lands here
    }
    void TearDown() override {
        // Leaves the folder before it is deleted; later tests would otherwise run in a directory
        // that no longer exists.
        fs::current_path(fs::temp_directory_path());
        // Launcher and opener are static settings, so both are put back for the tests that follow.
        UrlOpener::setLauncher(nullptr);
        UrlOpener::setOpenerProgram("");
        std::error_code ec;
        // The overload with an error code keeps a failed clean-up from throwing.
        fs::remove_all(dir, ec);
    }
    // Returns an empty string if the file does not exist, which is how the tests see that nothing
    // was started.
    std::string calls() const {
        std::ifstream in(dir / "calls");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir, opener;
};

TEST_F(HostileLinks, OnlyTheOpenerRunsWithTheAddressAsOneArgument) {
    // The touch commands in the links would create this file if a shell ever evaluated them.
    const fs::path marker = dir / "PWNED";
    const std::string m = marker.string();
    struct Case {
        std::string link;
        bool opened;
    };
    // "$", parentheses, ";" and "&" are legal in an address, so those links are opened and must
    // arrive unchanged. Braces, backticks, quotes, backslashes, "|" and spaces are not, so those
    // links are refused before anything starts.
    const Case cases[] = {
        {"https://example.com/$(touch${IFS}" + m + ")", false},  // braces are not URI text
        {"https://example.com/$(touch$IFS" + m + ")", true},     // a shell would run touch
        {"https://example.com/a;touch$IFS" + m, true},
        {"https://example.com/$(id)", true},
        {"https://example.com/a;id", true},
        {"https://example.com/a&&id", true},
        {"https://example.com/`touch " + m + "`", false},
        {"https://example.com/`id`", false},
        {"https://example.com/;touch " + m, false},  // a space
        {"https://example.com/'$(id)'", false},
        {"https://example.com/\"quoted\"", false},
        {"https://example.com/a\\b", false},
        {"https://example.com/a|id", false},
        {"-https://example.com", false},
        {"--help", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"market://details?id=com.x$(id)", false},
        {"market://details?id=com.x;touch" + m, false},
        {"market://search?q=pub:$(id);`id`", true},  // encoded into the query
    };
    for (const Case& c : cases) {
        fs::remove(dir / "calls");
        EXPECT_EQ(UrlOpener::open(c.link), c.opened) << c.link;
        const std::string got = calls();
        if (c.opened) {
            // The expected text is the translated address, since a market link reaches the opener
            // as a web address with its search text encoded.
            auto web = UrlOpener::webAddress(c.link);
            ASSERT_TRUE(web);
            EXPECT_EQ(got, *web + "\nend\n") << c.link;  // one argument, exactly the address
        } else {
            EXPECT_EQ(got, "") << c.link;  // nothing was started
        }
        EXPECT_FALSE(fs::exists(marker)) << c.link;
    }
}

TEST_F(HostileLinks, NoDesktopSessionStartsNothing) {
    UrlOpener::setLauncher(nullptr);  // the default launcher asks for a desktop session
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Copied, because the pointers from getenv() may no longer be valid once the variables are
    // removed.
    const std::string d = display ? display : "", w = wayland ? wayland : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // An EXPECT lets the test go on after a failure, so the environment below is restored in
    // either case.
    EXPECT_FALSE(UrlOpener::open("https://example.com/"));
    // Restored only if it was set before, since an empty variable is not the same as a missing
    // one.
    if (display) setenv("DISPLAY", d.c_str(), 1);
    if (wayland) setenv("WAYLAND_DISPLAY", w.c_str(), 1);
    EXPECT_EQ(calls(), "");
}
