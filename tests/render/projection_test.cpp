// The camera matrices in the engine's left-handed frame, and the renderer's projection of
// world points to screen pixels after drawing a scene.
#include <gtest/gtest.h>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "render/gl_math.hpp"
#include "render/scene_renderer.hpp"
#include "tests/render/gl_context.hpp"

using engine::Quaternion;
using engine::Vector3;

// With a 60 degree vertical field of view the half angle is 30 degrees. At distance 10 the top
// edge is 10 * 0.577 = 5.77 up, and the right edge 5.77 * 16 / 9 = 10.26 to the side.
TEST(CameraMatrices, MapViewDepthAndSides) {
    const render::Mat4 proj = render::Mat4::perspective(60, 16.0f / 9.0f, 0.5f, 500);
    const Vector3 eye{10, 2, -5};
    const Quaternion turn = Quaternion::angleAxis(90, Vector3::up());  // looking along +x
    // The view is applied first, then the projection; the swapped product would be another matrix.
    const render::Mat4 vp = proj * render::Mat4::view(eye, turn);
    struct Case {
        const char* what;
        Vector3 world;
        float ndcX, ndcY, ndcZ;
    };
    const float t = std::tan(30 * engine::kDeg2Rad);
    const Case cases[] = {
        {"straight ahead on the near plane", eye + Vector3{0.5f, 0, 0}, 0, 0, -1},
        {"straight ahead on the far plane", eye + Vector3{500, 0, 0}, 0, 0, 1},
        // Turned to +x, the camera's right is -z.
        {"to the right edge", eye + Vector3{10, 0, -10 * t * 16 / 9}, 1, 0, 0},
        {"to the top edge", eye + Vector3{10, 10 * t, 0}, 0, 1, 0},
    };
    for (const Case& c : cases) {
        Vector3 ndc = vp.transformPoint(c.world);
        EXPECT_NEAR(ndc.x, c.ndcX, 1e-3f) << c.what;
        EXPECT_NEAR(ndc.y, c.ndcY, 1e-3f) << c.what;
        // A 0 in the table means the depth is not checked. The edge points at distance 10 really
        // have a depth near 0.9, as depth is not linear in distance.
        if (c.ndcZ != 0) {
            EXPECT_NEAR(ndc.z, c.ndcZ, 1e-3f) << c.what;
        }
    }
    // Reads w before the divide, since its sign tells front from back.
    EXPECT_LT(vp.transform4(eye - Vector3{5, 0, 0})[3], 0) << "behind the camera";
}

TEST(CameraMatrices, TrsPlacesScalesAndTurns) {
    const render::Mat4 m =
        render::Mat4::trs({1, 2, 3}, Quaternion::angleAxis(90, Vector3::up()), {2, 2, 2});
    // Traced: (0, 0, 1) scales to (0, 0, 2), turns to (2, 0, 0) and moves by (1, 2, 3) to (3, 2,
    // 3).
    const Vector3 p = m.transformPoint({0, 0, 1});  // forward, scaled, turned to +x
    EXPECT_NEAR(p.x, 3, 1e-5f);
    EXPECT_NEAR(p.y, 2, 1e-5f);
    EXPECT_NEAR(p.z, 3, 1e-5f);
}

class RendererProjection : public GlContext {};

TEST_F(RendererProjection, ProjectsFromTheMainCamera) {
    engine::Runtime rt;
    render::SceneRenderer renderer;
    engine::Vector2 px;
    // Projection relies on the camera of the last drawn frame, so it must report failure before
    // the first draw.
    EXPECT_FALSE(renderer.project({0, 0, 10}, px)) << "nothing drawn yet";
    engine::GameObject* cam = engine::GameObject::create("cam");
    cam->addComponent<engine::Camera>()->fieldOfView = 60;
    cam->transform().localPosition = {0, 1, 0};
    engine::GameObject* car = engine::GameObject::create("car");
    car->addComponent<engine::MeshRenderer>()->model = "vehicle:sedan";
    car->transform().localPosition = {0, 0, 12};
    rt.step();
    renderer.draw(320, 200, nullptr, 1, 0);
    EXPECT_GT(renderer.stats().drawCalls, 1);
    EXPECT_EQ(renderer.stats().objects, 1);
    // At the camera's own height and straight ahead, so it lands in the middle of the 320 x 200
    // picture.
    ASSERT_TRUE(renderer.project({0, 1, 20}, px));
    EXPECT_NEAR(px.x, 160, 0.01f);
    EXPECT_NEAR(px.y, 100, 0.01f);
    ASSERT_TRUE(renderer.project({1, 2, 20}, px));
    EXPECT_GT(px.x, 160) << "+x is to the right";
    EXPECT_LT(px.y, 100) << "+y is up, pixels count down";
    // This point lies on the camera's axis, so a plain divide by the negative w would still give
    // the picture's centre. Only the return value tells the caller that it is not visible.
    EXPECT_FALSE(renderer.project({0, 1, -5}, px)) << "behind the camera";
}
