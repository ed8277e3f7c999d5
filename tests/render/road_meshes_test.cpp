// Road meshes stay on the GPU across scene loads: a road object built again with the same mesh
// (as each load builds its road anew) draws what is already uploaded, while a different or
// changed mesh is uploaded.
#include <gtest/gtest.h>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "render/scene_renderer.hpp"
#include "tests/render/gl_context.hpp"

namespace {

using engine::GameObject;
using engine::Vector3;

// A straight strip of road `length` long ahead of the origin (left then right vertex per point).
engine::Mesh straightRoad(float length) {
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
            road = buildRoad(straightRoad(s.length));
        } else if (s.change == Change::EditInPlace) {
            auto* filter = road->getComponent<engine::MeshFilter>();
            filter->mesh = straightRoad(s.length);
            filter->mesh.revision = 7;
        }
        rt.step();
        renderer.draw(320, 200, nullptr, 1, 0);
        EXPECT_EQ(renderer.stats().roadUploads, s.uploads);
        EXPECT_GT(renderer.stats().triangles, 0) << "the road is drawn";
    }
}

}  // namespace
