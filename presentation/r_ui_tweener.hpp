// A configurable list of tweens on screen elements, run together on demand (AnimateSet) and
// whenever the object is shown. The fuel icon pulses with it at every overtake.
#pragma once

#include <vector>

#include "engine/engine.hpp"
#include "engine/tween.hpp"

// One tween of an RUITweener.
struct Targets {
    enum class Animtype { scaleto = 0, moveto = 1, rotateto = 2, punchscale = 3 };
    engine::GameObject* twobject = nullptr;
    Animtype animtype = Animtype::scaleto;
    engine::Vector3 targetvalue;
    float delay = 0;
    float time = 1;
    engine::EaseType easetype = engine::EaseType::linear;
    engine::LoopType looptype = engine::LoopType::none;
    bool islocal = false;
};

class RUITweener : public engine::Behaviour {
  public:
    std::vector<Targets> targetset;
    int animateCount = 0;  // AnimateSet calls so far

    // Runs every tween of targetset.
    void AnimateSet();

    void Awake() override;
    void OnEnable() override;

  private:
    // A punch starts from the element's rest scale, so punches in quick succession never
    // leave it grown.
    std::vector<engine::Vector3> restScale_;
    std::vector<engine::TweenId> running_;
};
