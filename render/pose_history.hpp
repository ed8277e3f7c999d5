// World poses of the drawn objects after the last two simulation steps, so a frame drawn
// between steps can place everything part-way (alpha 0 = the previous step, 1 = the latest).
// Objects that jumped further than a vehicle can drive in one step (a recycled roadside
// piece, a vehicle reset) are drawn where they are now instead of sliding across the world.
#pragma once

#include <unordered_map>

#include "engine/engine.hpp"

namespace render {

struct Pose {
    engine::Vector3 position;
    engine::Quaternion rotation;
    engine::Vector3 scale = engine::Vector3::one();
};

class PoseHistory {
  public:
    // Jumps longer than this (units per step) are not smoothed.
    float teleportDistance = 25.0f;

    // Records the current world poses of every live object (call after each step).
    void capture(const engine::Runtime& runtime);
    // Forgets everything (a new runtime).
    void clear();
    // The pose to draw an object with at `alpha`; its current pose when it was not captured
    // twice.
    Pose pose(const engine::GameObject& object, float alpha) const;

  private:
    struct Entry {
        engine::ObjectId id = 0;
        Pose pose;
    };
    std::unordered_map<const engine::GameObject*, Entry> previous_, current_;
};

// An object's world pose right now.
Pose worldPose(const engine::GameObject& object);

}  // namespace render
