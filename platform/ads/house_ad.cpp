#include "platform/ads/house_ad.hpp"

#include <spdlog/spdlog.h>

#include <fstream>
#include <nlohmann/json.hpp>

namespace platform::ads {

std::vector<HouseAd> HouseAd::load(const std::filesystem::path& file) {
    std::vector<HouseAd> out;
    std::ifstream in(file);
    nlohmann::json doc;
    if (in) doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    const nlohmann::json* list = nullptr;
    if (doc.is_object() && doc.contains("ads") && doc["ads"].is_array()) list = &doc["ads"];
    if (!list) {
        spdlog::warn("house ads: {} is missing or has no \"ads\" list; showing a plain creative",
                     file.string());
        return {HouseAd{}};
    }
    for (const auto& e : *list) {
        if (!e.is_object()) continue;
        HouseAd a;
        a.title = e.value("title", a.title);
        a.line = e.value("line", a.line);
        a.picture = e.value("picture", a.picture);
        const std::string bg = e.value("background", std::string());
        if (bg.size() == 7 && bg[0] == '#') a.background = engine::Color::fromHex(bg.c_str());
        out.push_back(std::move(a));
    }
    if (out.empty()) out.push_back(HouseAd{});
    return out;
}

}  // namespace platform::ads
