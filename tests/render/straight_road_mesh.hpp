// The road mesh the renderer tests draw: a straight strip 16 units wide running `length` ahead
// of the origin along +z, ten quads long (left then right vertex per point).
#pragma once

#include "engine/engine.hpp"

inline engine::Mesh straightRoadMesh(float length) {
    engine::Mesh m;
    for (int i = 0; i <= 10; ++i) {
        const float z = length * static_cast<float>(i) / 10;
        m.vertices.push_back({-8, 0, z});
        m.vertices.push_back({8, 0, z});
        m.uv.push_back({z / 16, 0});
        m.uv.push_back({z / 16, 1});
        if (i == 0) continue;
        const int a = 2 * (i - 1);
        m.triangles.insert(m.triangles.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
    }
    return m;
}
