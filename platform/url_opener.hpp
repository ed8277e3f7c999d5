// Opens a web address in the desktop's browser. Only addresses whose scheme is on the
// allow-list (http, https) and that hold nothing but URI characters are opened, and the
// opener program is started from an argument vector (never through a shell), so an address
// cannot run anything else. Store links ("market://details?id=", "market://search?q=pub:")
// are turned into the store's web addresses first. Tests and headless runs install their own
// launcher, so nothing is started there.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class UrlOpener {
  public:
    // Starts a program from an argument vector (argv[0] is looked up in PATH unless it holds a
    // slash); returns whether it started.
    using Launcher = std::function<bool(const std::vector<std::string>& argv)>;

    // True for an address with an allowed scheme (http, https), a host name (or an address
    // in brackets), an optional port from 1 to 65535, no user name or password, and only
    // characters that may stand in a URI (no spaces, controls, quotes, backticks,
    // backslashes, braces).
    static bool isAllowed(std::string_view url);
    // The text with control characters and backslashes written as \xNN, for log lines.
    static std::string escapeForLog(std::string_view text);
    // True for a package id made of letters, digits, dots and underscores, starting with a
    // letter ("com.example.game").
    static bool isPackageId(std::string_view id);
    // The store's web address for a store link: "market://details?id=<package>" and
    // "market://search?q=pub:<publisher>"; http and https addresses come back unchanged.
    // Nothing (with a log line) for another scheme, a bad package id or an empty publisher.
    static std::optional<std::string> webAddress(std::string_view link);
    // Where store pages live on the web ("https://play.google.com/store" unless set).
    static void setStoreWebBase(std::string base);
    static const std::string& storeWebBase();

    // Opens the address (a store link is turned into its web address first); false (with a
    // log line) when it is not allowed or could not be handed to the opener.
    static bool open(const std::string& url);
    // The program started with the address as its one argument ("xdg-open" unless set).
    static void setOpenerProgram(std::string program);
    static const std::string& openerProgram();
    // Replaces the launcher (null restores the default, which spawns the opener detached when
    // a desktop session is there).
    static void setLauncher(Launcher launcher);
    // A launcher that only logs what it would start (headless runs).
    static Launcher loggingLauncher();
    // A launcher that spawns the program from the argument vector without asking for a
    // desktop session and waits for it to end (tests).
    static Launcher waitingLauncher();
};

}  // namespace platform
