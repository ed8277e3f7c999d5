// Column-major 4x4 matrices for the renderer, in the engine's left-handed frame (x right, y up,
// +z forward). The projection maps view-space z in [near, far] to GL's clip range [-1, 1].
#pragma once

#include <array>

#include "engine/math.hpp"

namespace render {

struct Mat4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    float& at(int row, int col) { return m[static_cast<size_t>(col * 4 + row)]; }
    float at(int row, int col) const { return m[static_cast<size_t>(col * 4 + row)]; }
    const float* data() const { return m.data(); }

    static Mat4 identity() { return {}; }
    static Mat4 translation(engine::Vector3 t);
    static Mat4 scaling(engine::Vector3 s);
    static Mat4 rotation(engine::Quaternion q);
    // Translation * rotation * scale: an object's world matrix.
    static Mat4 trs(engine::Vector3 t, engine::Quaternion q, engine::Vector3 s);
    // Perspective for a vertical field of view in degrees.
    static Mat4 perspective(float fovYDegrees, float aspect, float nearClip, float farClip);
    // The inverse of a camera's rigid pose: world to view space.
    static Mat4 view(engine::Vector3 eye, engine::Quaternion rotation);

    Mat4 operator*(const Mat4& o) const;
    engine::Vector3 transformPoint(engine::Vector3 p) const;
    // Homogeneous transform: x, y, z and w of the result.
    std::array<float, 4> transform4(engine::Vector3 p) const;
};

}  // namespace render
