// Colour helpers for drawing the game's colours through ImGui's draw lists.
#pragma once

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "engine/math.hpp"

namespace render {

// The colour packed as ImGui's 8-bit RGBA, each channel clamped to [0, 1] and rounded.
inline ImU32 u32(engine::Color c) {
    auto b = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return IM_COL32(b(c.r), b(c.g), b(c.b), b(c.a));
}

// Channel-wise product: a tint applied to a colour.
inline engine::Color mul(engine::Color a, engine::Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

}  // namespace render
