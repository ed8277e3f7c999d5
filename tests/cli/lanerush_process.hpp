// The built lanerush program run from a test, on a data folder of the test's own.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.hpp"

class DataFolder {
  public:
    DataFolder() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("lanerush-cli-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~DataFolder() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

// The program with `args`; the environment runs it without sound or a real display.
inline std::vector<std::string> lanerush(std::vector<std::string> args) {
    args.insert(args.begin(), LANERUSH_BIN);
    return args;
}

inline const std::map<std::string, std::optional<std::string>>& quietEnvironment() {
    static const std::map<std::string, std::optional<std::string>> env = {
        {"SDL_AUDIODRIVER", "dummy"},
        {"SDL_VIDEODRIVER", "offscreen"},
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"LSAN_OPTIONS", "suppressions=" LANERUSH_LSAN_SUPPRESSIONS},
    };
    return env;
}

// Waits until the child's console output holds `line`; false when the child ends first or the
// time is up.
inline bool waitForLine(ChildProcess& child, const std::string& line,
                        std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        child.poll(50);
        if (child.out().find(line) != std::string::npos) return true;
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOHANG | WNOWAIT) ==
                0 &&
            info.si_pid != 0) {
            return false;
        }
    }
    return false;
}
