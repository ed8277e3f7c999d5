/*
 * Reads the garage, rank and reward settings from three JSON files over built-in defaults. load()
 * starts from a default PageSettings and passes each current value as the fallback for its own
 * key, so a missing file or a refused value leaves the default in place and loading always yields
 * a full set. shipped() runs load() once on the game's asset folder and shares the result.
 */
#include "screens/page_settings.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/json_file.hpp"

namespace {

using nlohmann::json;

// Bounds the vehicle numbers in offers, 1 to 12, and the starting index, which counts from zero, 0
// to 11. The price list must have exactly this length.
constexpr int kVehicles = 12;  // vehicles in the garage, priced by carprices

// An empty result makes load() skip the whole file. A missing file is only a warning, while one
// that is present but unusable is an error.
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

// The settings are plain ints, so larger numbers are refused before they are narrowed.
constexpr int kMaxCount = std::numeric_limits<int>::max();

// {"3": 5, ...} into a map of targets: each key and value a whole number of 1 or more.
std::map<int, int> targetsOf(const engine::JsonFields& doc, const char* key,
                             const std::map<int, int>& fallback) {
    const nlohmann::json* m = doc.find(key);
    // A missing key is no mistake, so it returns the fallback without logging.
    if (!m) return fallback;
    std::map<int, int> next;
    bool ok = m->is_object();
    // Stops at the first bad entry, and the whole map is then refused: a mix of file and built-in
    // targets is never returned. An empty object passes and gives an empty map.
    for (auto it = ok ? m->begin() : m->end(); ok && it != m->end(); ++it) {
        int from = 0;
        const std::string& name = it.key();
        const auto r = std::from_chars(name.data(), name.data() + name.size(), from);
        // JSON keys are texts, so the whole name has to be digits: "3x" parses as 3 but stops at
        // the x and is refused, as is "0".
        const bool whole = r.ec == std::errc() && r.ptr == name.data() + name.size() && from >= 1;
        // Compared as 64-bit first, so 2147483648 is refused instead of wrapping to a negative
        // int.
        const bool to = it->is_number_integer() && it->get<std::int64_t>() >= 1 &&
                        it->get<std::int64_t>() <= kMaxCount;
        ok = whole && to;
        if (ok) next[from] = it->get<int>();
    }
    if (ok) return next;
    doc.refuse(key, "a map of targets, {\"target\": next target}, whole numbers of 1 or more");
    return fallback;
}

// Each field falls back on its own, so an offer that gives just a price keeps the built-in
// vehicles.
VehicleOffer offerOf(const engine::JsonFields& doc, const char* key, const VehicleOffer& out) {
    const engine::JsonFields o = doc.fields(key);
    VehicleOffer v = out;
    v.price = o.integer("price", v.price, 0, kMaxCount);
    v.testedVehicle = o.integer("tested_vehicle", v.testedVehicle, 1, kVehicles);
    v.unlockedVehicle = o.integer("unlocked_vehicle", v.unlockedVehicle, 1, kVehicles);
    return v;
}

// Logs keys a settings file has but nothing reads (a typo would otherwise go unnoticed).
void warnUnknown(const json& doc, std::initializer_list<const char*> known,
                 const std::string& file) {
    // Looks at the top level only; names inside an offer or a rank title are not compared.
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
        const engine::JsonFields fields(*g, f);
        // One price per vehicle, never negative: a short list would leave the last vehicles
        // out of reach, a long one would price vehicles the game does not have.
        std::vector<int> prices = fields.integers("carprices", s.carprices, 0, kMaxCount);
        // Checked apart from the values, because a list of 11 valid prices is still unusable. The
        // built-in list then stays whole.
        if (prices.size() == static_cast<std::size_t>(kVehicles)) {
            s.carprices = std::move(prices);
        } else {
            fields.refuse("carprices", fmt::format("a list of {} prices", kVehicles));
        }
        s.carouselEase = fields.text("carousel_ease", s.carouselEase);
        s.carouselStep = fields.number("carousel_step", s.carouselStep, 0, 1e6f);
        s.initialCarSelIndex =
            fields.integer("initial_vehicle_index", s.initialCarSelIndex, 0, kVehicles - 1);
        s.firstOffer = offerOf(fields, "first_offer", s.firstOffer);
        s.secondOffer = offerOf(fields, "second_offer", s.secondOffer);
    }
    if (auto r = readJson(folder / "ranks.json")) {
        warnUnknown(*r, {"titles"}, "ranks.json");
        const engine::JsonFields fields(*r, "ranks.json");
        // A bad text or badge falls back to the built-in rung at the same place; a rung past
        // the built-in ladder needs its own title, or the built-in ladder stays.
        std::vector<RankTitle> titles;
        bool ok = true;
        fields.each("titles", [&](const engine::JsonFields& t) {
            // titles.size() is the place of the rung being read, as each call adds one. s.titles
            // stays untouched until the loop ends, so it still holds the built-in ladder here.
            const RankTitle builtIn =
                titles.size() < s.titles.size() ? s.titles[titles.size()] : RankTitle{};
            // A missing or wrong title is forgiven when the built-in rung has one to lend.
            // Otherwise the whole list is dropped, though the loop still runs on to report other
            // mistakes.
            if (!t.require("title", "a text") && builtIn.title.empty()) ok = false;
            RankTitle rt;
            rt.title = t.text("title", builtIn.title);
            rt.rankUpText = t.text("rank_up_text", builtIn.rankUpText);
            rt.badge = t.integer("badge", builtIn.badge, 0, 3);
            // Catches a title that is a text but empty, which the check above may let through.
            if (rt.title.empty() && builtIn.title.empty()) ok = false;
            titles.push_back(std::move(rt));
        });
        // The sizes differ when some entries never reached the callback; taking the rest would
        // shift the later ranks down. A list without entries is refused too, and a missing key
        // keeps the built-in ladder without an error.
        const nlohmann::json* list = fields.find("titles");
        if (ok && !titles.empty() && list->size() == titles.size()) {
            s.titles = std::move(titles);
        } else if (fields.find("titles")) {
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
        const engine::JsonFields fields(*w, f);
        s.missionReward = fields.integer("mission_reward", s.missionReward, 0, kMaxCount);
        s.vehicleTargetNext = targetsOf(fields, "vehicle_target_next", s.vehicleTargetNext);
        s.vehicleTargetFirst =
            fields.integer("vehicle_target_first", s.vehicleTargetFirst, 1, kMaxCount);
        s.overtakeTargetNext = targetsOf(fields, "overtake_target_next", s.overtakeTargetNext);
        s.overtakeRandomFrom =
            fields.integer("overtake_random_from", s.overtakeRandomFrom, 0, kMaxCount);
        s.overtakeRandomMin =
            fields.integer("overtake_random_min", s.overtakeRandomMin, 0, kMaxCount);
        s.overtakeRandomMax =
            fields.integer("overtake_random_max", s.overtakeRandomMax, 0, kMaxCount);
        s.levelTargetNext = targetsOf(fields, "level_target_next", s.levelTargetNext);
        s.videoCoins = fields.integer("video_coins", s.videoCoins, 0, kMaxCount);
        s.chestPrizeStep = fields.integer("chest_prize_step", s.chestPrizeStep, 0, kMaxCount);
        s.chestPrizeSteps = fields.integer("chest_prize_steps", s.chestPrizeSteps, 1, 1000);
        s.videoKeys = fields.integer("video_keys", s.videoKeys, 0, kMaxCount);
        // The two limits were checked one by one, so their order is tested once both are known.
        // Both are replaced together: 40 to 30 becomes 15 to 29, since mending one could still
        // leave a reversed range.
        if (s.overtakeRandomMax < s.overtakeRandomMin) {
            spdlog::error(
                "page settings: rewards.json overtake_random_max {} is below its min "
                "{}; using {} to {}",
                s.overtakeRandomMax, s.overtakeRandomMin, 15, 29);
            s.overtakeRandomMin = 15;
            s.overtakeRandomMax = 29;
        }
    }
    return s;
}

const PageSettings& PageSettings::shipped() {
    // Loaded at the first call and kept for the whole run, so later changes to the files or to
    // LANERUSH_ASSETS have no effect. C++ makes this first call safe from several threads at once.
    static const PageSettings settings = [] {
        const char* env = std::getenv("LANERUSH_ASSETS");
        // An empty variable counts as unset and gives the folder fixed at build time.
        std::filesystem::path folder = env && *env ? env : LANERUSH_ASSET_DIR;
        return load(folder);
    }();
    return settings;
}
