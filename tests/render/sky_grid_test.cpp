// The sky's cells: the ones left out are covered by the ground in front of the sky, and every
// pixel that sees the sun's disc lies in a cell coloured pixel by pixel.
#include "render/sky_grid.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "render/gl_math.hpp"
#include "render/scene_renderer.hpp"
#include "render/window.hpp"
#include "tests/render/gl_context.hpp"

using engine::Quaternion;
using engine::Vector3;
using render::Mat4;
using render::SkyGrid;

namespace {

constexpr float kFov = 60, kAspect = 16.0f / 9.0f, kNear = 0.3f, kFar = 1000;
constexpr float kSkyNdcDepth = 0.9999f;  // where the renderer draws its sky
constexpr float kGroundY = -0.08f, kHalf = 529;
constexpr float kDiscCosine = 0.9885f;

struct Camera {
    Vector3 eye;
    Quaternion rotation;
    Vector3 sun{0, 1, 0};

    SkyGrid::View view() const {
        SkyGrid::View v;
        v.right = rotation * Vector3::right();
        v.up = rotation * Vector3::up();
        v.forward = rotation * Vector3::forward();
        v.tanY = std::tan(kFov * 0.5f * engine::kDeg2Rad);
        v.tanX = v.tanY * kAspect;
        v.nearClip = kNear;
        v.skyDepth = SkyGrid::viewDepth(kSkyNdcDepth, kNear, kFar);
        v.heightAboveGround = eye.y - kGroundY;
        v.groundHalfSize = kHalf;
        v.sunDirection = sun;
        v.sunCosine = kDiscCosine;
        return v;
    }
    Mat4 viewProj() const {
        return Mat4::perspective(kFov, kAspect, kNear, kFar) * Mat4::view(eye, rotation);
    }
    // The world direction through a point of the screen.
    Vector3 ray(float x, float y) const {
        const SkyGrid::View v = view();
        return (v.forward + v.right * (x * v.tanX) + v.up * (y * v.tanY)).normalized();
    }
};

Camera looking(Vector3 eye, Vector3 forward, float rollDegrees = 0) {
    const Quaternion look = Quaternion::lookRotation(forward.normalized(), Vector3::up());
    return {eye, look * Quaternion::angleAxis(rollDegrees, Vector3::forward())};
}

// The cells of a list by (row, column), from the first corner of each cell's two triangles.
std::set<std::pair<int, int>> cellsOf(const std::vector<std::uint16_t>& indices) {
    std::set<std::pair<int, int>> out;
    for (size_t i = 0; i < indices.size(); i += 6)
        out.insert({indices[i] / (SkyGrid::kColumns + 1), indices[i] % (SkyGrid::kColumns + 1)});
    return out;
}

std::pair<int, int> cellAt(float x, float y) {
    const int c =
        std::min(SkyGrid::kColumns - 1, static_cast<int>((x + 1) / 2 * SkyGrid::kColumns));
    const int r = std::min(SkyGrid::kRows - 1, static_cast<int>((y + 1) / 2 * SkyGrid::kRows));
    return {r, c};
}

// Points all over the screen, between and on the cells' corners.
template <typename F>
void forScreenPoints(F f) {
    constexpr int kSteps = 200;
    for (int j = 0; j <= kSteps; ++j)
        for (int i = 0; i <= kSteps; ++i)
            f(-1.0f + 2.0f * static_cast<float>(i) / kSteps,
              -1.0f + 2.0f * static_cast<float>(j) / kSteps);
}

}  // namespace

