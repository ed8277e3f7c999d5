// Scene content read from assets/: road control points, level lengths, vehicles, camera and
// roadside themes. Loaded once at start; a missing or malformed file is logged and replaced by
// built-in fallbacks so the game still starts.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/math.hpp"

struct VehicleSpec {
    std::string name;
    std::string style;
    engine::Color body, cabin;
    engine::Vector3 size{2, 1.5f, 4.5f};  // width, height, length
    float multiplier = 0.4f;
    bool canovertake = false;
};

struct ThemeSpec {
    std::string name;
    std::string piece;
    engine::Color fog, background;
};

struct GameContent {
    std::vector<engine::Vector3> controlPoints;
    std::vector<int> missiontargets;
    std::vector<VehicleSpec> playerVehicles, traffic, track2;
    float density = 90;
    engine::Vector3 view1{0, 4.6f, -10.5f}, view2{0, 6.5f, -14};
    float fieldOfView = 60;
    float startMultiplier = 0.25f;
    std::vector<ThemeSpec> themes;
    float coinSize = 1.2f;
    engine::Color coinColor{1, 0.82f, 0.25f, 1};

    // Reads every file under `folder`; each problem is logged and falls back.
    static GameContent load(const std::filesystem::path& folder);
    static std::filesystem::path defaultFolder();
};
