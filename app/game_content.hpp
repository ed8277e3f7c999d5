// Scene content read from assets/: road control points, level lengths, vehicles, camera and
// roadside themes, and the screen UI's documents. Loaded once at start; a missing or malformed file
// is logged and replaced by built-in fallbacks so the game still starts.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/math.hpp"
#include "engine/ui_document.hpp"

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
    // The most traffic and second-track vehicles a road holds; longer lists are cut at load.
    static constexpr std::size_t kMaxTraffic = 128;
    static constexpr std::size_t kMaxTrack2 = 32;
    // The vehicle bodies' rigid bodies. While racing they are kinematic; in a crash they are
    // thrown by a fixed push and spin, so the masses decide how far they fly.
    struct BodyPhysics {
        float playerMass = 0.3f, trafficMass = 6.0f;
        float drag = 0.3f, angularDrag = 0.3f;
    } bodyPhysics;
    engine::Vector3 view1{0, 4.6f, -10.5f}, view2{0, 6.5f, -14};
    float fieldOfView = 60;
    float startMultiplier = 0.25f;
    std::vector<ThemeSpec> themes;
    // A crash's burst from the contact point: sparks and debris, each a particle burst.
    struct Burst {
        int count = 30;
        float speed = 8, upward = 0.6f, lifetime = 0.6f, size = 0.2f, gravity = 9.81f;
        engine::Color color = engine::Color::white();
        std::string model = "particle";
    };
    Burst sparks{40, 11, 0.5f, 0.45f, 0.14f, 4, {1, 0.92f, 0.55f, 1}, "particle"};
    Burst debris{18, 6, 1.0f, 1.2f, 0.32f, 12, {0.18f, 0.18f, 0.2f, 1}, "particle"};
    float crashFlashAlpha = 0.85f, crashFlashSeconds = 0.35f;
    float coinSize = 1.2f;
    engine::Color coinColor{1, 0.82f, 0.25f, 1};

    // The screen UI's documents under ui/, parsed once and built at every scene load. A page
    // file that is missing or broken has no entry; a broken canvas is null; a missing or
    // broken settings document is an empty object.
    struct UiDocuments {
        nlohmann::json canvas;
        // By file name without ".json"; read (checked and logged) once, at load.
        std::map<std::string, engine::ui::Document> pages;
        nlohmann::json links = nlohmann::json::object();
        nlohmann::json animators = nlohmann::json::object();
        nlohmann::json tutorial = nlohmann::json::object();
        // The menu's promotion panels (ads/promotions.json beside ui/).
        nlohmann::json promotions = nlohmann::json::object();
        // The slider panel's UI tree (ads/slider.json); null when unreadable.
        nlohmann::json slider;
        // The loading scene's progress bar and menu-ad panel (ads/loading_scene.json); null
        // when unreadable.
        nlohmann::json loadingScene;
        std::string privacyPolicy;  // privacy_policy.txt beside ui/: the in-game policy page
    };
    UiDocuments ui;

    // The base scene's documents under framework/ and its toast and loading pages; `folder`
    // also holds the packaged configuration copy.
    struct FrameworkDocuments {
        std::filesystem::path folder;
        nlohmann::json scene = nlohmann::json::object();
        nlohmann::json toast;                               // null when unreadable
        nlohmann::json loading;                             // null when unreadable
        nlohmann::json gpgsIds = nlohmann::json::object();  // the game-services identifiers
        // The social pages (null when unreadable): the consent panel and the game-services
        // page. The friends page is a service document (ServiceDocuments::friends).
        nlohmann::json socialConsent, gamesPage;
    };
    FrameworkDocuments framework;

    // Reads every file under `folder`; each problem is logged and falls back.
    static GameContent load(const std::filesystem::path& folder);
    static std::filesystem::path defaultFolder();
};
