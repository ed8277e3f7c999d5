// A one-off burst of particles from the object's position when it starts: the sparks and the
// debris of a crash. The directions come from a generator of its own, so the burst never draws
// on the game's random sequence and a race plays the same with or without its effects.
#pragma once

#include <cstdint>

#include "engine/components.hpp"
#include "engine/engine.hpp"

class ImpactBurst : public engine::Behaviour {
  public:
    int count = 30;
    float speed = 8.0f;     // units per second, each particle between half and full speed
    float upward = 0.6f;    // added to every direction before it is scaled, so the burst rises
    float lifetime = 0.6f;  // seconds, each particle between half and full
    float size = 0.2f;
    float gravity = 9.81f;
    engine::Color color = engine::Color::white();
    engine::Color endColor = engine::Color::clear();
    std::uint32_t seed = 1;

    void Start() override;
};
