#include "render/sky_grid.hpp"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

using engine::Vector3;

// Room left for rounding and for the ground's own edges: the ground is counted on only well
// inside its square, well before the sky's depth and well past the near plane.
constexpr float kFarMargin = 0.9f;
constexpr float kNearMargin = 1.5f;

// Directions this close to the eye's plane project off any screen: a disc that reaches them is
// given the whole screen.
constexpr float kEdgeOfView = 0.05f;

float cornerX(int c) {
    return -1.0f + 2.0f * static_cast<float>(c) / SkyGrid::kColumns;
}

float cornerY(int r) {
    return -1.0f + 2.0f * static_cast<float>(r) / SkyGrid::kRows;
}

}  // namespace

std::vector<float> SkyGrid::corners() {
    std::vector<float> out;
    out.reserve(static_cast<size_t>((kColumns + 1) * (kRows + 1) * 2));
    for (int r = 0; r <= kRows; ++r)
        for (int c = 0; c <= kColumns; ++c) {
            out.push_back(cornerX(c));
            out.push_back(cornerY(r));
        }
    return out;
}

// The ray through a pixel is D = forward + right * x * tanX + up * y * tanY, whose view depth
// is 1 per unit of D. It meets the ground plane (heightAboveGround below the eye) at view depth
// z = height / -D.y, at the distance z * |D|. The ground covers the pixel when that point lies
// inside its square (inside the circle the square holds), in front of the sky's depth and past
// the near plane. Each condition holds on a convex part of the screen, so a cell whose four
// corners are covered is covered everywhere.
bool SkyGrid::groundCovers(const View& v, float x, float y) {
    const float h = v.heightAboveGround;
    if (!(h > 0)) return false;
    const Vector3 d = v.forward + v.right * (x * v.tanX) + v.up * (y * v.tanY);
    const float down = -d.y;
    if (!(down > 0)) return false;
    if (h < kNearMargin * v.nearClip * down) return false;
    if (h > kFarMargin * v.skyDepth * down) return false;
    return h * d.magnitude() <= kFarMargin * v.groundHalfSize * down;
}

// The projection gives ndc = a - b / z (see Mat4::perspective).
float SkyGrid::viewDepth(float ndcDepth, float nearClip, float farClip) {
    const float a = (farClip + nearClip) / (farClip - nearClip);
    const float b = 2 * farClip * nearClip / (farClip - nearClip);
    return a > ndcDepth ? b / (a - ndcDepth) : 2 * farClip;
}

// The disc's directions form a cone around the sun. In front of the eye its outline projects
// to an ellipse, bounded here by points along it (and a margin for the arcs between them).
bool SkyGrid::sunBox(const View& v, std::array<float, 4>& box) {
    if (!(v.sunCosine < 1)) return false;
    const Vector3 s = v.sunDirection.normalized();
    const float cosA = v.sunCosine, sinA = std::sqrt(std::max(0.0f, 1 - cosA * cosA));
    const float ahead = Vector3::dot(s, v.forward);
    if (ahead < -sinA) return false;  // the whole cone is behind the eye
    if (ahead < sinA + kEdgeOfView) {
        box = {-1, -1, 1, 1};
        return true;
    }
    // Two axes across the cone.
    const Vector3 helper = std::abs(s.y) < 0.9f ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
    const Vector3 e1 = Vector3::cross(s, helper).normalized();
    const Vector3 e2 = Vector3::cross(s, e1);
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    constexpr int kPoints = 32;
    for (int i = 0; i < kPoints; ++i) {
        const float phi = 6.2831853f * static_cast<float>(i) / kPoints;
        const Vector3 d = s * cosA + (e1 * std::cos(phi) + e2 * std::sin(phi)) * sinA;
        const float z = Vector3::dot(d, v.forward);
        const float x = Vector3::dot(d, v.right) / (z * v.tanX);
        const float y = Vector3::dot(d, v.up) / (z * v.tanY);
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    const float mx = (x1 - x0) * 0.05f, my = (y1 - y0) * 0.05f;
    box = {x0 - mx, y0 - my, x1 + mx, y1 + my};
    return box[0] < 1 && box[2] > -1 && box[1] < 1 && box[3] > -1;
}

void SkyGrid::cells(const View& v, Cells& out) {
    out.smooth.clear();
    out.sun.clear();
    constexpr int stride = kColumns + 1;
    std::vector<char> covered(static_cast<size_t>(stride * (kRows + 1)));
    for (int r = 0; r <= kRows; ++r)
        for (int c = 0; c <= kColumns; ++c)
            covered[static_cast<size_t>(r * stride + c)] = groundCovers(v, cornerX(c), cornerY(r));
    std::array<float, 4> sun{};
    const bool sunShows = sunBox(v, sun);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const auto a = static_cast<std::uint16_t>(r * stride + c);
            const auto b = static_cast<std::uint16_t>(a + 1);
            const auto d = static_cast<std::uint16_t>(a + stride);
            const auto e = static_cast<std::uint16_t>(d + 1);
            if (covered[a] && covered[b] && covered[d] && covered[e]) continue;
            const bool nearSun = sunShows && cornerX(c) < sun[2] && cornerX(c + 1) > sun[0] &&
                                 cornerY(r) < sun[3] && cornerY(r + 1) > sun[1];
            std::vector<std::uint16_t>& list = nearSun ? out.sun : out.smooth;
            list.insert(list.end(), {a, b, e, a, e, d});
        }
}

}  // namespace render
