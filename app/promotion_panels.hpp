// The maker's promotions in the game scene, placed by ads/promotions.json: the promotion video
// on the menu page. The video's download check starts with the first game scene; only a run
// with a configuration server fetches promotion files.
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

}  // namespace app
