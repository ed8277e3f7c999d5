// The creatives the stand-in network serves: house ads of this game, described in
// assets/ads/house_ads.json (a title, a picture drawn from one of the game's own vehicles, a
// background colour and a line of text).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/math.hpp"

namespace platform::ads {

struct HouseAd {
    std::string title = "LANE RUSH";
    std::string line = "Race the highway";
    std::string picture;  // a UI texture name, e.g. a vehicle thumbnail
    engine::Color background{0.1f, 0.12f, 0.18f, 1};

    // Reads the creatives; a missing or malformed file gives one plain creative, logged.
    static std::vector<HouseAd> load(const std::filesystem::path& file);
};

}  // namespace platform::ads
