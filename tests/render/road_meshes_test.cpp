// Road meshes stay on the GPU across scene loads: a road object built again with the same mesh
// (as each load builds its road anew) draws what is already uploaded, while a different or
// changed mesh is uploaded. A long road's shoulders and rails, whose vertices run past what
// 16-bit indices reach, are drawn as a short road of the same points draws them.
#include <gtest/gtest.h>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "render/image.hpp"
#include "render/scene_renderer.hpp"
#include "render/window.hpp"
#include "tests/render/gl_context.hpp"
#include "tests/render/straight_road_mesh.hpp"

namespace {

using engine::GameObject;
using engine::Vector3;

GameObject* buildRoad(const engine::Mesh& mesh) {
    GameObject* road = GameObject::create("RoadMesh");
    road->addComponent<engine::MeshFilter>()->mesh = mesh;
    road->addComponent<engine::MeshRenderer>()->model = "road";
    return road;
}

class RoadMeshes : public GlContext {};

TEST_F(RoadMeshes, ARoadBuiltAgainWithTheSameMeshIsNotUploadedAgain) {
    engine::Runtime rt;
    render::SceneRenderer renderer;
    GameObject* cam = GameObject::create("cam");
    cam->addComponent<engine::Camera>();
    cam->transform().localPosition = {0, 3, -10};
    enum class Change { None, Rebuild, EditInPlace };
    struct Step {
        const char* what;
        Change change;
        float length;
        int uploads;
    };
    const Step steps[] = {
        {"the first road", Change::Rebuild, 100, 1},
        {"the next frame", Change::None, 100, 0},
        {"the same road built again", Change::Rebuild, 100, 0},
        {"a longer road", Change::Rebuild, 200, 1},
        {"the first road once more, still on the GPU", Change::Rebuild, 100, 0},
        {"its mesh changed in place", Change::EditInPlace, 150, 1},
    };
    GameObject* road = nullptr;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.change == Change::Rebuild) {
            if (road) engine::destroy(road);
            rt.step();
            road = buildRoad(straightRoadMesh(s.length));
        } else if (s.change == Change::EditInPlace) {
            auto* filter = road->getComponent<engine::MeshFilter>();
            filter->mesh = straightRoadMesh(s.length);
            filter->mesh.revision = 7;
        }
        rt.step();
        renderer.draw(320, 200, nullptr, 1, 0);
        EXPECT_EQ(renderer.stats().roadUploads, s.uploads);
        EXPECT_GT(renderer.stats().triangles, 0) << "the road is drawn";
    }
}

// A straight road 16 units wide from z = first to z = last, a point a unit.
engine::Mesh roadBetween(int first, int last) {
    engine::Mesh m;
    for (int z = first; z <= last; ++z) {
        const auto fz = static_cast<float>(z);
        m.vertices.push_back({-8, 0, fz});
        m.vertices.push_back({8, 0, fz});
        m.uv.push_back({fz / 16, 0});
        m.uv.push_back({fz / 16, 1});
        if (z == first) continue;
        const int a = 2 * (z - 1 - first);
        m.triangles.insert(m.triangles.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
    }
    return m;
}

// The road's end seen from a camera at z = 2350.
render::Image roadEnd(const engine::Mesh& mesh) {
    engine::Runtime rt;
    GameObject* cam = GameObject::create("cam");
    cam->addComponent<engine::Camera>();
    cam->transform().localPosition = {0, 3, 2350};
    buildRoad(mesh);
    rt.step();
    render::RenderTarget target;
    EXPECT_TRUE(target.create(160, 100, 0));
    target.bind();
    render::SceneRenderer renderer;
    renderer.draw(160, 100, nullptr, 1, 0);
    EXPECT_GT(renderer.stats().triangles, 0);
    return target.read();
}

TEST_F(RoadMeshes, TheFarEndOfALongRoadLooksAsAShortRoadOfTheSamePoints) {
    // 2400 steps of shoulders and rails are some 90000 vertices: the end lies in a later block
    // of indices than the start. The short road has the last 200 steps only.
    EXPECT_EQ(roadEnd(roadBetween(0, 2400)).rgba, roadEnd(roadBetween(2200, 2400)).rgba);
}

}  // namespace
