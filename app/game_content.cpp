#include "app/game_content.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <tuple>

#include "engine/json_file.hpp"

using nlohmann::json;

namespace {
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
    return std::move(f.doc);
}

engine::Color colorOf(const json& j, const char* key, engine::Color fallback) {
    if (!j.contains(key) || !j[key].is_string()) return fallback;
    return engine::Color::fromHex(j[key].get<std::string>().c_str());
}

engine::Vector3 vec3Of(const json& j, engine::Vector3 fallback) {
    if (!j.is_array() || j.size() != 3) return fallback;
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

std::vector<VehicleSpec> vehiclesOf(const json& list) {
    std::vector<VehicleSpec> out;
    if (!list.is_array()) return out;
    for (const auto& v : list) {
        VehicleSpec s;
        s.name = v.value("name", "");
        s.style = v.value("style", "sedan");
        s.body = colorOf(v, "body", engine::Color::white());
        s.cabin = colorOf(v, "cabin", engine::Color::black());
        if (v.contains("size")) s.size = vec3Of(v["size"], s.size);
        s.multiplier = v.value("multiplier", 0.4f);
        s.canovertake = v.value("canovertake", false);
        out.push_back(s);
    }
    return out;
}

// A plain oval, used only when the road file cannot be read.
std::vector<engine::Vector3> fallbackRoad() {
    std::vector<engine::Vector3> pts;
    const int segments = 40;
    const float r = 5000;
    for (int i = 0; i <= segments * 2; ++i) {
        float a = engine::kPi * 2 * static_cast<float>(i) / static_cast<float>(segments * 2);
        pts.push_back({r * std::sin(a), 0, r * std::cos(a) - r});
    }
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
    if (!f.ok()) {
        spdlog::error("ui: '{}' is not valid JSON; no page built", path.string());
        return nullptr;
    }
    return std::move(f.doc);
}

GameContent::UiDocuments readUi(const std::filesystem::path& folder) {
    GameContent::UiDocuments ui;
    if (std::filesystem::exists(folder / "canvas.json"))
        ui.canvas = readUiTree(folder / "canvas.json");
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "pages", ec)) {
        if (entry.path().extension() != ".json") continue;
        json doc = readUiTree(entry.path());
        if (!doc.is_null()) ui.pages.emplace(entry.path().stem().string(), std::move(doc));
    }
    ui.links = readUiSettings(folder / "links.json");
    ui.animators = readUiSettings(folder / "animators.json");
    ui.tutorial = readUiSettings(folder / "tutorial.json");
    return ui;
}

}  // namespace