TEST(SkyGrid, LeavesOutOnlyCellsTheGroundCoversBeforeTheSky) {
    struct Case {
        const char* what;
        Camera camera;
        bool someLeftOut;  // a good part of the screen shows the ground
    };
    const Case cases[] = {
        {"chase camera", looking({0, 6, 0}, {0, -0.35f, 1}), true},
        {"level with the road", looking({0, 1.5f, 0}, {0, 0, 1}), true},
        {"rolled in a tumble", looking({3, 4, 7}, {0.4f, -0.5f, 1}, 35), true},
        {"high above, looking down", looking({0, 300, 0}, {0.2f, -1, 0.1f}), true},
        // The ground's far edge is on the screen.
        {"high above, looking at the ground's edge", looking({0, 150, 0}, {0.5f, -0.25f, 1}), true},
        // The ground is clipped away under an eye this close to it.
        {"on the ground, looking down", looking({0, kGroundY + 0.2f, 0}, {0, -1, 0.3f}), false},
        {"looking up", looking({0, 6, 0}, {0, 1, 0.2f}), false},
        {"under the ground", looking({0, -5, 0}, {0, -0.3f, 1}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkyGrid::Cells cells;
        SkyGrid::cells(c.camera.view(), cells);
        std::set<std::pair<int, int>> drawn = cellsOf(cells.smooth);
        for (const auto& cell : cellsOf(cells.sun)) EXPECT_TRUE(drawn.insert(cell).second);
        const int total = SkyGrid::kColumns * SkyGrid::kRows;
        if (c.someLeftOut) {
            EXPECT_LT(static_cast<int>(drawn.size()), total * 3 / 4);
        } else {
            EXPECT_EQ(static_cast<int>(drawn.size()), total);
        }
        // Every point of a cell left out sees the ground square, in front of the sky's depth
        // and past the near plane, as the camera's own projection places it.
        const Mat4 vp = c.camera.viewProj();
        int failures = 0;
        forScreenPoints([&](float x, float y) {
            if (drawn.count(cellAt(x, y)) || failures > 3) return;
            const Vector3 d = c.camera.ray(x, y);
            ASSERT_LT(d.y, 0);
            const float t = (kGroundY - c.camera.eye.y) / d.y;
            const Vector3 hit = c.camera.eye + d * t;
            const Vector3 ndc = vp.transformPoint(hit);
            const bool ok = std::abs(hit.x - c.camera.eye.x) <= kHalf &&
                            std::abs(hit.z - c.camera.eye.z) <= kHalf && ndc.z < kSkyNdcDepth &&
                            ndc.z > -1 && std::abs(ndc.x - x) < 1e-3f &&
                            std::abs(ndc.y - y) < 1e-3f;
            if (!ok) {
                ++failures;
                ADD_FAILURE() << "left out but not covered at " << x << ", " << y << " (depth "
                              << ndc.z << ")";
            }
        });
    }
}

TEST(SkyGrid, CellsThatSeeTheSunsDiscAreColouredPixelByPixel) {
    struct Case {
        const char* what;
        Vector3 sunInView;  // the sun's direction in the camera's frame (x right, y up, z ahead)
        bool discOnScreen;
        bool noSunCells;  // false: some may be coloured pixel by pixel to be safe
    };
    const float t = std::tan(kFov * 0.5f * engine::kDeg2Rad);
    const Case cases[] = {
        {"ahead", {0.1f, 0.35f, 1}, true, false},
        {"in the top right corner", {t * kAspect, t, 1}, true, false},
        {"just past the left edge", {-t * kAspect * 1.25f, 0.3f, 1}, true, false},
        {"beside the eye", {1, 0.1f, 0.08f}, false, false},
        {"well off the screen", {0, 3, 1}, false, true},
        {"behind", {0.2f, 0.3f, -1}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Camera camera = looking({0, 6, 0}, {0.3f, -0.2f, 1}, 10);
        camera.sun = (camera.rotation * c.sunInView).normalized();
        SkyGrid::Cells cells;
        SkyGrid::cells(camera.view(), cells);
        const auto sunCells = cellsOf(cells.sun), smoothCells = cellsOf(cells.smooth);
        bool discSeen = false;
        forScreenPoints([&](float x, float y) {
            if (Vector3::dot(camera.ray(x, y), camera.sun) < kDiscCosine) return;
            // Where the ground hides it, the sky is not drawn at all.
            if (!sunCells.count(cellAt(x, y)) && !smoothCells.count(cellAt(x, y))) return;
            discSeen = true;
            EXPECT_TRUE(sunCells.count(cellAt(x, y))) << "the disc at " << x << ", " << y;
        });
        EXPECT_EQ(discSeen, c.discOnScreen);
        if (c.noSunCells) {
            EXPECT_TRUE(sunCells.empty());
        }
    }
    // Straight ahead the disc takes a few cells, not the screen.
    Camera ahead = looking({0, 6, 0}, {0, 0.1f, 1});
    ahead.sun = ahead.rotation * Vector3::forward();
    SkyGrid::Cells cells;
    SkyGrid::cells(ahead.view(), cells);
    EXPECT_LT(cellsOf(cells.sun).size(), cellsOf(cells.smooth).size() / 4);
}

class SkyPass : public GlContext {};

// The sky drawn by the renderer: the sun's disc where the camera looks at it (its cells are
// coloured pixel by pixel), the gradient elsewhere, the ground below the horizon.
TEST_F(SkyPass, ShowsTheSunsDiscWhereTheCameraLooksAtIt) {
    const Vector3 sun = Vector3{0.38f, 0.82f, -0.42f}.normalized();  // the renderer's sun
    struct Case {
        const char* what;
        Vector3 forward;
        bool discInTheMiddle;
    };
    const Case cases[] = {
        {"at the sun", sun, true},
        {"along the road", {0, -0.1f, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::Runtime rt;
        render::SceneRenderer renderer;
        engine::GameObject* cam = engine::GameObject::create("cam");
        cam->addComponent<engine::Camera>()->fieldOfView = 60;
        cam->transform().localPosition = {0, 3, 0};
        cam->transform().localRotation = Quaternion::lookRotation(c.forward, Vector3::up());
        rt.step();
        render::RenderTarget target;
        ASSERT_TRUE(target.create(320, 200, 0));
        target.bind();
        renderer.draw(320, 200, nullptr, 1, 0);
        const render::Image shot = target.read();
        const std::uint8_t* middle = shot.at(160, 100);
        const std::uint8_t* bottom = shot.at(160, 195);
        const std::uint8_t* top = shot.at(160, 4);
        if (c.discInTheMiddle) {
            EXPECT_GE(middle[0], 250);
            EXPECT_GE(middle[1], 250);
            EXPECT_GE(middle[2], 225);
            EXPECT_LT(top[0], 200) << "the disc is small";
        } else {
            // The sky's blue above, not the sun's white; the ground (not the sky) below.
            EXPECT_GT(top[2], top[0] + 30);
            EXPECT_LT(top[0], 200);
            EXPECT_LT(bottom[2], bottom[1]) << "ground, not sky";
        }
    }
}
