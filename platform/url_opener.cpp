/*
 * Turns a link into a web address, checks it and hands it to a launcher. open() drives the steps
 * in a fixed order: webAddress() rewrites store links and passes http and https through unchecked,
 * so isAllowed() has to judge its result before anything starts. An installed launcher then takes
 * the argument vector; otherwise spawnDetached() starts the opener program. The launcher, the
 * program name and the store base sit in one Settings object that the setters change and open()
 * reads.
 */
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
    // A variable that is set but empty counts as no session.
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// Starts the program from the vector; the pid, or 0 when it did not start.
pid_t spawnProgram(const std::vector<std::string>& args) {
    if (args.empty()) return 0;
    // The pointers lead into the strings of args, which must stay alive and unchanged until the
    // spawn call returns. The closing null marks the end of the vector.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The error code is the return value, not errno. The child gets this process's environment,
    // which holds the display variables the opener needs.
    int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        spdlog::warn("url opener: cannot start {} (error {})", args.front(), rc);
        return 0;
    }
    return pid;
}

// True means the opener was started, not that a page was shown.
bool spawnDetached(const std::vector<std::string>& args) {
    if (args.empty()) return false;
    if (!hasDesktopSession()) {
        spdlog::info("url opener: no desktop session, not starting {}", args.front());
        return false;
    }
    pid_t pid = spawnProgram(args);
    if (!pid) return false;
    // The opener hands the address to the browser and exits; reap it off the main thread.
    std::thread([pid] {
        int status = 0;
        // Without this wait the ended child would remain as a zombie. Its exit status is not
        // looked at.
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

struct Settings {
    // Empty means the default, spawnDetached().
    UrlOpener::Launcher launcher;
    std::string program = "xdg-open";
    std::string storeBase = "https://play.google.com/store";
};

Settings& settings() {
    static Settings s;
    return s;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// RFC 3986's unreserved and reserved characters and '%'.
bool isUriChar(unsigned char c) {
    // In the "C" locale only ASCII letters and digits pass here, so other text has to arrive
    // percent-encoded.
    if (std::isalnum(c)) return true;
    static constexpr std::string_view kAllowed = "-._~:/?#[]@!$&'()*+,;=%";
    return c != '\'' && kAllowed.find(static_cast<char>(c)) != std::string_view::npos;
}

// Works byte by byte and keeps only unreserved characters, so "A&B Co" becomes "A%26B%20Co" and a
// name cannot add a query parameter of its own.
std::string percentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

bool UrlOpener::isAllowed(std::string_view url) {
    std::string_view rest;
    if (startsWithNoCase(url, "https://"))
        rest = url.substr(8);
    else if (startsWithNoCase(url, "http://"))
        rest = url.substr(7);
    else
        return false;
    // This also guarantees that the authority below is not empty, which host.front() relies on.
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#')
        return false;  // no host
    for (unsigned char c : url)
        if (!isUriChar(c)) return false;
    // The authority runs to the first '/', '?' or '#'. It must name a host; user names and
    // passwords are refused (they make a link look like another site's).
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return false;
    std::string_view host = authority;
    std::string_view port;
    bool hasPort = false;
    // For "[::1]:8080" the bracket closes at index 4, leaving host "::1" and port "8080". Empty
    // brackets, or text after them that does not start with a colon, are refused.
    if (host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos || close == 1) return false;
        port = host.substr(close + 1);
        host = host.substr(1, close - 1);
        if (!port.empty() && port.front() != ':') return false;
        hasPort = !port.empty();
        if (hasPort) port.remove_prefix(1);
        for (char c : host)
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    } else {
        // Splits at the first colon; a second one lands in the port and fails the digit check.
        // "example.com:" has a port that is empty, which is refused below.
        if (const auto colon = host.find(':'); colon != std::string_view::npos) {
            hasPort = true;
            port = host.substr(colon + 1);
            host = host.substr(0, colon);
        }
        if (host.empty() || host.find_first_not_of('.') == std::string_view::npos) return false;
        for (char c : host) {
            const auto u = static_cast<unsigned char>(c);
            // '%' may stand in a URI but not in this host, so "ex%61mple.com" is refused.
            if (!std::isalnum(u) && c != '-' && c != '.' && c != '_' && u < 0x80) return false;
        }
    }
    if (hasPort) {
        // At most five digits keep the value at 99999 or less, so the sum cannot overflow before
        // the range check. 65535 passes, 65536 does not.
        if (port.empty() || port.size() > 5) return false;
        unsigned value = 0;
        for (char c : port) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value == 0 || value > 65535) return false;
    }
    return true;
}

// A line feed becomes \x0a, so a link cannot begin a log line of its own. The backslash is written
// as \x5c, which keeps a real one apart from an escape.
std::string UrlOpener::escapeForLog(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '\\') {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 0xf];
        } else {
            out += c;
        }
    }
    return out;
}

