/*
 * Builds a whole GameContent from an assets folder in one pass. load reads the road, levels,
 * vehicles and scene first, then the screen UI and the framework's documents, and swaps in
 * built-in values where a game file or list is unusable. The readers differ in what they hand back
 * on failure: readJson gives no value, readUiSettings an empty object and readUiTree null. Numeric
 * fields are read with a default and a range, the default often being the value the struct already
 * holds.
 */
#include "app/game_content.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <tuple>

#include "engine/json_file.hpp"

using nlohmann::json;

namespace {
// The three failures are logged apart but look the same to the caller, which skips its block and
// leaves the fallbacks after it to apply.
std::optional<json> readJson(const std::filesystem::path& file) {
    engine::JsonFile f = engine::readJsonFile(file);
    if (!f.opened) {
        spdlog::error("content: cannot open {}", file.string());
        return std::nullopt;
    }
    if (!f.ok()) {
        spdlog::error("content: {} is not valid JSON ({})", file.string(), f.error);
        return std::nullopt;
    }
    if (!f.doc.is_object()) {
        spdlog::error("content: {} is not a JSON object; using the built-in values", file.string());
        return std::nullopt;
    }
    // f.doc is a member, so a plain return would copy the whole document; the move avoids that.
    return std::move(f.doc);
}

// Vehicle dimensions and camera offsets in units; speed factors relative to the player's full
// speed.
constexpr float kMaxSize = 100;
constexpr float kMaxOffset = 1000;
constexpr float kMaxSpeedFactor = 10;

std::vector<VehicleSpec> vehiclesOf(const engine::JsonFields& doc, const char* key) {
    std::vector<VehicleSpec> out;
    doc.each(key, [&](const engine::JsonFields& v) {
        VehicleSpec s;
        s.name = v.text("name", "");
        s.style = v.text("style", "sedan");
        s.body = v.color("body", engine::Color::white());
        s.cabin = v.color("cabin", engine::Color::black());
        s.size = v.vec3("size", s.size, 0.01f, kMaxSize);
        s.multiplier = v.number("multiplier", 0.4f, 0, kMaxSpeedFactor);
        s.canovertake = v.flag("canovertake", false);
        out.push_back(s);
    });
    return out;
}

// A plain oval, used only when the road file cannot be read.
std::vector<engine::Vector3> fallbackRoad() {
    // The loop makes 81 points, 0 to 80, an odd number as load demands. They lie on a circle of
    // radius 5000 that starts at the origin: i = 20 is a quarter turn and gives about (5000, 0,
    // -5000).
    std::vector<engine::Vector3> pts;
    const int segments = 40;
    const float r = 5000;
    for (int i = 0; i <= segments * 2; ++i) {
        float a = engine::kPi * 2 * static_cast<float>(i) / static_cast<float>(segments * 2);
        pts.push_back({r * std::sin(a), 0, r * std::cos(a) - r});
    }
    // In floats the sine of a full turn is not exactly zero, so the last point is copied from the
    // first to close the loop without a gap.
    pts.back() = pts.front();
    return pts;
}

// A settings document of the UI folder; an empty object (logged) when it is missing or broken.
json readUiSettings(const std::filesystem::path& path) {
    engine::JsonFile f = engine::readJsonFile(path);
    if (!f.opened) {
        spdlog::warn("ui: no {} ; using built-in settings", path.string());
        return json::object();
    }
    // Valid JSON of another kind, such as a list, is refused too, so the caller gets an object in
    // every case.
    if (!f.ok() || !f.doc.is_object()) {
        spdlog::error("ui: {} is not a JSON object; using built-in settings", path.string());
        return json::object();
    }
    return std::move(f.doc);
}

// A UI tree document; null (logged) when it is unreadable.
json readUiTree(const std::filesystem::path& path) {
    engine::JsonFile f = engine::readJsonFile(path);
    if (!f.opened) {
        spdlog::error("ui: cannot open '{}'; no page built", path.string());
        return nullptr;
    }
    // Only the syntax is checked: a tree that parses is handed on whatever its top-level kind,
    // unlike in readUiSettings.
    if (!f.ok()) {
        spdlog::error("ui: '{}' is not valid JSON; no page built", path.string());
        return nullptr;
    }
    return std::move(f.doc);
}

GameContent::UiDocuments readUi(const std::filesystem::path& folder) {
    GameContent::UiDocuments ui;
    // The check keeps an absent canvas quiet: it stays null without the error that readUiTree
    // would log.
    if (std::filesystem::exists(folder / "canvas.json"))
        ui.canvas = readUiTree(folder / "canvas.json");
    std::error_code ec;
    // With ec passed, a missing pages folder gives an empty loop instead of an exception, and so
    // no pages.
    for (const auto& entry : std::filesystem::directory_iterator(folder / "pages", ec)) {
        if (entry.path().extension() != ".json") continue;
        json doc = readUiTree(entry.path());
        if (doc.is_null()) continue;
        const std::string name = entry.path().stem().string();
        ui.pages.emplace(name, engine::ui::Document::read(doc, "ui/pages/" + name + ".json"));
    }
    ui.links = readUiSettings(folder / "links.json");
    ui.animators = readUiSettings(folder / "animators.json");
    ui.tutorial = readUiSettings(folder / "tutorial.json");
    return ui;
}

}  // namespace

