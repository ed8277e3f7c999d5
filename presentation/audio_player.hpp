// Plays one clip once, a set time after its object is shown (a page's sting, a pop-up's chime).
#pragma once

#include "engine/components.hpp"
#include "engine/engine.hpp"

class AudioPlayer : public engine::Behaviour {
  public:
    engine::AudioClip playclip;
    // Where the clip plays; without one the object's own audio source is used.
    engine::AudioSource* asource = nullptr;
    float delay = 0;  // scaled seconds after the object is shown

    void OnEnable() override;
    void OnDisable() override;

  private:
    engine::Routine PlayLater();
    void Play();
    engine::RoutineHandle pending_;
};
