// The maker's promotions in the game scene, placed by ads/promotions.json: the promotion video
// on the menu page and the slider of the maker's other games with its icon button. The video's
// download check starts with the first game scene; only a run with a configuration server fetches
// promotion files.
#pragma once

#include <nlohmann/json.hpp>

#include "engine/video_decoder.hpp"

namespace engine {
class GameObject;
}

namespace app {

// The clip limits of a "video" section; missing or bad values keep the defaults (logged).
engine::VideoLimits videoLimitsOf(const nlohmann::json& video, const char* source);
// Puts the video handler, its player and its button on the menu page.
void attachPromotionVideo(engine::GameObject* menuPage, const nlohmann::json& promotions);
// Builds the slider panel from its UI tree, wires its arrows, close button and the menu's
// icon button, and shows a cached game's icon.
void attachSlider(engine::GameObject* menuPage, const nlohmann::json& promotions,
                  const nlohmann::json& sliderTree);

}  // namespace app
