// Motion record of an on-screen icon flying along a quadratic curve while fading.
#pragma once

#include "engine/components.hpp"
#include "engine/engine.hpp"

struct MObj {
    engine::Vector3 initpos, finalpos, cp;
    float tval = 0;
    float totaltime = 1;
    engine::Transform* ob = nullptr;  // the flying element; its Image's alpha fades
    bool act = false;
    bool revfade = false;

    // Advances the flight by one frame.
    void SimulateMove();
};
