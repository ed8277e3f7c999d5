#include "presentation/r_ui_tweener.hpp"

#include <cmath>

namespace {
constexpr float kPulseSeconds = 0.4f;
}

void RUITweener::Awake() {
    restScale = transform().localScale;
}

void RUITweener::OnEnable() {
    AnimateSet();
}

void RUITweener::AnimateSet() {
    ++animateCount;
    pulse = kPulseSeconds;
}

void RUITweener::Update() {
    if (pulse <= 0) return;
    pulse = std::max(0.0f, pulse - engine::Time::deltaTime());
    // A punch: a damped swing of the scale around its rest value.
    float t = 1.0f - pulse / kPulseSeconds;
    float s = 1.0f + 0.3f * std::sin(t * engine::kPi * 3) * (1.0f - t);
    transform().localScale = restScale * s;
}
