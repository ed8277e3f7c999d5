// A scene's meshes made on another thread before its first frame (SceneRenderer::prepare) and
// the driver's shader code compiled ahead (compileVariants) change nothing in the picture: the
// first frame draws what it would have built itself, and builds what changed since.
#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "engine/physics.hpp"
#include "render/image.hpp"
#include "render/scene_renderer.hpp"
#include "render/window.hpp"
#include "tests/render/gl_context.hpp"
#include "tests/render/straight_road_mesh.hpp"

namespace {

using engine::GameObject;

// Both the render target and the draw call take this size, so the picture read back is the whole
// frame.
constexpr int kShotW = 160, kShotH = 100;

// A road, a car sized by its box, a roadside piece and an object of an unknown model, seen
// from behind the car.
struct StartScene {
    // Kept so that the road's mesh can be swapped after the meshes were prepared.
    GameObject* road = nullptr;

    StartScene() {
        GameObject* cam = GameObject::create("cam");
        cam->addComponent<engine::Camera>();
        cam->transform().localPosition = {0, 4, -12};
        road = GameObject::create("RoadMesh");
        road->addComponent<engine::MeshFilter>()->mesh = straightRoadMesh(120);
        road->addComponent<engine::MeshRenderer>()->model = "road";
        GameObject* car = GameObject::create("car");
        car->addComponent<engine::BoxCollider>()->size = {2.4f, 1.6f, 5.0f};
        car->addComponent<engine::MeshRenderer>()->model = "vehicle:sedan";
        car->transform().localPosition = {2, 0, 6};
        GameObject* trees = GameObject::create("trees");
        trees->addComponent<engine::MeshRenderer>()->model = "roadside:trees";
        trees->transform().localPosition = {0, 0, 0};
        // A fourth renderer that adds nothing to the prepared meshes: the count expected below
        // stays at 3.
        GameObject::create("odd")->addComponent<engine::MeshRenderer>()->model = "no-such-model";
    }
};

struct StartFrame {
    render::Image picture;
    render::FrameStats stats;
};

// Lazy and Compiled skip the prepare step. PreparedThenRoadChanged prepares too, then gives the
// road another mesh before the renderer adopts the now outdated one.
enum class MeshStart { Lazy, Prepared, Compiled, PreparedAndCompiled, PreparedThenRoadChanged };

// Each call has its own runtime, scene, target and renderer, so no upload of an earlier call can
// lower the counts of this one. The order matters: the scene is stepped, then prepared, then
// perhaps changed, and the meshes are adopted before the only draw.
StartFrame drawFirstFrame(MeshStart start) {
    engine::Runtime rt;
    StartScene scene;
    rt.step();
    render::RenderTarget target;
    EXPECT_TRUE(target.create(kShotW, kShotH, 0));
    target.bind();
    render::SceneRenderer renderer;
    render::SceneRenderer::PreparedMeshes meshes;
    // Waiting on get() right away keeps the scene still while the other thread reads it, and keeps
    // the captured reference to the runtime valid.
    if (start != MeshStart::Lazy && start != MeshStart::Compiled) {
        // Made on a thread without a graphics context, as at start-up.
        meshes = std::async(std::launch::async, [&rt] {
                     return render::SceneRenderer::prepare(rt);
                 }).get();
        EXPECT_EQ(meshes.size(), 3u) << "the road, the car and the roadside piece";
    }
    if (start == MeshStart::PreparedThenRoadChanged) {
        auto* filter = scene.road->getComponent<engine::MeshFilter>();
        filter->mesh = straightRoadMesh(60);
        // Set after the assignment, which replaces the whole mesh and its revision with it.
        filter->mesh.revision = 3;
    }
    if (start == MeshStart::Compiled || start == MeshStart::PreparedAndCompiled) {
        renderer.compileVariants(render::SceneRenderer::Variants::Effects);
        renderer.compileVariants(render::SceneRenderer::Variants::Scene);
    }
    // For Lazy and Compiled this hands over an empty set, so all five ways run the same calls from
    // here on.
    renderer.adopt(std::move(meshes));
    renderer.draw(kShotW, kShotH, nullptr, 1, 0);
    return {target.read(), renderer.stats()};
}

class PreparedMeshes : public GlContext {};

TEST_F(PreparedMeshes, TheFirstFrameLooksTheSameHoweverItsMeshesWereMade) {
    const StartFrame lazy = drawFirstFrame(MeshStart::Lazy);
    // The lazy frame is the yardstick for the cases below. Without these two checks, frames that
    // all drew nothing would compare as equal.
    ASSERT_EQ(lazy.stats.roadUploads, 1);
    ASSERT_GT(lazy.stats.triangles, 0);
    const StartFrame changed = drawFirstFrame(MeshStart::PreparedThenRoadChanged);
    EXPECT_EQ(changed.stats.roadUploads, 1) << "a road changed after it was prepared is built";
    EXPECT_NE(changed.picture.rgba, lazy.picture.rgba) << "and drawn as it is now";
    struct Case {
        const char* what;
        MeshStart start;
        // A prepared road leaves the frame nothing to upload, hence 0; compiling shaders alone
        // still leaves the road to be built, hence 1.
        int roadUploads;
    };
    const Case cases[] = {
        {"prepared meshes", MeshStart::Prepared, 0},
        {"shaders compiled ahead", MeshStart::Compiled, 1},
        {"both", MeshStart::PreparedAndCompiled, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StartFrame f = drawFirstFrame(c.start);
        EXPECT_EQ(f.stats.roadUploads, c.roadUploads);
        EXPECT_EQ(f.stats.triangles, lazy.stats.triangles);
        EXPECT_EQ(f.stats.drawCalls, lazy.stats.drawCalls);
        // Compared byte for byte with no tolerance, so one differing pixel fails the case.
        EXPECT_EQ(f.picture.rgba, lazy.picture.rgba);
    }
}

// The camera has no mesh renderer and the other object's renderer names no model, so neither
// yields an entry.
TEST_F(PreparedMeshes, AnEmptySceneHasNothingToPrepare) {
    engine::Runtime rt;
    GameObject::create("cam")->addComponent<engine::Camera>();
    GameObject::create("bare")->addComponent<engine::MeshRenderer>();
    rt.step();
    EXPECT_EQ(render::SceneRenderer::prepare(rt).size(), 0u);
    render::SceneRenderer renderer;
    renderer.adopt({});  // taken over as nothing
    renderer.draw(kShotW, kShotH, nullptr, 1, 0);
    EXPECT_EQ(renderer.stats().roadUploads, 0);
}

}  // namespace
