#include "platform/url_opener.hpp"

#include <spawn.h>
#include <spdlog/spdlog.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace platform {
namespace {

bool hasDesktopSession() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

bool spawnDetached(const std::vector<std::string>& args) {
    if (args.empty()) return false;
    if (!hasDesktopSession()) {
        spdlog::info("url opener: no desktop session, not starting {}", args.front());
        return false;
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        spdlog::warn("url opener: cannot start {} (error {})", args.front(), rc);
        return false;
    }
    // xdg-open hands the address to the browser and exits; reap it off the main thread.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

UrlOpener::Launcher& launcher() {
    static UrlOpener::Launcher l;
    return l;
}

}  // namespace

bool UrlOpener::isAllowed(std::string_view url) {
    std::string_view rest;
    auto startsWithNoCase = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        rest = url.substr(prefix.size());
        return true;
    };
    if (!startsWithNoCase("https://") && !startsWithNoCase("http://")) return false;
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#')
        return false;  // no host
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

bool UrlOpener::open(const std::string& url) {
    if (!isAllowed(url)) {
        spdlog::warn("url opener: refusing to open '{}' (only http and https addresses)", url);
        return false;
    }
    const std::vector<std::string> args{"xdg-open", url};
    if (launcher()) return launcher()(args);
    return spawnDetached(args);
}

void UrlOpener::setLauncher(Launcher l) {
    launcher() = std::move(l);
}

UrlOpener::Launcher UrlOpener::loggingLauncher() {
    return [](const std::vector<std::string>& args) {
        spdlog::info("url opener: would start {} {}", args.empty() ? "" : args.front(),
                     args.size() > 1 ? args[1] : "");
        return true;
    };
}

}  // namespace platform
