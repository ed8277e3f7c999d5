/*
 * Reads the list of house creatives from a JSON file, filling absent fields from the defaults of
 * HouseAd. The result always has at least one entry, so a caller can pick from it without checking
 * for an empty list.
 */
#include "platform/ads/house_ad.hpp"

#include <spdlog/spdlog.h>

#include <nlohmann/json.hpp>

#include "engine/json_file.hpp"

namespace platform::ads {

std::vector<HouseAd> HouseAd::load(const std::filesystem::path& file) {
    std::vector<HouseAd> out;
    const engine::JsonFile f = engine::readJsonFile(file);
    // The order matters: `f` is const, and indexing a const JSON object by an absent key is
    // undefined, so contains() must come first.
    if (!f.ok() || !f.doc.is_object() || !f.doc.contains("ads") || !f.doc["ads"].is_array()) {
        spdlog::warn("house ads: {} is missing or has no \"ads\" list; showing a plain creative",
                     file.string());
        return {HouseAd{}};
    }
    engine::JsonFields(f.doc, "ads/" + file.filename().string())
        .each("ads", [&](const engine::JsonFields& e) {
            HouseAd a;
            a.title = e.text("title", a.title);
            a.line = e.text("line", a.line);
            a.picture = e.text("picture", a.picture);
            a.background = e.color("background", a.background);
            out.push_back(std::move(a));
        });
    // An "ads" list that yields no entry ends up here, with the same plain creative but no
    // warning.
    if (out.empty()) out.push_back(HouseAd{});
    return out;
}

}  // namespace platform::ads
