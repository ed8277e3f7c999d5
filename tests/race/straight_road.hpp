// The test road most race tests drive on: uniform points on a straight line along +z, the
// spacing the game samples its roads at. The right of the direction of travel is +x.
#pragma once

#include <vector>

#include "engine/math.hpp"

namespace straight_road {

inline constexpr float kSpacing = 9.0f;

// Uniform point k of the test road.
inline engine::Vector3 up(int k) {
    return {0, 0, kSpacing * static_cast<float>(k)};
}

// The first n points of the test road.
inline std::vector<engine::Vector3> straightRoad(int n) {
    std::vector<engine::Vector3> out;
    for (int k = 0; k < n; ++k) out.push_back(up(k));
    return out;
}

}  // namespace straight_road
