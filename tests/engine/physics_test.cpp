// Rigid bodies and colliders: trigger entries, simulated bodies on the road mesh, forces, and
// bodies coming and going with their objects.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/components.hpp"
#include "engine/object.hpp"
#include "engine/physics.hpp"
#include "engine/runtime.hpp"

namespace {

using engine::BoxCollider;
using engine::Collider;
using engine::GameObject;
using engine::Quaternion;
using engine::Rigidbody;
using engine::Vector3;

// Length of one rt.step() in seconds. The expected speeds and distances are worked out from it, so
// it must match the runtime's fixed step.
constexpr float kDt = 1.0f / 60.0f;

// Counts trigger entries and remembers who came in.
class TriggerProbe : public engine::Behaviour {
  public:
    int entries = 0;
    std::vector<std::string> others;
    std::function<void(Collider&)> onEnter;

    void OnTriggerEnter(Collider& other) override {
        ++entries;
        // The name is copied before onEnter runs, since a handler may destroy the other object.
        others.push_back(other.gameObject()->name);
        if (onEnter) onEnter(other);
    }
};

class PhysicsTest : public ::testing::Test {
  protected:
    // A unit box at `position` with a trigger probe.
    BoxCollider* box(const std::string& name, Vector3 position, bool trigger,
                     Vector3 size = Vector3::one()) {
        GameObject* o = GameObject::create(name);
        o->transform().setPosition(position);
        auto* c = o->addComponent<BoxCollider>();
        c->isTrigger = trigger;
        c->size = size;
        // Solid boxes get a probe too, so tests can check that both sides of a pair hear the same
        // number of entries.
        o->addComponent<TriggerProbe>();
        return c;
    }
    static TriggerProbe* probe(Collider* c) { return c->getComponent<TriggerProbe>(); }

    // A 20 × 20 quad at y = `height`, the shape of a road piece.
    GameObject* floorQuad(float height = 0.0f) {
        GameObject* o = GameObject::create("floor");
        auto* mf = o->addComponent<engine::MeshFilter>();
        setQuad(mf->mesh, height);
        o->addComponent<engine::MeshCollider>();
        return o;
    }
    // The corner order makes both triangles face up: edges (0,0,20) and (20,0,20) give a normal
    // along +y. The revision goes up with each change of the vertices.
    static void setQuad(engine::Mesh& m, float height) {
        m.vertices = {{-10, height, -10}, {-10, height, 10}, {10, height, 10}, {10, height, -10}};
        m.triangles = {0, 1, 2, 0, 2, 3};
        ++m.revision;
    }

    // A simulated body: a box with a dynamic rigid body.
    Rigidbody* dynamicBox(Vector3 position, bool gravity = true, float mass = 1.0f) {
        // A unit box reaches 0.5 below its centre, so on a floor at y = 0 it rests at y = 0.5. Its
        // name "body" is what trigger probes record.
        BoxCollider* c = box("body", position, false);
        auto* rb = c->gameObject()->addComponent<Rigidbody>();
        rb->useGravity = gravity;
        rb->mass = mass;
        rb->setKinematic(false);
        return rb;
    }

