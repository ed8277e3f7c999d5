#include "screens/page_settings.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/json_file.hpp"

namespace {

using nlohmann::json;

constexpr size_t kVehicles = 12;  // vehicles in the garage, priced by carprices

std::optional<json> readJson(const std::filesystem::path& file) {
    engine::JsonFile f = engine::readJsonFile(file);
    if (!f.opened) {
        spdlog::warn("page settings: {} is missing; using the built-in values", file.string());
        return std::nullopt;
    }
    if (!f.ok() || !f.doc.is_object()) {
        spdlog::error("page settings: {} is not a JSON object ({}); using the built-in values",
                      file.string(), f.ok() ? "not an object" : f.error);
        return std::nullopt;
    }
    return std::move(f.doc);
}

// Reads doc[key] into `out` when it has the right type; logs and keeps `out` otherwise.
template <class T>
void read(const json& doc, const char* key, T& out, const std::string& file) {
    if (!doc.contains(key)) return;
    try {
        out = doc.at(key).get<T>();
    } catch (const std::exception& e) {
        spdlog::error("page settings: {} '{}' has the wrong type ({}); keeping the built-in value",
                      file, key, e.what());
    }
}

// A price, reward or count: a whole number of 0 or more.
void readCount(const json& doc, const char* key, int& out, const std::string& file) {
    int v = out;
    read(doc, key, v, file);
    if (v < 0) {
        spdlog::error("page settings: {} '{}' is {}, below 0; keeping the built-in value {}", file,
                      key, v, out);
        return;
    }
    out = v;
}

// {"3": 5, ...} into a map of targets.
void readTargets(const json& doc, const char* key, std::map<int, int>& out,
                 const std::string& file) {
    if (!doc.contains(key)) return;
    const json& m = doc.at(key);
    std::map<int, int> next;
    try {
        if (!m.is_object()) throw std::runtime_error("not an object");
        for (const auto& [from, to] : m.items()) next[std::stoi(from)] = to.get<int>();
    } catch (const std::exception& e) {
        spdlog::error(
            "page settings: {} '{}' is not a map of targets ({}); keeping the built-in "
            "one",
            file, key, e.what());
        return;
    }
    out = std::move(next);
}

void readOffer(const json& doc, const char* key, VehicleOffer& out, const std::string& file) {
    if (!doc.contains(key)) return;
    const json& o = doc.at(key);
    if (!o.is_object()) {
        spdlog::error("page settings: {} '{}' is not an object; keeping the built-in offer", file,
                      key);
        return;
    }
    VehicleOffer v = out;
    readCount(o, "price", v.price, file);
    read(o, "tested_vehicle", v.testedVehicle, file);
    read(o, "unlocked_vehicle", v.unlockedVehicle, file);
    out = v;
}

// Logs keys a settings file has but nothing reads (a typo would otherwise go unnoticed).
void warnUnknown(const json& doc, std::initializer_list<const char*> known,
                 const std::string& file) {
    for (const auto& [key, value] : doc.items()) {
        if (key.starts_with("_")) continue;  // comments
        bool found = false;
        for (const char* k : known) found = found || key == k;
        if (!found) spdlog::warn("page settings: {} has an unknown key '{}' (ignored)", file, key);
    }
}

}  // namespace

