// Runs a set of tweens on UI elements, on demand (AnimateSet) and whenever it is shown.
#pragma once

#include "engine/engine.hpp"

class RUITweener : public engine::Behaviour {
  public:
    int animateCount = 0;  // AnimateSet calls so far
    float pulse = 0;       // seconds left of the running punch-scale pulse
    engine::Vector3 restScale = engine::Vector3::one();

    void AnimateSet();
    void Awake() override;
    void OnEnable() override;
    void Update() override;
};
