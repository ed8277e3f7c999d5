/*
 * Holds the longer quaternion conversions and the hex colour parser. Rotations are built either
 * from an orthonormal basis or directly from vector products, and most of the branches step around
 * inputs where a divisor or an axis would vanish.
 */
#include "engine/math.hpp"

#include <cstdio>
#include <cstring>

namespace engine {

namespace {
// A tiny negative angle such as -1e-6 rounds up to exactly 360 in float when wrapped, so that case
// is folded to 0 to keep the result below 360.
float wrap360(float deg) {
    float r = mathf::repeat(deg, 360.0f);
    return r >= 360.0f ? 0.0f : r;
}

// Quaternion from an orthonormal basis given as columns (right, up, forward).
Quaternion fromBasis(Vector3 r, Vector3 u, Vector3 f) {
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    // Each branch divides by four times one component, chosen to be well away from zero. A half
    // turn around y has trace -1 and m11 = 1, so s = 4 and y = 1, where the first branch would
    // have no usable root.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}
}  // namespace

Vector3 Quaternion::eulerAngles() const {
    // Inverse of euler(): q = Ry * Rx * Rz.
    Quaternion q = normalized();
    float sinx = 2.0f * (q.w * q.x - q.y * q.z);
    float xr;
    float yr;
    float zr;
    // Near 90 degrees of pitch, y and z turn around the same axis and cannot be told apart, so z
    // is fixed at 0 and y takes the whole turn. The threshold also keeps rounding from handing
    // asin a value beyond 1.
    if (std::fabs(sinx) >= 0.99999f) {
        xr = std::copysign(kPi / 2, sinx);
        yr = 2.0f * std::atan2(q.y, q.w);
        zr = 0.0f;
    } else {
        xr = std::asin(sinx);
        yr = std::atan2(2.0f * (q.w * q.y + q.x * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
        zr = std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.x * q.x + q.z * q.z));
    }
    return {wrap360(xr * kRad2Deg), wrap360(yr * kRad2Deg), wrap360(zr * kRad2Deg)};
}

Quaternion Quaternion::lookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = forward.normalized();
    if (f.sqrMagnitude() == 0.0f) return identity();
    Vector3 r = Vector3::cross(up, f).normalized();
    if (r.sqrMagnitude() == 0.0f) {
        // Forward is parallel to up: pick any perpendicular right.
        r = Vector3::cross(Vector3::forward(), f).normalized();
        // Reached when forward and up both lie along z, where the z axis gives no perpendicular
        // either.
        if (r.sqrMagnitude() == 0.0f) r = Vector3::right();
    }
    Vector3 u = Vector3::cross(f, r);
    return fromBasis(r, u, f);
}

Quaternion Quaternion::slerp(Quaternion a, Quaternion b, float t) {
    t = mathf::clamp01(t);
    float d = dot(a, b);
    // q and -q are the same rotation; flipping one makes the blend take the shorter way round.
    if (d < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // For nearly equal rotations sin(theta) approaches zero and the division below would lose
    // precision, so blend linearly and renormalize.
    if (d > 0.9995f) {
        return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                          a.w + (b.w - a.w) * t}
            .normalized();
    }
    float theta = std::acos(d);
    float s = std::sin(theta);
    float wa = std::sin((1 - t) * theta) / s;
    float wb = std::sin(t * theta) / s;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

Quaternion Quaternion::fromToRotation(Vector3 from, Vector3 to) {
    Vector3 a = from.normalized();
    Vector3 b = to.normalized();
    float d = Vector3::dot(a, b);
    if (d > 0.999999f) return identity();
    // For opposite vectors both the cross product and 1 + d vanish, so any perpendicular axis
    // serves; up replaces right when the vector lies along x.
    if (d < -0.999999f) {
        Vector3 axis = Vector3::cross(Vector3::right(), a);
        if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::cross(Vector3::up(), a);
        return angleAxis(180.0f, axis);
    }
    // The cross product has length sin(angle) and w is 1 + cos(angle), which normalizes to the
    // half-angle form. Right to up gives (0, 0, 1, 1), a 90 degree turn around z.
    Vector3 c = Vector3::cross(a, b);
    return Quaternion{c.x, c.y, c.z, 1.0f + d}.normalized();
}

Color Color::fromHex(const char* hex) {
    if (!hex || hex[0] != '#') return white();
    size_t n = std::strlen(hex + 1);
    unsigned v = 0;
    if ((n != 6 && n != 8) || std::sscanf(hex + 1, "%x", &v) != 1) return white();
    // Six digits get an opaque alpha so both forms unpack alike: "#FF8000" becomes 0xFF8000FF,
    // giving r = 1, g = 128/255, b = 0, a = 1.
    if (n == 6) v = (v << 8) | 0xffu;
    return {((v >> 24) & 0xff) / 255.0f, ((v >> 16) & 0xff) / 255.0f, ((v >> 8) & 0xff) / 255.0f,
            (v & 0xff) / 255.0f};
}

}  // namespace engine
