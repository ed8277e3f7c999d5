// Spins its object by a fixed angle every frame (degrees about its own axes, not scaled by the
// frame time).
#pragma once

#include "engine/engine.hpp"

class rotateMe : public engine::Behaviour {
  public:
    float rotateX = 0, rotateY = 0, rotateZ = 0;

    void Update() override { transform().rotate({rotateX, rotateY, rotateZ}, engine::Space::Self); }
};
