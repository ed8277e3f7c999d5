// Road meshes stay on the GPU across scene loads: a road object built again with the same mesh
// (as each load builds its road anew) draws what is already uploaded, while a different or
// changed mesh is uploaded.
#include <gtest/gtest.h>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "render/scene_renderer.hpp"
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

}  // namespace
