// Plays the promotion video on its panel in the menu (the handler object's parent) when the
// panel is enabled: with a ready video the panel waits invisible (scale 0) until the player has
// its first picture, checking once a second of game time, then shows at scale 1; without a
// ready video, a panel that never played hides itself. A clip the player refuses (damaged, not
// an allowed MP4, over its caps) hides the panel. A tap opens the promoted game's store page.
#pragma once

#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "engine/video_player.hpp"

class GifAdShowingHandler : public engine::Behaviour {
  public:
    static GifAdShowingHandler* Instace;  // spelled so

    engine::RawImage* board = nullptr;  // shows the video
    engine::VideoPlayer* videoPlayer = nullptr;
    engine::Text* GameName = nullptr;
    bool isLoaded = false;  // the video played on this panel

    void showAd();
    void HideAd();
    void onClick();

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;

  private:
    engine::Routine Play();
    engine::GameObject* panel() const;
    bool gaveUp_ = false;  // the player refused the clip; the panel was hidden
};