std::filesystem::path GameContent::defaultFolder() {
    if (const char* env = std::getenv("LANERUSH_ASSETS"); env && *env) return env;
    // An installed program finds its assets beside its own folder: <prefix>/bin/lanerush and
    // <prefix>/share/lanerush/assets.
    std::error_code ec;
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
    try {
        if (auto road = readJson(folder / "road" / "track.json");
            road && road->contains("points")) {
            for (const auto& p : (*road)["points"]) c.controlPoints.push_back(vec3Of(p, {}));
        }
    } catch (const std::exception& e) {
        spdlog::error("content: road points unreadable ({})", e.what());
        c.controlPoints.clear();
    }
    if (c.controlPoints.size() < 3 || c.controlPoints.size() % 2 == 0) {
        spdlog::error(
            "content: road needs an odd number of control points, at least 3; got {}; "
            "using a plain oval",
            c.controlPoints.size());
        c.controlPoints = fallbackRoad();
    }

    if (auto levels = readJson(folder / "levels.json")) {
        try {
            // Level lengths in path points: whole numbers a road can hold. A float of any size
            // or a negative length would not convert to a length safely.
            constexpr int kMaxLevelTarget = 1000000;
            std::vector<int> targets;
            for (const auto& t : (*levels).at("missiontargets")) {
                if (!t.is_number_integer() || t.get<std::int64_t>() < 1 ||
                    t.get<std::int64_t>() > kMaxLevelTarget) {
                    throw std::runtime_error("missiontargets holds " + t.dump() +
                                             ", not a whole number from 1 to " +
                                             std::to_string(kMaxLevelTarget));
                }
                targets.push_back(t.get<int>());
            }
            c.missiontargets = std::move(targets);
        } catch (const std::exception& e) {
            spdlog::error("content: levels.json has no usable missiontargets ({})", e.what());
        }
    }
    if (c.missiontargets.empty()) c.missiontargets = {330, 352, 374, 396, 418, 440};

    if (auto v = readJson(folder / "vehicles.json")) {
        try {
            c.playerVehicles = vehiclesOf((*v)["player"]);
            c.traffic = vehiclesOf((*v)["traffic"]);
            c.track2 = vehiclesOf((*v)["track2"]);
            if (auto p = v->find("physics"); p != v->end() && p->is_object()) {
                auto& b = c.bodyPhysics;
                b.playerMass = p->value("player_mass", b.playerMass);
                b.trafficMass = p->value("traffic_mass", b.trafficMass);
                b.drag = p->value("drag", b.drag);
                b.angularDrag = p->value("angular_drag", b.angularDrag);
                if (!(b.playerMass > 0) || !(b.trafficMass > 0)) {
                    spdlog::error(
                        "content: vehicles.json has body masses {} and {}; using 0.3 and 6",
                        b.playerMass, b.trafficMass);
                    b.playerMass = 0.3f;
                    b.trafficMass = 6.0f;
                }
            }
        } catch (const std::exception& e) {
            spdlog::error("content: vehicles.json unreadable ({})", e.what());
        }
    }
    if (c.playerVehicles.empty())
        c.playerVehicles.push_back(
            {"Rookie", "hatch", engine::Color::red(), engine::Color::black()});
    if (c.traffic.empty()) {
        for (int i = 0; i < 12; ++i)
            c.traffic.push_back({"", "sedan", engine::Color::white(), engine::Color::black()});
    }
    // Every listed vehicle is a body on the road, simulated and drawn every frame.
    for (auto [list, name, limit] : {std::tuple{&c.traffic, "traffic", GameContent::kMaxTraffic},
                                     std::tuple{&c.track2, "track2", GameContent::kMaxTrack2}}) {
        if (list->size() <= limit) continue;
        spdlog::error(
            "content: vehicles.json lists {} {} vehicles, more than the {} a road holds; the "
            "last {} are dropped",
            list->size(), name, limit, list->size() - limit);
        list->resize(limit);
    }

    if (auto s = readJson(folder / "scene.json")) {
        try {
            const json& j = *s;
            if (j.contains("camera")) {
                c.view1 = vec3Of(j["camera"].value("view1", json::array()), c.view1);
                c.view2 = vec3Of(j["camera"].value("view2", json::array()), c.view2);
                c.fieldOfView = j["camera"].value("field_of_view", c.fieldOfView);
            }
            if (j.contains("player"))
                c.startMultiplier = j["player"].value("vertmultiplier", c.startMultiplier);
            for (const auto& t : j.value("themes", json::array())) {
                c.themes.push_back({t.value("name", ""), t.value("piece", "roadside:trees"),
                                    colorOf(t, "fog", engine::Color::white()),
                                    colorOf(t, "background", engine::Color::white())});
            }
            if (auto crash = j.find("crash"); crash != j.end() && crash->is_object()) {
                const auto burstOf = [&](const char* key, GameContent::Burst& b) {
                    auto e = crash->find(key);
                    if (e == crash->end() || !e->is_object()) return;
                    b.count = std::clamp(e->value("count", b.count), 0, 500);
                    b.speed = e->value("speed", b.speed);
                    b.upward = e->value("upward", b.upward);
                    b.lifetime = e->value("lifetime", b.lifetime);
                    b.size = e->value("size", b.size);
                    b.gravity = e->value("gravity", b.gravity);
                    b.color = colorOf(*e, "color", b.color);
                    b.model = e->value("model", b.model);
                };
                burstOf("sparks", c.sparks);
                burstOf("debris", c.debris);
                if (auto f = crash->find("flash"); f != crash->end() && f->is_object()) {
                    c.crashFlashAlpha =
                        std::clamp(f->value("alpha", c.crashFlashAlpha), 0.0f, 1.0f);
                    c.crashFlashSeconds = std::max(0.05f, f->value("seconds", c.crashFlashSeconds));
                }
            }
            if (j.contains("coins")) {
                c.coinSize = j["coins"].value("size", c.coinSize);
                c.coinColor = colorOf(j["coins"], "color", c.coinColor);
            }
        } catch (const std::exception& e) {
            spdlog::error("content: scene.json unreadable ({})", e.what());
        }
    }
    while (c.themes.size() < 2)
        c.themes.push_back(
            {"plain", "roadside:trees", {0.75f, 0.85f, 0.95f, 1}, {0.55f, 0.75f, 0.95f, 1}});
    c.ui = readUi(folder / "ui");
    {
        std::ifstream in(folder / "privacy_policy.txt", std::ios::binary);
        if (in) {
            c.ui.privacyPolicy.assign(std::istreambuf_iterator<char>(in), {});
        } else {
            spdlog::warn("content: no privacy_policy.txt; the privacy page stays empty");
        }
    }
    c.framework.folder = folder / "framework";
    c.framework.scene = readUiSettings(c.framework.folder / "base_scene.json");
    auto page = [&](const char* key, const char* fallback) {
        auto it = c.framework.scene.find(key);
        return readUiTree(folder / (it != c.framework.scene.end() && it->is_string()
                                        ? it->get<std::string>()
                                        : std::string(fallback)));
    };
    c.framework.toast = page("toast", "ui/toast.json");
    c.framework.loading = page("loading", "ui/loading.json");
    c.framework.gpgsIds = readUiSettings(c.framework.folder / "gpgs_ids.json");
    c.framework.socialConsent = readUiTree(folder / "ui/social/consent.json");
    c.framework.gamesPage = readUiTree(folder / "ui/social/games_page.json");
    c.framework.friends = readUiTree(folder / "ui/social/friends.json");
    return c;
}
