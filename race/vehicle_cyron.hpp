// Makes a part of a model blink by switching its scale between zero and its own scale every
// 0.35 s.
#pragma once

#include "engine/engine.hpp"

class VehicleCyron : public engine::Behaviour {
  public:
    float timer = 0;  // seconds since the last toggle
    engine::Vector3 initscale;
    bool isact = true;
    bool revoffset = false;  // scene setting: start hidden, blinking in the opposite phase

    static constexpr float kToggleSeconds = 0.35f;

    void Start() override;
    void Update() override;
};
