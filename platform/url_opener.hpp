// Opens a web address in the desktop's browser. Only http and https addresses are opened, and
// the browser is started through xdg-open with an argument vector (never through a shell), so
// an address cannot run anything else. Tests and headless runs install their own launcher, so
// nothing is started there.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class UrlOpener {
  public:
    // Starts a program from an argument vector (argv[0] is looked up in PATH); returns whether
    // it started.
    using Launcher = std::function<bool(const std::vector<std::string>& argv)>;

    // True for an http or https address with a host and no spaces or control characters.
    static bool isAllowed(std::string_view url);
    // Opens the address; false (with a log line) when it is not allowed or could not be handed
    // to the browser.
    static bool open(const std::string& url);
    // Replaces the launcher (null restores the default, which spawns xdg-open when a desktop
    // session is there).
    static void setLauncher(Launcher launcher);
    // A launcher that only logs what it would start (headless runs).
    static Launcher loggingLauncher();
};

}  // namespace platform
