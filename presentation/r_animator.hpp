// Flies its object along a quadratic curve (ease-out), then shrinks it to nothing and removes
// itself. The key pickup flies the key icon to the key counter with it.
#pragma once

#include <cstdint>

#include "engine/engine.hpp"

class RAnimator : public engine::Behaviour {
  public:
    float v = 0;                 // progress, 0 to 1
    float totaltime = 1;         // seconds
    std::int8_t seq = -1;        // -1 idle, 0 start pending, 1 moving
    engine::Vector3 p1, p2, p3;  // start, control, end (world positions)

    // Adds a mover to `mtarget` and starts the first mover the object has (an earlier mover
    // still on the object is restarted and the new one stays idle).
    static void MoveTo(engine::GameObject* mtarget, engine::Vector3 initpos, engine::Vector3 cp,
                       engine::Vector3 finalpos, float timee);
    // Sets the points and time of this mover and restarts it.
    void init(engine::Vector3 t1, engine::Vector3 t2, engine::Vector3 t3, float ttl);

    void Update() override;
};
