// A light sweep over a button: after a random wait the element slides from its start to its
// end position, jumps back and waits again, for as long as it is shown.
#pragma once

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "engine/tween.hpp"

class MoveMe_EffectUI : public engine::Behaviour {
  public:
    MoveMe_EffectUI();

    float StartPosX = 0, EndPosX = 0, StartPosY = 0, EndPosY = 0;
    float time = 1;          // seconds of one sweep
    int randomWaitTime = 2;  // the wait is 1 to randomWaitTime - 1 whole seconds
    int delayTime = 0;       // the wait before the running sweep
    engine::AudioSource* audioSource = nullptr;

    void startAnim();
    void tweenComplete();
    void PlayLightSweepSound();

    void OnEnable() override;

  private:
    engine::TweenId sweep_ = 0;
};
