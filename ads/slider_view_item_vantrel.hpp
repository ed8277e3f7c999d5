// One page of the slider: its button opens the store page of the game on show.
#pragma once

#include "engine/engine.hpp"

class SliderView_Item_vantrel : public engine::Behaviour {
  public:
    engine::Transform* MainView = nullptr;  // the slider's visible window

    // Opens the store page of the slider's current game; nothing when there is none.
    void DownloadNow();
};