PageSettings PageSettings::load(const std::filesystem::path& folder) {
    PageSettings s;
    if (auto g = readJson(folder / "garage.json")) {
        const std::string f = "garage.json";
        warnUnknown(*g,
                    {"carprices", "carousel_ease", "carousel_step", "initial_vehicle_index",
                     "first_offer", "second_offer"},
                    f);
        std::vector<int> prices = s.carprices;
        read(*g, "carprices", prices, f);
        // One price per vehicle, never negative: a short list would leave the last vehicles
        // out of reach, a long one would price vehicles the game does not have.
        const bool negative =
            std::any_of(prices.begin(), prices.end(), [](int p) { return p < 0; });
        if (prices.size() != kVehicles || negative) {
            spdlog::error(
                "page settings: garage.json 'carprices' needs {} prices of 0 or more (has {}{}); "
                "keeping the built-in prices",
                kVehicles, prices.size(), negative ? ", some negative" : "");
        } else {
            s.carprices = prices;
        }
        read(*g, "carousel_ease", s.carouselEase, f);
        read(*g, "carousel_step", s.carouselStep, f);
        read(*g, "initial_vehicle_index", s.initialCarSelIndex, f);
        readOffer(*g, "first_offer", s.firstOffer, f);
        readOffer(*g, "second_offer", s.secondOffer, f);
    }
    if (auto r = readJson(folder / "ranks.json")) {
        warnUnknown(*r, {"titles"}, "ranks.json");
        if (r->contains("titles") && (*r)["titles"].is_array() && !(*r)["titles"].empty()) {
            std::vector<RankTitle> titles;
            for (const auto& t : (*r)["titles"]) {
                if (!t.is_object() || !t.contains("title") || !t["title"].is_string()) {
                    spdlog::error(
                        "page settings: ranks.json has a title without a 'title' text; "
                        "keeping the built-in titles");
                    titles.clear();
                    break;
                }
                RankTitle rt;
                rt.title = t["title"].get<std::string>();
                read(t, "rank_up_text", rt.rankUpText, "ranks.json");
                read(t, "badge", rt.badge, "ranks.json");
                titles.push_back(std::move(rt));
            }
            if (!titles.empty()) s.titles = std::move(titles);
        } else if (r->contains("titles")) {
            spdlog::error(
                "page settings: ranks.json 'titles' is not a list of titles; keeping "
                "the built-in titles");
        }
    }
    if (auto w = readJson(folder / "rewards.json")) {
        const std::string f = "rewards.json";
        warnUnknown(*w,
                    {"mission_reward", "vehicle_target_next", "vehicle_target_first",
                     "overtake_target_next", "overtake_random_from", "overtake_random_min",
                     "overtake_random_max", "level_target_next", "video_coins", "chest_prize_step",
                     "chest_prize_steps", "video_keys"},
                    f);
        readCount(*w, "mission_reward", s.missionReward, f);
        readTargets(*w, "vehicle_target_next", s.vehicleTargetNext, f);
        readCount(*w, "vehicle_target_first", s.vehicleTargetFirst, f);
        readTargets(*w, "overtake_target_next", s.overtakeTargetNext, f);
        readCount(*w, "overtake_random_from", s.overtakeRandomFrom, f);
        readCount(*w, "overtake_random_min", s.overtakeRandomMin, f);
        readCount(*w, "overtake_random_max", s.overtakeRandomMax, f);
        readTargets(*w, "level_target_next", s.levelTargetNext, f);
        readCount(*w, "video_coins", s.videoCoins, f);
        readCount(*w, "chest_prize_step", s.chestPrizeStep, f);
        read(*w, "chest_prize_steps", s.chestPrizeSteps, f);
        readCount(*w, "video_keys", s.videoKeys, f);
        if (s.overtakeRandomMax < s.overtakeRandomMin) {
            spdlog::error(
                "page settings: rewards.json overtake_random_max {} is below its min "
                "{}; using {} to {}",
                s.overtakeRandomMax, s.overtakeRandomMin, 15, 29);
            s.overtakeRandomMin = 15;
            s.overtakeRandomMax = 29;
        }
        if (s.chestPrizeSteps < 1) {
            spdlog::error("page settings: rewards.json chest_prize_steps {} is below 1; using 4",
                          s.chestPrizeSteps);
            s.chestPrizeSteps = 4;
        }
    }
    return s;
}

const PageSettings& PageSettings::shipped() {
    static const PageSettings settings = [] {
        const char* env = std::getenv("LANERUSH_ASSETS");
        std::filesystem::path folder = env && *env ? env : LANERUSH_ASSET_DIR;
        return load(folder);
    }();
    return settings;
}
