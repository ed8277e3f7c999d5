// A promotion video panel: when shown it asks its player to prepare, keeps the panel hidden
// and looks again every second until the video is ready, then shows and plays it.
#pragma once

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "presentation/video_player.hpp"

class VideoPlayerScript : public engine::Behaviour {
  public:
    engine::RawImage* img = nullptr;  // its parent is the panel that shows or hides
    VideoPlayer* player = nullptr;

    static constexpr float kPollSeconds = 1.0f;

    void OnEnable() override;

  private:
    engine::Routine PlayVideo();
};