bool UrlOpener::isPackageId(std::string_view id) {
    if (id.empty() || !std::isalpha(static_cast<unsigned char>(id.front()))) return false;
    for (unsigned char c : id)
        if (!std::isalnum(c) && c != '.' && c != '_') return false;
    return true;
}

std::optional<std::string> UrlOpener::webAddress(std::string_view link) {
    static constexpr std::string_view kDetails = "market://details?id=";
    static constexpr std::string_view kSearch = "market://search?q=pub:";
    if (link.starts_with(kDetails)) {
        std::string_view id = link.substr(kDetails.size());
        if (!isPackageId(id)) {
            spdlog::warn(
                "url opener: '{}' is not a package id (letters, digits, '.', '_'); "
                "store page not opened",
                escapeForLog(id));
            return std::nullopt;
        }
        // The id can be joined as it is, since isPackageId() admits no character with a meaning in
        // a query: "com.example.game&x=1" was turned away above.
        return storeWebBase() + "/apps/details?id=" + std::string(id);
    }
    if (link.starts_with(kSearch)) {
        std::string_view publisher = link.substr(kSearch.size());
        if (publisher.empty()) {
            spdlog::warn("url opener: store search without a publisher name; not opened");
            return std::nullopt;
        }
        return storeWebBase() + "/search?q=pub:" + percentEncode(publisher);
    }
    // Store prefixes are matched exactly, these schemes in either case.
    if (startsWithNoCase(link, "https://") || startsWithNoCase(link, "http://"))
        return std::string(link);
    spdlog::warn("url opener: refusing '{}' (only http, https and store links)",
                 escapeForLog(link));
    return std::nullopt;
}

// The paths added to the base start with a slash, so it should end without one.
void UrlOpener::setStoreWebBase(std::string base) {
    settings().storeBase = std::move(base);
}

const std::string& UrlOpener::storeWebBase() {
    return settings().storeBase;
}

bool UrlOpener::open(const std::string& link) {
    std::optional<std::string> url = webAddress(link);
    if (!url) return false;
    // Checks the rewritten address, so a store base that was set differently has to pass as well.
    if (!isAllowed(*url)) {
        spdlog::warn(
            "url opener: refusing to open '{}' (only http and https addresses with a host "
            "name, made of URI characters)",
            escapeForLog(*url));
        return false;
    }
    const std::vector<std::string> args{settings().program, *url};
    // An installed launcher replaces the whole default, including its test for a desktop session.
    if (settings().launcher) return settings().launcher(args);
    return spawnDetached(args);
}

void UrlOpener::setOpenerProgram(std::string program) {
    settings().program = program.empty() ? "xdg-open" : std::move(program);
}

const std::string& UrlOpener::openerProgram() {
    return settings().program;
}

void UrlOpener::setLauncher(Launcher l) {
    settings().launcher = std::move(l);
}

UrlOpener::Launcher UrlOpener::loggingLauncher() {
    return [](const std::vector<std::string>& args) {
        spdlog::info("url opener: would start {} {}", args.empty() ? "" : args.front(),
                     args.size() > 1 ? args[1] : "");
        // Reports success, so open() returns true although nothing was started.
        return true;
    };
}

// Blocks until the program ends and reports its outcome, where the default launcher reports only
// the start.
UrlOpener::Launcher UrlOpener::waitingLauncher() {
    return [](const std::vector<std::string>& args) {
        pid_t pid = spawnProgram(args);
        if (!pid) return false;
        int status = 0;
        waitpid(pid, &status, 0);
        // The exit code means something only after a normal exit, so that is tested first; a
        // program ended by a signal gives false.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
}

}  // namespace platform
