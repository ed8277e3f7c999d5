// The command-line entry points that run without a window: the autopilot run and the store dump.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/base_scene.hpp"

class ScriptRunner;

namespace app {

struct RunOptions {
    int levels = 1;
    std::uint32_t seed = 1;
    std::filesystem::path dataDir;
    std::vector<std::pair<std::string, int>> intPrefs;
    std::vector<std::pair<std::string, std::string>> stringPrefs;
    std::optional<std::filesystem::path> report;
    bool quiet = false;
    // Steps to play (see ScriptRunner); with no levels asked for, no autopilot runs.
    std::optional<std::filesystem::path> script;
    // Record the run into this replay file.
    std::optional<std::filesystem::path> record;
    // Play this recorded run (a checked replay document) instead of the autopilot and script;
    // its seed and store values replace the options'.
    std::optional<nlohmann::json> replay;
    StartupSettings startup;  // --config-url, --time-url, --probe-url, --offline, --ads
    // --autopilot-videos: the page pilot watches the doubled reward, the second chance and the
    // keys video when they are offered.
    bool autopilotVideos = false;
};

// The framework's start-up as the report shows it: "online", "config_source", "version_gate",
// "ms_to_game_scene" (game-clock milliseconds until the game scene was asked for) and
// "base_data" (the configuration in effect, encoded as its document). Null before start-up
// reached the game scene or without a hub.
nlohmann::json startupReport();

// Plays `levels` levels with the autopilot (none: 0) and the script when one is given; returns
// the report document, with a "script" block when a script ran.
nlohmann::json runAutoplay(const RunOptions& options);
// Puts the script's runner into the game when the options name a script (a script that cannot
// be read fails at once). Returns it, or null.
ScriptRunner* addScriptRunner(const RunOptions& options);
// Whether the last replay matched its recording; the first differing frame when not (0: it
// matched or no replay ran).
long long lastReplayDifference();
void setReplayDifference(long long frame);
// Every key of the store as a JSON object (integers as numbers, strings as strings).
nlohmann::json storeAsJson();
// A document as indented JSON text. Bytes of stored strings that are not UTF-8 come out as
// U+FFFD; the stored values are left as they are.
std::string dumpJson(const nlohmann::json& document);
// Writes the report to `file`; false, with an error log line, when it could not be written.
bool writeReport(const nlohmann::json& report, const std::filesystem::path& file);

}  // namespace app