std::filesystem::path GameContent::defaultFolder() {
    // The variable wins whenever it is set and not empty; the folder it names is not checked here.
    if (const char* env = std::getenv("LANERUSH_ASSETS"); env && *env) return env;
    // An installed program finds its assets beside its own folder: <prefix>/bin/lanerush and
    // <prefix>/share/lanerush/assets.
    std::error_code ec;
    // On Linux this link points at the running program; where it cannot be read, ec is set and the
    // compiled-in folder is used. For /usr/bin/lanerush, going up two levels and adding the rest
    // gives /usr/share/lanerush/assets.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) {
        const std::filesystem::path installed =
            exe.parent_path().parent_path() / "share" / "lanerush" / "assets";
        if (std::filesystem::is_regular_file(installed / "scene.json", ec))
            return installed.lexically_normal();
    }
    return LANERUSH_ASSET_DIR;
}

GameContent GameContent::load(const std::filesystem::path& folder) {
    spdlog::info("content: assets from {}", folder.string());
    GameContent c;
    if (auto road = readJson(folder / "road" / "track.json")) {
        const engine::JsonFields fields(*road, "road/track.json");
        if (fields.require("points", "a list of [x, y, z]"))
            c.controlPoints = fields.vec3s("points", {}, -1e6f, 1e6f);
    }
    // An unreadable file or a missing list ends up here as well, since the points are then empty.
    // The count must be odd: 80 points are refused, 81 pass.
    if (c.controlPoints.size() < 3 || c.controlPoints.size() % 2 == 0) {
        spdlog::error(
            "content: road needs an odd number of control points, at least 3; got {}; "
            "using a plain oval",
            c.controlPoints.size());
        c.controlPoints = fallbackRoad();
    }

    if (auto levels = readJson(folder / "levels.json")) {
        // Level lengths in path points: whole numbers a road can hold.
        constexpr int kMaxLevelTarget = 1000000;
        const engine::JsonFields fields(*levels, "levels.json");
        if (fields.require("missiontargets", "a list of level lengths"))
            c.missiontargets = fields.integers("missiontargets", {}, 1, kMaxLevelTarget);
    }
    if (c.missiontargets.empty()) c.missiontargets = {330, 352, 374, 396, 418, 440};

    if (auto v = readJson(folder / "vehicles.json")) {
        const engine::JsonFields fields(*v, "vehicles.json");
        c.playerVehicles = vehiclesOf(fields, "player");
        c.traffic = vehiclesOf(fields, "traffic");
        c.track2 = vehiclesOf(fields, "track2");
        const engine::JsonFields p = fields.fields("physics");
        // b refers into c, and each current value is passed as the default, so a key left out
        // keeps what the struct started with.
        auto& b = c.bodyPhysics;
        // A body needs some mass to be thrown by a crash's push; drag is per second.
        b.playerMass = p.number("player_mass", b.playerMass, 0.001f, 1e6f);
        b.trafficMass = p.number("traffic_mass", b.trafficMass, 0.001f, 1e6f);
        b.drag = p.number("drag", b.drag, 0, 100);
        b.angularDrag = p.number("angular_drag", b.angularDrag, 0, 100);
    }
    if (c.playerVehicles.empty())
        c.playerVehicles.push_back(
            {"Rookie", "hatch", engine::Color::red(), engine::Color::black()});
    // This runs whether or not the file was read, so an empty list in a good file is filled too.
    // Fields not given take VehicleSpec's defaults, such as a multiplier of 0.4. track2 gets no
    // such filling and may stay empty.
    if (c.traffic.empty()) {
        for (int i = 0; i < 12; ++i)
            c.traffic.push_back({"", "sedan", engine::Color::white(), engine::Color::black()});
    }
    // Every listed vehicle is a body on the road, simulated and drawn every frame.
    for (auto [list, name, limit] : {std::tuple{&c.traffic, "traffic", GameContent::kMaxTraffic},
                                     std::tuple{&c.track2, "track2", GameContent::kMaxTrack2}}) {
        // The tuples hold pointers, so the resize below cuts the real lists in c. With 130 traffic
        // vehicles, the limit of 128 drops the last 2.
        if (list->size() <= limit) continue;
        spdlog::error(
            "content: vehicles.json lists {} {} vehicles, more than the {} a road holds; the "
            "last {} are dropped",
            list->size(), name, limit, list->size() - limit);
        list->resize(limit);
    }

    if (auto s = readJson(folder / "scene.json")) {
        const engine::JsonFields j(*s, "scene.json");
        const engine::JsonFields camera = j.fields("camera");
        c.view1 = camera.vec3("view1", c.view1, -kMaxOffset, kMaxOffset);
        c.view2 = camera.vec3("view2", c.view2, -kMaxOffset, kMaxOffset);
        c.fieldOfView = camera.number("field_of_view", c.fieldOfView, 1, 179);
        c.startMultiplier =
            j.fields("player").number("vertmultiplier", c.startMultiplier, 0, kMaxSpeedFactor);
        j.each("themes", [&](const engine::JsonFields& t) {
            c.themes.push_back({t.text("name", ""), t.text("piece", "roadside:trees"),
                                t.color("fog", engine::Color::white()),
                                t.color("background", engine::Color::white())});
        });
        const engine::JsonFields crash = j.fields("crash");
        // Shared by sparks and debris: b arrives holding that burst's own built-in values, so a
        // missing key falls back to different numbers for each.
        const auto burstOf = [&](const char* key, GameContent::Burst& b) {
            const engine::JsonFields e = crash.fields(key);
            b.count = e.integer("count", b.count, 0, 500);
            b.speed = e.number("speed", b.speed, 0, 1000);
            b.upward = e.number("upward", b.upward, -1000, 1000);
            b.lifetime = e.number("lifetime", b.lifetime, 0, 60);
            b.size = e.number("size", b.size, 0, kMaxSize);
            b.gravity = e.number("gravity", b.gravity, -1000, 1000);
            b.color = e.color("color", b.color);
            b.model = e.text("model", b.model);
        };
        burstOf("sparks", c.sparks);
        burstOf("debris", c.debris);
        const engine::JsonFields flash = crash.fields("flash");
        c.crashFlashAlpha = flash.number("alpha", c.crashFlashAlpha, 0, 1);
        c.crashFlashSeconds = flash.number("seconds", c.crashFlashSeconds, 0.05f, 60);
        const engine::JsonFields coins = j.fields("coins");
        c.coinSize = coins.number("size", c.coinSize, 0.01f, kMaxSize);
        c.coinColor = coins.color("color", c.coinColor);
    }
    // Guarantees at least two themes: with one in the file a single "plain" is added, with none
    // two equal ones.
    while (c.themes.size() < 2)
        c.themes.push_back(
            {"plain", "roadside:trees", {0.75f, 0.85f, 0.95f, 1}, {0.55f, 0.75f, 0.95f, 1}});
    // This replaces c.ui as a whole, so it has to run before the lines below that fill promotions,
    // slider, loadingScene and privacyPolicy; placed later it would wipe them.
    c.ui = readUi(folder / "ui");
    c.ui.promotions = readUiSettings(folder / "ads" / "promotions.json");
    c.ui.slider = readUiTree(folder / "ads" / "slider.json");
    c.ui.loadingScene = readUiTree(folder / "ads" / "loading_scene.json");
    {
        std::ifstream in(folder / "privacy_policy.txt", std::ios::binary);
        if (in) {
            c.ui.privacyPolicy.assign(std::istreambuf_iterator<char>(in), {});
        } else {
            spdlog::warn("content: no privacy_policy.txt; the privacy page stays empty");
        }
    }
    c.framework.folder = folder / "framework";
    // Read before the toast and loading pages because it may name their files.
    c.framework.scene = readUiSettings(c.framework.folder / "base_scene.json");
    const engine::JsonFields scene(c.framework.scene, "framework/base_scene.json");
    // A path named in the scene document is taken from the assets folder, not from framework/;
    // without the key the fallback path is used.
    auto page = [&](const char* key, const char* fallback) {
        return readUiTree(folder / scene.text(key, fallback));
    };
    c.framework.toast = page("toast", "ui/toast.json");
    c.framework.loading = page("loading", "ui/loading.json");
    c.framework.gpgsIds = readUiSettings(c.framework.folder / "gpgs_ids.json");
    c.framework.socialConsent = readUiTree(folder / "ui/social/consent.json");
    c.framework.gamesPage = readUiTree(folder / "ui/social/games_page.json");
    return c;
}
