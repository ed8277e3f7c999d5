// The per-frame step shared by everything that drives along the uniform points: take the next
// point once 80 % of the approach is covered, move a fixed step, and turn towards the heading.
#pragma once

#include <string>

#include "engine/engine.hpp"

namespace path_follow {

// Advances `targetid` (towards higher indices when `forward`, wrapping n-1 -> 0; else towards
// lower ones, wrapping 0 -> n-2) once the target counts as reached, updating the target point,
// the heading vector and its squared length. `targetdir` is the vector from `position` to the
// target on return when no new point was taken.
void advanceTarget(const engine::Vector3& position, bool forward, int& targetid,
                   engine::Vector3& targetpoint, engine::Vector3& targetdir, float& maxlen);

// Moves `t` by `step` units along `targetdir` (per frame, not scaled by time) and turns it:
// forward += dt * 2 * (heading - forward).
void moveAndTurn(engine::Transform& t, const engine::Vector3& targetdir, float step);

// Puts `t` on uniform point `id`, wrapped onto the road (modulo in both directions). Returns the
// wrapped index, or -1 (logged as `who`, nothing moved) when the road has fewer than 2 points.
int placeOnPoint(engine::Transform& t, int id, const char* who, const std::string& name);

}  // namespace path_follow
