// The command-line entry points that run without a window: the autopilot run and the store dump.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace app {

struct RunOptions {
    int levels = 1;
    std::uint32_t seed = 1;
    std::filesystem::path dataDir;
    std::vector<std::pair<std::string, int>> intPrefs;
    std::vector<std::pair<std::string, std::string>> stringPrefs;
    std::optional<std::filesystem::path> report;
    bool quiet = false;
};

// Plays `levels` levels with the autopilot; returns the report document.
nlohmann::json runAutoplay(const RunOptions& options);
// Every key of the store as a JSON object (integers as numbers, strings as strings).
nlohmann::json storeAsJson();

}  // namespace app
