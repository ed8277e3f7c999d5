// Drawing between steps: poses are blended between the last two steps, jumps are not, and
// objects seen for the first time are drawn where they are.
#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "render/pose_history.hpp"

using engine::GameObject;
using engine::Quaternion;
using engine::Vector3;

namespace {

class Mover : public engine::Behaviour {
  public:
    Vector3 step{0, 0, 1};
    void Update() override { transform().localPosition += step; }
};

}  // namespace

TEST(PoseHistory, BlendsBetweenTheLastTwoSteps) {
    engine::Runtime rt;
    render::PoseHistory history;
    GameObject* parent = GameObject::create("parent");
    parent->addComponent<Mover>();
    GameObject* child = GameObject::create("child", &parent->transform());
    child->transform().localPosition = {1, 0, 0};
    rt.step();  // Start and the first move: z = 1
    history.capture(rt);
    rt.step();  // z = 2
    history.capture(rt);
    for (float alpha : {0.0f, 0.25f, 1.0f, 1.5f})
        EXPECT_NEAR(history.pose(*parent, alpha).position.z, 1 + std::min(alpha, 1.0f), 1e-5f)
            << "alpha " << alpha;

    parent->transform().localRotation = Quaternion::angleAxis(90, Vector3::up());
    history.capture(rt);  // turned in place
    const Vector3 last = parent->transform().position();
    for (float alpha : {0.0f, 0.5f, 1.0f}) {
        auto p = history.pose(*parent, alpha);
        EXPECT_NEAR(p.position.z, last.z, 1e-5f);
        EXPECT_NEAR(Quaternion::angle(Quaternion::identity(), p.rotation), 90 * alpha, 0.05f)
            << "alpha " << alpha;
    }
    // The child's own world pose is blended too (along the chord: steps are small).
    auto half = history.pose(*child, 0.5f);
    EXPECT_NEAR(half.position.x, 0.5f, 1e-4f);
    EXPECT_NEAR(half.position.z - last.z, -0.5f, 1e-4f);
    EXPECT_NEAR(Quaternion::angle(Quaternion::identity(), half.rotation), 45, 0.05f);
}

TEST(PoseHistory, JumpsAndNewObjectsAreNotBlended) {
    engine::Runtime rt;
    render::PoseHistory history;
    GameObject* piece = GameObject::create("piece");
    history.capture(rt);
    piece->transform().localPosition = {0, 0, 4};
    history.capture(rt);
    EXPECT_NEAR(history.pose(*piece, 0.5f).position.z, 2, 1e-5f);
    piece->transform().localPosition = {0, 0, 1754};  // recycled far ahead
    history.capture(rt);
    EXPECT_NEAR(history.pose(*piece, 0.0f).position.z, 1754, 1e-3f);

    GameObject* fresh = GameObject::create("fresh");
    fresh->transform().localPosition = {3, 0, 0};
    history.capture(rt);
    EXPECT_EQ(history.pose(*fresh, 0.2f).position, (Vector3{3, 0, 0}));
    GameObject* unseen = GameObject::create("unseen");
    unseen->transform().localPosition = {7, 0, 0};
    EXPECT_EQ(history.pose(*unseen, 0.2f).position, (Vector3{7, 0, 0}))
        << "never captured: drawn as it is now";
}