    // The world is built on the runtime, so `rt` must be declared first. Members are destroyed in
    // reverse order, which takes the world down before its runtime.
    engine::Runtime rt;
    engine::PhysicsWorld physics{rt};
};

TEST_F(PhysicsTest, RegistersItselfAsTheCurrentWorld) {
    EXPECT_EQ(engine::PhysicsWorld::current(), &physics);
    {
        engine::PhysicsWorld second(rt);
        EXPECT_EQ(engine::PhysicsWorld::current(), &second);
    }
    // The newest world takes the place of the current one, and its end clears the slot. The older
    // world is still alive but is not put back.
    EXPECT_EQ(engine::PhysicsWorld::current(), nullptr);
}

TEST_F(PhysicsTest, TriggersEnterOnceWhileOverlappedAndAgainAfterSeparating) {
    BoxCollider* a = box("a", {0, 0, 0}, true);
    BoxCollider* b = box("b", {5, 0, 0}, true);
    rt.run(3);
    EXPECT_EQ(probe(a)->entries, 0);

    // Two unit boxes overlap while their centres are less than 1 apart on every axis. At x = 0.8
    // they share 0.2.
    b->transform().setPosition({0.8f, 0, 0});
    rt.step();
    EXPECT_EQ(probe(a)->entries, 1);
    EXPECT_EQ(probe(b)->entries, 1);
    EXPECT_EQ(probe(a)->others, std::vector<std::string>{"b"});
    EXPECT_EQ(probe(b)->others, std::vector<std::string>{"a"});

    // Still overlapping, and moving inside the other.
    for (int i = 0; i < 10; ++i) {
        // Moves b from 0.8 to 0.35, overlapping at every step, so a count above 1 would mean that
        // an ongoing overlap is reported again.
        b->transform().setPosition({0.8f - 0.05f * static_cast<float>(i), 0, 0});
        rt.step();
    }
    EXPECT_EQ(probe(a)->entries, 1);
    EXPECT_EQ(probe(b)->entries, 1);

    b->transform().setPosition({5, 0, 0});
    rt.run(2);
    // The second meeting comes along y instead of x, after two steps apart have ended the first
    // one.
    b->transform().setPosition({0, 0.5f, 0});
    rt.step();
    EXPECT_EQ(probe(a)->entries, 2);
    EXPECT_EQ(probe(b)->entries, 2);
}

struct PairCase {
    const char* name;
    bool aTrigger, bTrigger;
    float gap;  // between the faces along x; negative overlaps
    int entries;
};
// GoogleTest finds this by the argument's namespace and prints the case name on a failure instead
// of the raw bytes of the struct.
void PrintTo(const PairCase& c, std::ostream* os) {
    *os << c.name;
}

class PhysicsPairTest : public PhysicsTest, public ::testing::WithParamInterface<PairCase> {};

// The centre distance is 1 + gap, as each box adds half a unit. A gap of -0.2 gives 0.8 and an
// overlap, 0.01 gives 1.01 and a miss. Five steps in the final place would expose repeated
// entries.
TEST_P(PhysicsPairTest, EntriesNeedATriggerAndRealContact) {
    const PairCase& p = GetParam();
    BoxCollider* a = box("a", {0, 0, 0}, p.aTrigger);
    BoxCollider* b = box("b", {30, 0, 0}, p.bTrigger);
    rt.step();
    // Slide in from the side, then hold.
    b->transform().setPosition({1.0f + p.gap + 0.5f, 0, 0});
    // A stop half a unit short of the final place: with a gap of -0.2 the centres are 1.3 apart,
    // so nothing touches yet.
    rt.step();
    b->transform().setPosition({1.0f + p.gap, 0, 0});
    rt.run(5);
    EXPECT_EQ(probe(a)->entries, p.entries);
    EXPECT_EQ(probe(b)->entries, p.entries);
}

INSTANTIATE_TEST_SUITE_P(Physics, PhysicsPairTest,
                         ::testing::Values(PairCase{"TwoTriggers", true, true, -0.2f, 1},
                                           PairCase{"TriggerIntoSolid", true, false, -0.2f, 1},
                                           PairCase{"SolidIntoTrigger", false, true, -0.2f, 1},
                                           PairCase{"TwoSolids", false, false, -0.2f, 0},
                                           PairCase{"NearMiss", true, true, 0.01f, 0},
                                           PairCase{"FarApart", true, true, 3.0f, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LayerCase {
    const char* name;
    int quietA, quietB;  // the layer pair whose triggers are quiet
    int aLayer, bLayer;
    bool aTrigger, bTrigger;
    int entries;
};
void PrintTo(const LayerCase& c, std::ostream* os) {
    *os << c.name;
}

class PhysicsLayerTest : public PhysicsTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(PhysicsLayerTest, QuietLayerPairsReportNoTriggerEntries) {
    const LayerCase& p = GetParam();
    // The pair has no order: quieting 3 and 5 also covers a on layer 5 with b on layer 3. It does
    // not cover two objects both on layer 3. Layer 70 is out of range, has no effect and leaves
    // the entry reported.
    physics.ignoreLayerTriggers(p.quietA, p.quietB);
    BoxCollider* a = box("a", {0, 0, 0}, p.aTrigger);
    BoxCollider* b = box("b", {30, 0, 0}, p.bTrigger);
    a->gameObject()->layer = p.aLayer;
    b->gameObject()->layer = p.bLayer;
    rt.step();
    b->transform().setPosition({0.8f, 0, 0});
    rt.run(5);
    EXPECT_EQ(probe(a)->entries, p.entries);
    EXPECT_EQ(probe(b)->entries, p.entries);
    // Moved apart and back, they meet again (or stay quiet).
    b->transform().setPosition({30, 0, 0});
    rt.run(2);
    b->transform().setPosition({0.8f, 0, 0});
    rt.run(2);
    // Each meeting counts once, so a reporting pair reaches 2 and a quiet one stays at 0.
    EXPECT_EQ(probe(a)->entries, 2 * p.entries);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, PhysicsLayerTest,
    ::testing::Values(LayerCase{"TwoTriggersOnTheQuietLayer", 8, 8, 8, 8, true, true, 0},
                      LayerCase{"TriggerAndSolidOnTheQuietLayer", 8, 8, 8, 8, true, false, 0},
                      LayerCase{"QuietBetweenTwoLayersBothWays", 3, 5, 5, 3, true, true, 0},
                      LayerCase{"OneOnAnotherLayer", 8, 8, 8, 0, true, true, 1},
                      LayerCase{"QuietPairIsNotEachLayerWithItself", 3, 5, 3, 3, true, true, 1},
                      LayerCase{"LayerOutOfRangeStillReports", 70, 70, 70, 70, true, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, SolidBodiesOnAQuietLayerStillCollide) {
    physics.ignoreLayerTriggers(8, 8);
    BoxCollider* ground = box("ground", {0, 0, 0}, false, {10, 1, 10});
    ground->gameObject()->layer = 8;
    Rigidbody* rb = dynamicBox({0, 3, 0});
    rb->gameObject()->layer = 8;
    rt.run(120);
    // The ground is 1 high and centred on 0, so its top is at 0.5. The box adds its half height of
    // 0.5, which gives 1.0. Falling through would mean the quiet layer had switched off solid
    // contact as well.
    EXPECT_NEAR(rb->transform().position().y, 1.0f, 0.05f) << "it lands on the ground";
}

TEST_F(PhysicsTest, CollidersOfOneObjectNeverMeet) {
    BoxCollider* a = box("a", {0, 0, 0}, true);
    auto* second = a->gameObject()->addComponent<BoxCollider>();
    second->isTrigger = true;
    // Shifted by 0.3, the two triggers overlap by 0.7, so only belonging to the same object keeps
    // them from reporting each other.
    second->center = {0.3f, 0, 0};
    rt.run(3);
    EXPECT_EQ(probe(a)->entries, 0);

    // A simulated body is not pushed by its own object's other solid collider.
    Rigidbody* rb = dynamicBox({10, 0, 0}, false);
    rb->gameObject()->addComponent<BoxCollider>()->center = {0.3f, 0.2f, 0};
    rt.run(30);
    // Compared exactly, without a tolerance: gravity is off and nothing else acts, so the
    // slightest push between the two overlapping colliders would show.
    EXPECT_EQ(rb->transform().position(), (Vector3{10, 0, 0}));
}

TEST_F(PhysicsTest, KinematicTriggerRestingOnTheRoadMeshIsNotReported) {
    // Every vehicle body sits on the road; only simulated bodies meet the road surface.
    floorQuad();
    BoxCollider* a = box("a", {0, 3, 0}, true);
    rt.step();
    // At y = 0.4 the bottom of the box is at -0.1, below the road surface, so it really cuts the
    // mesh and still no entry comes.
    a->transform().setPosition({2, 0.4f, 2});
    rt.step();
    EXPECT_TRUE(probe(a)->others.empty());
}

TEST_F(PhysicsTest, OnlyActiveEnabledBehavioursHearTheEntry) {
    BoxCollider* a = box("a", {0, 0, 0}, true);
    // A second probe on the same object. Only this behaviour is disabled, not the collider, so the
    // overlap still happens and the first probe hears it.
    auto* off = a->gameObject()->addComponent<TriggerProbe>();
    off->setEnabled(false);
    BoxCollider* b = box("b", {5, 0, 0}, true);
    rt.step();
    b->transform().setPosition({0.5f, 0, 0});
    rt.step();
    EXPECT_EQ(probe(a)->entries, 1);
    EXPECT_EQ(off->entries, 0);
}

TEST_F(PhysicsTest, DynamicBoxComesToRestOnTheRoadMesh) {
    floorQuad();
    Rigidbody* rb = dynamicBox({1, 3, -2});
    float lowest = 1e9f;
    for (int i = 0; i < 180; ++i) {
        rt.step();
        // The final height alone would hide a deep dip on landing. Tracking the minimum allows the
        // box to sink no more than 0.1 below its rest height of 0.5.
        lowest = std::min(lowest, rb->transform().position().y);
    }
    EXPECT_GT(lowest, 0.4f);
    EXPECT_NEAR(rb->transform().position().y, 0.5f, 0.05f);
    EXPECT_NEAR(rb->transform().position().x, 1.0f, 0.05f);
    EXPECT_LT(rb->velocity().magnitude(), 0.05f);
}

struct RestCase {
    const char* name;
    Vector3 center;
    Vector3 scale;
    // Expected y of the object, not of its box: half the scaled height minus the scaled centre.
    // TallScale gives 2 * 0.5 - 0 = 1. ScaledCentre gives 2 * 0.5 - 2 * 0.5 = 0, which fails if
    // the scale is applied to the size but not to the centre.
    float restY;
};
void PrintTo(const RestCase& c, std::ostream* os) {
    *os << c.name;
}

class PhysicsRestTest : public PhysicsTest, public ::testing::WithParamInterface<RestCase> {};

TEST_P(PhysicsRestTest, BoxCentreAndScaleShapeTheBody) {
    const RestCase& p = GetParam();
    floorQuad();
    Rigidbody* rb = dynamicBox({0, 4, 0});
    // Scale and centre are changed before the first step, so the body is first simulated with its
    // final shape.
    rb->transform().localScale = p.scale;
    rb->getComponent<BoxCollider>()->center = p.center;
    rt.run(240);
    EXPECT_NEAR(rb->transform().position().y, p.restY, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Physics, PhysicsRestTest,
                         ::testing::Values(RestCase{"Plain", {0, 0, 0}, {1, 1, 1}, 0.5f},
                                           RestCase{"RaisedCentre", {0, 0.5f, 0}, {1, 1, 1}, 0.0f},
                                           RestCase{"TallScale", {0, 0, 0}, {1, 2, 1}, 1.0f},
                                           RestCase{"ScaledCentre", {0, 0.5f, 0}, {2, 2, 2}, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// A rigid body simulates the first of its object's colliders that takes part; the others follow
// the object. It rests on the small box while that one is there, on the big one without it.
TEST(PhysicsPrimary, TheFirstColliderThatTakesPartIsTheSimulatedOne) {
    enum class Small { Kept, Disabled, Removed, AddedAfter };
    const struct {
        const char* name;
        Small small;
        // Half the height of the box that carries the body: 0.5 for the small one, 1.5 for the big
        // one. In the first case the big box reaches down to 0.5 - 1.5 = -1, through the road, and
        // must not hold the body up.
        float restY;
    } cases[] = {
        {"both", Small::Kept, 0.5f},
        {"small one disabled", Small::Disabled, 1.5f},
        {"small one removed", Small::Removed, 1.5f},
        {"small one added after the big one", Small::AddedAfter, 1.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a runtime and world of its own, so no floor or body is left over from the
        // one before.
        engine::Runtime runtime;
        engine::PhysicsWorld world{runtime};
        GameObject* floor = GameObject::create("floor");
        auto* mf = floor->addComponent<engine::MeshFilter>();
        mf->mesh.vertices = {{-10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {10, 0, -10}};
        mf->mesh.triangles = {0, 1, 2, 0, 2, 3};
        floor->addComponent<engine::MeshCollider>();
        GameObject* o = GameObject::create("body");
        o->transform().setPosition({0, 4, 0});
        BoxCollider* small = nullptr;
        // The order of the addComponent calls is what this case is about: the small box is
        // attached either before or after the big one.
        if (c.small != Small::AddedAfter) small = o->addComponent<BoxCollider>();
        o->addComponent<BoxCollider>()->size = {3, 3, 3};
        if (c.small == Small::AddedAfter) small = o->addComponent<BoxCollider>();
        auto* rb = o->addComponent<Rigidbody>();
        rb->setKinematic(false);
        // One step with both colliders in place, so that disabling or removing the small one has
        // to move a body already being simulated over to the big one.
        runtime.step();
        if (c.small == Small::Disabled) small->enabled = false;
        if (c.small == Small::Removed) engine::destroy(small);
        runtime.run(240);
        EXPECT_NEAR(o->transform().position().y, c.restY, 0.05f);
    }
}

TEST_F(PhysicsTest, RebuiltRoadMeshIsTheOneBodiesLandOn) {
    GameObject* floor = floorQuad();
    Rigidbody* rb = dynamicBox({0, 6, 0});
    // Kinematic, the body waits at y = 6 while the step takes in the old floor at y = 0. After the
    // rebuild it should rest at 2 + 0.5 = 2.5; a result of 0.5 would mean the old shape was still
    // in use.
    rb->setKinematic(true);
    rt.step();
    setQuad(floor->getComponent<engine::MeshFilter>()->mesh, 2.0f);
    floor->getComponent<engine::MeshCollider>()->rebuild();
    rb->setKinematic(false);
    rt.run(180);
    EXPECT_NEAR(rb->transform().position().y, 2.5f, 0.05f);
}

TEST_F(PhysicsTest, TriggerTurnedSolidLandsInsteadOfFallingThrough) {
    floorQuad();
    Rigidbody* rb = dynamicBox({0, 2, 0});
    auto* c = rb->getComponent<BoxCollider>();
    c->isTrigger = true;
    rb->setKinematic(true);
    rt.run(3);
    // Both changes are made between two steps, after three steps as a kinematic trigger. The body
    // must pick up the new solid state together with the dynamic one, or it would drop through the
    // road.
    c->isTrigger = false;
    rb->setKinematic(false);
    rt.run(180);
    EXPECT_NEAR(rb->transform().position().y, 0.5f, 0.05f);
}

struct PushCase {
    const char* name;
    engine::ForceMode mode;
    float mass;
    // A force acts for one step: 500 / 60 / 1 = 8.33, or 2.08 with a mass of 4. An impulse is
    // divided by the mass alone: 500 / 1 = 500, or 125 with a mass of 4.
    float speedAfterOneStep;
};
void PrintTo(const PushCase& c, std::ostream* os) {
    *os << c.name;
}

class PhysicsPushTest : public PhysicsTest, public ::testing::WithParamInterface<PushCase> {};

TEST_P(PhysicsPushTest, ForceLastsOneStepImpulseActsAtOnce) {
    const PushCase& p = GetParam();
    Rigidbody* rb = dynamicBox({0, 10, 0}, false, p.mass);
    rt.step();
    rb->addForce(rb->transform().forward() * 500.0f, p.mode);
    rt.step();
    EXPECT_NEAR(rb->velocity().z, p.speedAfterOneStep, 1e-3f);
    // Read after the step that took the push, so the distance below covers ten steps at constant
    // speed: for "Force" 8.33 * 10 / 60 = 1.39.
    float z = rb->transform().position().z;
    rt.run(10);
    EXPECT_NEAR(rb->velocity().z, p.speedAfterOneStep, 1e-3f) << "the push must not repeat";
    EXPECT_NEAR(rb->transform().position().z, z + p.speedAfterOneStep * 10 * kDt, 1e-2f);
    EXPECT_NEAR(rb->transform().position().x, 0.0f, 1e-4f);
    EXPECT_NEAR(rb->transform().position().y, 10.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, PhysicsPushTest,
    ::testing::Values(PushCase{"Force", engine::ForceMode::Force, 1.0f, 500.0f * kDt},
                      PushCase{"ForceHeavy", engine::ForceMode::Force, 4.0f, 125.0f * kDt},
                      PushCase{"Impulse", engine::ForceMode::Impulse, 1.0f, 500.0f},
                      PushCase{"ImpulseHeavy", engine::ForceMode::Impulse, 4.0f, 125.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, TorqueSpinsAboutItsAxis) {
    Rigidbody* rb = dynamicBox({0, 10, 0}, false);
    rt.step();
    rb->addTorque({0, 20, 0});
    rt.step();
    Vector3 w = rb->angularVelocity();
    EXPECT_GT(w.y, 0.5f);
    EXPECT_NEAR(w.x, 0.0f, 1e-4f);
    EXPECT_NEAR(w.z, 0.0f, 1e-4f);
    rt.run(20);
    Quaternion q = rb->transform().rotation();
    // Follows from the check above: 0.5 radians a second kept up for 20 steps is 0.17 radians,
    // about 9.5 degrees, so 5 leaves room.
    EXPECT_GT(Quaternion::angle(q, Quaternion::identity()), 5.0f);
    EXPECT_NEAR((q * Vector3::up()).y, 1.0f, 1e-3f) << "spins about y only";
}

TEST_F(PhysicsTest, ForceAddedRightAfterTurningDynamicIsApplied) {
    Rigidbody* rb = dynamicBox({0, 10, 0}, false);
    rb->setKinematic(true);
    BoxCollider* hit = box("hit", {10, 10, 0}, true);
    // This runs in the middle of a step, from the trigger entry. The force must outlast the switch
    // to dynamic and wait for a step that simulates the body.
    probe(hit)->onEnter = [&](Collider&) {
        rb->setKinematic(false);
        rb->addForce({0, 0, 600});
    };
    rt.step();
    hit->transform().setPosition({0.5f, 10, 0});
    rt.step();  // the entry turns the body dynamic and pushes it
    rt.step();
    // 600 / 60 / 1 = 10: the force was applied exactly once. Lost it would give 0, applied in two
    // steps 20.
    EXPECT_NEAR(rb->velocity().z, 10.0f, 1e-3f);
}

TEST_F(PhysicsTest, ForceOnAKinematicBodyIsDropped) {
    Rigidbody* rb = dynamicBox({0, 10, 0}, false);
    rb->setKinematic(true);
    rb->addForce({0, 0, 600});
    rt.step();
    rb->setKinematic(false);
    rt.step();
    // Had the force been kept until the body turned dynamic, it would now move at 600 / 60 = 10.
    EXPECT_NEAR(rb->velocity().z, 0.0f, 1e-4f);
}

TEST_F(PhysicsTest, KinematicAgainFollowsItsObject) {
    Rigidbody* rb = dynamicBox({0, 10, 0});
    rt.run(20);
    // Makes sure the body really was falling, so that the zero velocity checked below comes from
    // turning kinematic.
    ASSERT_LT(rb->transform().position().y, 9.5f);
    rb->setKinematic(true);
    rb->transform().setPosition({20, 5, 0});
    rt.run(10);
    EXPECT_EQ(rb->transform().position(), (Vector3{20, 5, 0})) << "gravity no longer moves it";
    EXPECT_EQ(rb->velocity(), Vector3::zero());
    EXPECT_EQ(rb->angularVelocity(), Vector3::zero());

    // Its body is where the object is: a trigger there meets it.
    BoxCollider* t = box("t", {20.5f, 5, 0}, true);
    rt.step();
    EXPECT_EQ(probe(t)->others, std::vector<std::string>{"body"});
}

// The world keeps each collider's rigid body between steps: one added to an object whose
// collider already takes part simulates it, and once it is destroyed the collider follows its
// object again.
TEST_F(PhysicsTest, RigidBodyAddedOrDestroyedLaterIsSeen) {
    BoxCollider* c = box("body", {0, 10, 0}, false);
    // These steps let the world settle on "no rigid body" for this collider, so the one added next
    // has to replace that answer.
    rt.run(3);
    ASSERT_EQ(c->transform().position(), (Vector3{0, 10, 0})) << "no rigid body: it stays put";

    auto* rb = c->gameObject()->addComponent<Rigidbody>();
    rb->setKinematic(false);
    rt.run(20);
    ASSERT_LT(c->transform().position().y, 9.5f) << "the rigid body added later falls";

    engine::destroy(rb);
    rt.step();
    // Read one step after destroy(), because the component goes away with the frame and not at the
    // call. From here on the position must stay exactly the same.
    const Vector3 stopped = c->transform().position();
    rt.run(10);
    EXPECT_EQ(c->transform().position(), stopped) << "without its rigid body it falls no more";
}

// A kinematic body that moved for a long time with no dynamic body about still meets the first
// one at its own speed: it is not credited with the whole way it came since it was made.
TEST_F(PhysicsTest, AKinematicBodyPushesTheFirstDynamicOneAtItsOwnSpeed) {
    constexpr float kStep = 0.05f;  // 3 units a second
    BoxCollider* pusher = box("pusher", {0, 5, 0}, false);
    pusher->gameObject()->addComponent<Rigidbody>()->setKinematic(true);
    float x = 0;
    for (int i = 0; i < 120; ++i) {
        x += kStep;
        pusher->transform().setPosition({x, 5, 0});
        rt.step();
    }
    // When the pusher makes its next move of 0.05, the centres are 0.98 apart: an overlap of 0.02,
    // so contact comes in the first step of the loop below.
    Rigidbody* pushed = dynamicBox({x + kStep + 0.98f, 5, 0}, /*gravity=*/false);
    for (int i = 0; i < 5; ++i) {
        x += kStep;
        pusher->transform().setPosition({x, 5, 0});
        rt.step();
    }
    // The bounds are half and twice the pusher's 3 units a second, so 1.5 to 6. Credited with its
    // whole way of 6 units in one step, it would push at 360.
    EXPECT_GT(pushed->velocity().x, 0.5f * kStep / kDt);
    EXPECT_LT(pushed->velocity().x, 2.0f * kStep / kDt);
}

TEST_F(PhysicsTest, MovingADynamicBodyByHandTeleportsIt) {
    Rigidbody* rb = dynamicBox({0, 10, 0}, false);
    rb->setVelocity({0, 0, 3});
    rt.run(5);
    rb->transform().setPosition({-40, 2, 0});
    rt.step();
    EXPECT_NEAR(rb->transform().position().x, -40.0f, 1e-4f);
    // The five steps before the move had carried it to z = 0.25. The new place replaces that, but
    // the velocity stays, so one more step gives 3 / 60 = 0.05. The jump to x = -40 adds no speed.
    EXPECT_NEAR(rb->transform().position().z, 3.0f * kDt, 1e-3f);
}

enum class Removal { Destroy, DestroyCollider, Deactivate, DeactivateParent, DisableCollider };

struct RemovalCase {
    const char* name;
    Removal how;
};
void PrintTo(const RemovalCase& c, std::ostream* os) {
    *os << c.name;
}

class PhysicsRemovalTest : public PhysicsTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(PhysicsRemovalTest, BodyLeavesWithItsCollider) {
    GameObject* parent = GameObject::create("parent");
    BoxCollider* a = box("a", {0, 0, 0}, true);
    a->transform().setParent(&parent->transform());
    BoxCollider* b = box("b", {0.5f, 0, 0}, true);
    rt.step();
    // Only colliders count as bodies, so the bare parent object adds none.
    ASSERT_EQ(physics.bodyCount(), 2);
    ASSERT_EQ(probe(b)->entries, 1);

    switch (GetParam().how) {
        case Removal::Destroy:
            engine::destroy(a->gameObject());
            break;
        case Removal::DestroyCollider:
            engine::destroy(a);
            break;
        case Removal::Deactivate:
            a->gameObject()->setActive(false);
            break;
        case Removal::DeactivateParent:
            parent->setActive(false);
            break;
        case Removal::DisableCollider:
            a->enabled = false;
            break;
    }
    rt.run(2);
    EXPECT_EQ(physics.bodyCount(), 1);

    // Brought back, it enters again.
    if (GetParam().how == Removal::Deactivate) a->gameObject()->setActive(true);
    if (GetParam().how == Removal::DeactivateParent) parent->setActive(true);
    if (GetParam().how == Removal::DisableCollider) a->enabled = true;
    rt.step();
    bool back = GetParam().how != Removal::Destroy && GetParam().how != Removal::DestroyCollider;
    EXPECT_EQ(physics.bodyCount(), back ? 2 : 1);
    // The probe on b hears a second entry when a returns, although b never moved: leaving the
    // world ended the old overlap.
    EXPECT_EQ(probe(b)->entries, back ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Physics, PhysicsRemovalTest,
    ::testing::Values(RemovalCase{"Destroy", Removal::Destroy},
                      RemovalCase{"DestroyCollider", Removal::DestroyCollider},
                      RemovalCase{"Deactivate", Removal::Deactivate},
                      RemovalCase{"DeactivateParent", Removal::DeactivateParent},
                      RemovalCase{"DisableCollider", Removal::DisableCollider}),
    [](const auto& info) { return std::string(info.param.name); });

// Bodies that keep still for a while sleep; whichever of two still bodies moves, they meet.
struct StillCase {
    const char* name;
    int stillFrames;
    bool moveTheFirst;  // else the second moves
};
void PrintTo(const StillCase& c, std::ostream* os) {
    *os << c.name;
}

class PhysicsStillTest : public PhysicsTest, public ::testing::WithParamInterface<StillCase> {};

TEST_P(PhysicsStillTest, StillBodiesStillMeetWhenOneMoves) {
    BoxCollider* a = box("a", {0, 0, 0}, true);
    BoxCollider* b = box("b", {5, 0, 0}, true);
    rt.run(GetParam().stillFrames);
    ASSERT_EQ(probe(a)->entries, 0);
    if (GetParam().moveTheFirst) {
        // Either move leaves the centres 0.8 apart, 4.2 against 5 or 0 against 0.8, so all cases
        // expect the same result.
        a->transform().setPosition({4.2f, 0, 0});
    } else {
        b->transform().setPosition({0.8f, 0, 0});
    }
    rt.step();
    EXPECT_EQ(probe(a)->entries, 1);
    EXPECT_EQ(probe(b)->entries, 1);
    // Resting together, then parted and brought together again after a still spell.
    rt.run(GetParam().stillFrames);
    EXPECT_EQ(probe(a)->entries, 1);
    b->transform().setPosition({20, 0, 0});
    // The extra step gives even the shortest case two steps apart, enough to end the overlap.
    rt.run(GetParam().stillFrames + 1);
    // Uses a's current place, since a is at 0 or at 4.2 depending on the case.
    b->transform().setPosition(a->transform().position());
    rt.step();
    EXPECT_EQ(probe(a)->entries, 2);
}

INSTANTIATE_TEST_SUITE_P(Physics, PhysicsStillTest,
                         ::testing::Values(StillCase{"OneStillStep", 1, false},
                                           StillCase{"SleepingOtherMoves", 10, false},
                                           StillCase{"SleeperMoves", 10, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A body that fell asleep on the road still carries a box dropped onto it later.
TEST_F(PhysicsTest, BoxLandsOnAStillRoadAfterLongRest) {
    floorQuad();
    // Half a second with nothing but the road, before the box exists.
    rt.run(30);
    Rigidbody* rb = dynamicBox({0, 2, 0});
    rt.run(180);
    EXPECT_NEAR(rb->transform().position().y, 0.5f, 0.05f);
}

// Colliders attached before the world exists, copies of a template, and colliders added to an
// object later all take part; the template itself does not.
TEST(PhysicsRegistry, ColliderFromEveryWayOfMakingOneTakesPart) {
    engine::Runtime rt;
    GameObject* early = GameObject::create("early");
    early->addComponent<BoxCollider>()->isTrigger = true;
    GameObject* tmpl = GameObject::createTemplate("template");
    tmpl->addComponent<BoxCollider>()->isTrigger = true;
    // Built after the first two colliders were attached, so it has to find the ones that already
    // exist instead of relying on word of new ones.
    engine::PhysicsWorld physics(rt);
    rt.step();
    EXPECT_EQ(physics.bodyCount(), 1) << "the early collider only, not the template";

    GameObject* copy = engine::instantiate(*tmpl);
    copy->transform().setPosition({10, 0, 0});
    GameObject* late = GameObject::create("late");
    late->transform().setPosition({20, 0, 0});
    rt.step();
    // The early collider and the copy. `late` is already in the scene but has no collider yet, so
    // it does not count.
    EXPECT_EQ(physics.bodyCount(), 2);
    late->addComponent<BoxCollider>();
    rt.step();
    EXPECT_EQ(physics.bodyCount(), 3);
}

TEST_F(PhysicsTest, DestroyedBodyIsGoneAtTheEndOfItsFrame) {
    floorQuad();
    Rigidbody* rb = dynamicBox({0, 3, 0});
    rt.run(5);
    ASSERT_EQ(physics.bodyCount(), 2);
    engine::destroy(rb->gameObject());
    rt.step();
    EXPECT_EQ(physics.bodyCount(), 1);
    // Runs on after the removal, so that anything still referring to the destroyed body would be
    // used here.
    rt.run(3);
}

TEST_F(PhysicsTest, HandlerMayDestroyTheOtherObject) {
    BoxCollider* a = box("a", {0, 0, 0}, true);
    BoxCollider* b = box("b", {5, 0, 0}, true);
    BoxCollider* c = box("c", {-5, 0, 0}, true);
    // Both entries reach a in the same step, so the first destroy() happens with the second entry
    // still to come; neither may be lost. Only a's count is checked, so it doesn't matter that the
    // faces of b and c meet at x = 0.
    probe(a)->onEnter = [](Collider& other) { engine::destroy(other.gameObject()); };
    rt.step();
    b->transform().setPosition({0.5f, 0, 0});
    c->transform().setPosition({-0.5f, 0, 0});
    rt.step();
    EXPECT_EQ(probe(a)->entries, 2);
    EXPECT_EQ(physics.bodyCount(), 1);
    rt.run(3);
    EXPECT_EQ(probe(a)->entries, 2);
}

TEST_F(PhysicsTest, HandlerThatSwitchesTheOtherOffSilencesIt) {
    BoxCollider* a = box("a", {0, 0, 0}, true);
    BoxCollider* b = box("b", {5, 0, 0}, true);
    // Whichever side hears first switches the other one off.
    probe(a)->onEnter = [](Collider& other) { other.gameObject()->setActive(false); };
    probe(b)->onEnter = [](Collider& other) { other.gameObject()->setActive(false); };
    rt.step();
    b->transform().setPosition({0.5f, 0, 0});
    rt.step();
    // The order of the two calls is left open, so only the sum is fixed: 2 would mean that an
    // object switched off a moment before was still told.
    EXPECT_EQ(probe(a)->entries + probe(b)->entries, 1);
}

// The same scene twice gives the same tumble, bit for bit.
TEST(PhysicsDeterminism, SameInputsSameResult) {
    // The runtime and world live inside the lambda, so the second run starts without anything left
    // from the first.
    auto simulate = [] {
        engine::Runtime rt;
        engine::PhysicsWorld physics(rt);
        GameObject* floor = GameObject::create("floor");
        auto* mf = floor->addComponent<engine::MeshFilter>();
        mf->mesh.vertices = {{-10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {10, 0, -10}};
        mf->mesh.triangles = {0, 1, 2, 0, 2, 3};
        floor->addComponent<engine::MeshCollider>();
        std::vector<Rigidbody*> bodies;
        for (int i = 0; i < 3; ++i) {
            GameObject* o = GameObject::create("b");
            // The boxes are 1.2 apart in height but only 0.3 sideways, and each is tilted 10
            // degrees more than the last. They fall onto each other, which brings contacts between
            // bodies into the comparison.
            o->transform().setPosition({0.3f * static_cast<float>(i), 1.0f + 1.2f * i, 0.1f * i});
            o->transform().setEulerAngles({10.0f * i, 20, 5});
            o->addComponent<BoxCollider>();
            auto* rb = o->addComponent<Rigidbody>();
            rb->setKinematic(false);
            rb->addTorque({3, 1, 2}, engine::ForceMode::Impulse);
            bodies.push_back(rb);
        }
        rt.run(120);
        std::vector<float> out;
        for (Rigidbody* rb : bodies) {
            Vector3 p = rb->transform().position();
            Quaternion q = rb->transform().rotation();
            // Seven floats for each body, 21 in all, and they are compared with no tolerance. Even
            // a rotation stored with the opposite sign would count as a difference.
            out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        return out;
    };
    std::vector<float> first = simulate();
    EXPECT_EQ(first, simulate());
}

}  // namespace
