/*
 * Builds the matrices that carry a vertex from object space through world and view space to clip
 * space, and multiplies and applies them. The builders start from Mat4's default, the identity,
 * and overwrite the cells they need; perspective alone clears the matrix first. Points are column
 * vectors, so in a product the right-hand matrix acts first, as in projection * view * world.
 */
#include "render/gl_math.hpp"

#include <cmath>

namespace render {

using engine::Quaternion;
using engine::Vector3;

Mat4 Mat4::translation(Vector3 t) {
    Mat4 r;
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    return r;
}

Mat4 Mat4::scaling(Vector3 s) {
    Mat4 r;
    r.at(0, 0) = s.x;
    r.at(1, 1) = s.y;
    r.at(2, 2) = s.z;
    return r;
}

Mat4 Mat4::rotation(Quaternion q) {
    // Columns are the rotated basis vectors.
    Vector3 cols[3] = {q * Vector3::right(), q * Vector3::up(), q * Vector3::forward()};
    Mat4 r;
    for (int c = 0; c < 3; ++c) {
        r.at(0, c) = cols[c].x;
        r.at(1, c) = cols[c].y;
        r.at(2, c) = cols[c].z;
    }
    return r;
}

// Multiplying the rotation's columns gives rotation * scale, so s acts along the object's own
// axes, and t stays unscaled.
Mat4 Mat4::trs(Vector3 t, Quaternion q, Vector3 s) {
    Mat4 r = rotation(q);
    for (int c = 0; c < 3; ++c) {
        float k = c == 0 ? s.x : c == 1 ? s.y : s.z;
        for (int row = 0; row < 3; ++row) r.at(row, c) *= k;
    }
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    return r;
}

Mat4 Mat4::perspective(float fovYDegrees, float aspect, float nearClip, float farClip) {
    float f = 1.0f / std::tan(fovYDegrees * engine::kDeg2Rad * 0.5f);
    Mat4 r;
    r.m.fill(0);
    r.at(0, 0) = f / aspect;
    r.at(1, 1) = f;
    // Left-handed: the camera looks along +z, so w = +z.
    r.at(2, 2) = (farClip + nearClip) / (farClip - nearClip);
    // With near 1 and far 3 the two terms are 2 and -3: z = 1 gives -1 / 1 = -1, and z = 3 gives 3
    // / 3 = 1.
    r.at(2, 3) = -2.0f * farClip * nearClip / (farClip - nearClip);
    r.at(3, 2) = 1.0f;
    return r;
}

// The axes become rows, a transpose that undoes the turn only while the quaternion has unit
// length. The last column then brings eye itself to the origin.
Mat4 Mat4::view(Vector3 eye, Quaternion rotation) {
    Vector3 right = rotation * Vector3::right();
    Vector3 up = rotation * Vector3::up();
    Vector3 fwd = rotation * Vector3::forward();
    Mat4 r;
    Vector3 rows[3] = {right, up, fwd};
    for (int row = 0; row < 3; ++row) {
        r.at(row, 0) = rows[row].x;
        r.at(row, 1) = rows[row].y;
        r.at(row, 2) = rows[row].z;
        r.at(row, 3) = -Vector3::dot(rows[row], eye);
    }
    return r;
}

Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, c);
            r.at(row, c) = s;
        }
    return r;
}

std::array<float, 4> Mat4::transform4(Vector3 p) const {
    std::array<float, 4> out{};
    for (int row = 0; row < 4; ++row)
        out[static_cast<size_t>(row)] =
            at(row, 0) * p.x + at(row, 1) * p.y + at(row, 2) * p.z + at(row, 3);
    return out;
}

Vector3 Mat4::transformPoint(Vector3 p) const {
    auto v = transform4(p);
    // With a w near zero there is no finite point to return, so the coordinates come back
    // undivided.
    float w = std::fabs(v[3]) > 1e-12f ? v[3] : 1.0f;
    return {v[0] / w, v[1] / w, v[2] / w};
}

}  // namespace render
