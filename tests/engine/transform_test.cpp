// Transforms (world pose through parents, re-parenting, lookups, directions), rotations and
// random numbers.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <climits>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/runtime.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using engine::Quaternion;
using engine::Vector3;

std::string show(Vector3 v) {
    std::ostringstream s;
    s << "(" << v.x << ", " << v.y << ", " << v.z << ")";
    return s.str();
}

::testing::AssertionResult near(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
    if ((actual - expected).magnitude() <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << show(actual) << " is not " << show(expected);
}

// Same rotation, whatever the quaternion's sign.
::testing::AssertionResult sameRotation(Quaternion a, Quaternion b) {
    // A quaternion and its negation describe the same turn and give a dot product of -1, hence the
    // absolute value. Both inputs must have unit length. The dot is then the cosine of half the
    // angle between them, so the limit lets through a difference of about half a degree.
    if (std::fabs(Quaternion::dot(a, b)) > 1.0f - 1e-5f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "rotations differ by " << Quaternion::angle(a, b) << " degrees";
}

// Distance between two angles in degrees, across the 0/360 seam.
float angleGap(float a, float b) {
    // std::remainder brings the difference into -180 to 180, so 359.99 against 0 gives a gap of
    // 0.01 instead of 359.99.
    return std::fabs(std::remainder(a - b, 360.0f));
}

class TransformTest : public ::testing::Test {
  protected:
    // With no parent given, the new object is a root. The tests keep the returned reference and
    // never delete the object themselves.
    engine::Transform& make(const std::string& name, engine::Transform* parent = nullptr) {
        return engine::GameObject::create(name, parent)->transform();
    }
    // GoogleTest builds a new fixture for each TEST_F, so each test creates its objects under its
    // own runtime.
    engine::Runtime rt;
};

// ---- world pose ----

struct Pose {
    Vector3 position;
    Vector3 euler;
    // Cases that leave the scale out get (1, 1, 1). A zero scale here would collapse the children
    // onto their parent.
    Vector3 scale = Vector3::one();
};

TEST_F(TransformTest, WorldPoseComposesThroughParents) {
    struct Case {
        const char* name;
        std::vector<Pose> chain;  // root first; the last one is measured
        Vector3 position;
        Vector3 forward;
    };
    // A local position is scaled, then turned, then moved by its parent. In "moved, turned and
    // scaled", (0, 0, 1) doubles to (0, 0, 2), the 90 degree turn about y takes it to (2, 0, 0),
    // and the parent's position makes it (3, 0, 0). In "three levels" the second link sits at (2,
    // 5, 0) with the two turns adding up to 180 degrees, so the last link's (0, 0, 1) points along
    // -z and ends at (2, 5, -1).
    const Case cases[] = {
        {"moved parent", {{{10, 0, 0}, {}}, {{0, 0, 5}, {}}}, {10, 0, 5}, {0, 0, 1}},
        {"turned parent", {{{}, {0, 90, 0}}, {{0, 0, 1}, {}}}, {1, 0, 0}, {1, 0, 0}},
        {"scaled parent", {{{}, {}, {2, 2, 2}}, {{1, 0, 0}, {}}}, {2, 0, 0}, {0, 0, 1}},
        {"uneven scale", {{{}, {}, {2, 1, 3}}, {{1, 1, 1}, {}}}, {2, 1, 3}, {0, 0, 1}},
        {"moved, turned and scaled",
         {{{1, 0, 0}, {0, 90, 0}, {2, 2, 2}}, {{0, 0, 1}, {}}},
         {3, 0, 0},
         {1, 0, 0}},
        {"three levels",
         {{{0, 5, 0}, {0, 90, 0}}, {{0, 0, 2}, {0, 90, 0}}, {{0, 0, 1}, {}}},
         {2, 5, -1},
         {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Transform* t = nullptr;
        for (const Pose& p : c.chain) {
            // The previous link becomes the parent of the next one. The first gets null and is the
            // root, and after the loop t is the last link, the one the checks measure.
            t = &make("link", t);
            t->localPosition = p.position;
            t->setLocalEulerAngles(p.euler);
            t->localScale = p.scale;
        }
        EXPECT_TRUE(near(t->position(), c.position));
        EXPECT_TRUE(near(t->forward(), c.forward));

        // Setting a world position lands on it exactly, and points map back and forth.
        t->setPosition({4, -2, 7});
        EXPECT_TRUE(near(t->position(), {4, -2, 7}));
        Vector3 local{0.5f, -1.5f, 2.0f};
        EXPECT_TRUE(near(t->inverseTransformPoint(t->transformPoint(local)), local));
    }
}

TEST_F(TransformTest, SetParentKeepsTheWorldOrTheLocalPose) {
    for (bool worldPositionStays : {true, false}) {
        SCOPED_TRACE(worldPositionStays ? "world pose stays" : "local pose stays");
        // Each pass makes its own pair, so the child counts and indices checked below start from
        // nothing.
        engine::Transform& parent = make("parent");
        parent.localPosition = {5, 0, 0};
        parent.setLocalEulerAngles({0, 90, 0});
        parent.localScale = {2, 2, 2};
        engine::Transform& child = make("child");
        child.localPosition = {1, 2, 3};

        child.setParent(&parent, worldPositionStays);
        EXPECT_EQ(child.parent(), &parent);
        EXPECT_EQ(parent.getChild(0), &child);
        if (worldPositionStays) {
            // To stay at world (1, 2, 3) the child needs a new local position. Its offset from the
            // parent is (-4, 2, 3), which turned back by 90 degrees is (-3, 2, -4) and divided by
            // the scale of 2 is (-1.5, 1, -2).
            EXPECT_TRUE(near(child.position(), {1, 2, 3}));
            EXPECT_TRUE(near(child.forward(), {0, 0, 1}));
            EXPECT_TRUE(near(child.lossyScale(), {1, 1, 1}));
        } else {
            EXPECT_EQ(child.localPosition, (Vector3{1, 2, 3}));
            // The untouched local (1, 2, 3) is now read in the parent's space: doubled to (2, 4,
            // 6), turned to (6, 4, -2), then moved by (5, 0, 0).
            EXPECT_TRUE(near(child.position(), {11, 4, -2}));
            EXPECT_TRUE(near(child.forward(), {1, 0, 0}));
        }

        // Back to the root with the world pose kept.
        const Vector3 world = child.position();
        // This relies on the default for the second argument, which has to keep the world pose.
        // Without a parent, local and world position are the same thing, so both are compared with
        // the saved value.
        child.setParent(nullptr);
        EXPECT_EQ(child.parent(), nullptr);
        EXPECT_EQ(parent.childCount(), 0);
        EXPECT_TRUE(near(child.position(), world));
        EXPECT_TRUE(near(child.localPosition, world));
    }
}

// Either call would close a loop in the parent chain, and a walk up to the root would then never
// end. A refused call must leave both parent links as they were.
TEST_F(TransformTest, ObjectCannotBecomeAChildOfItsOwnDescendant) {
    engine::Transform& car = make("car");
    engine::Transform& wheel = make("wheel", &car);
    LogCapture capture;
    car.setParent(&wheel);
    EXPECT_EQ(car.parent(), nullptr);
    EXPECT_EQ(wheel.parent(), &car);
    car.setParent(&car);
    EXPECT_EQ(car.parent(), nullptr);
    EXPECT_NE(capture.text().find("[error]"), std::string::npos);
}

TEST_F(TransformTest, FindWalksNamedPathsAndGetChildChecksItsIndex) {
    engine::Transform& car = make("car");
    engine::Transform& body = make("body", &car);
    engine::Transform& door = make("door", &body);
    engine::Transform& wheel = make("wheel", &car);

    EXPECT_EQ(car.find("body"), &body);
    EXPECT_EQ(car.find("body/door"), &door);
    EXPECT_EQ(car.find("wheel"), &wheel);
    EXPECT_EQ(car.find("door"), nullptr) << "only a path from a direct child is found";
    EXPECT_EQ(car.find("body/seat"), nullptr);
    EXPECT_EQ(car.find("seat/door"), nullptr);
    EXPECT_EQ(door.root(), &car);
    EXPECT_TRUE(door.isChildOf(&car));
    EXPECT_FALSE(car.isChildOf(&door));

    EXPECT_EQ(car.childCount(), 2);
    EXPECT_EQ(car.getChild(0), &body);
    EXPECT_EQ(car.getChild(1), &wheel);
    // Capturing starts only after the find calls, so the text searched below comes from getChild
    // alone.
    LogCapture capture;
    // With two children, 2 is the first index past the end and -1 the nearest one below the start.
    EXPECT_EQ(car.getChild(2), nullptr);
    EXPECT_EQ(car.getChild(-1), nullptr);
    EXPECT_NE(capture.text().find("out of range"), std::string::npos) << capture.text();

    // Moving the wheel to the front pushes the body from index 0 to 1; the order changes but no
    // child is lost.
    wheel.setSiblingIndex(0);
    EXPECT_EQ(car.getChild(0), &wheel);
    EXPECT_EQ(body.siblingIndex(), 1);
}

// ---- directions ----

TEST_F(TransformTest, DirectionsFollowTheRotation) {
    // Left-handed, y up, z forward; Euler angles apply z, then x, then y.
    struct Case {
        Vector3 euler;
        Vector3 forward, right, up;
    };
    // The rows with two angles pin down the order of the turns. For (0, 90, 90) the z turn first
    // takes up to (-1, 0, 0), and the y turn then takes that to (0, 0, 1). Applied the other way
    // round, up would end at (-1, 0, 0).
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 90, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{90, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 90}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {{0, 90, 90}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{90, 90, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}},
    };
    // One transform serves all rows, so setEulerAngles has to replace the old rotation and not add
    // to it.
    engine::Transform& t = make("t");
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.euler));
        t.setEulerAngles(c.euler);
        EXPECT_TRUE(near(t.forward(), c.forward));
        EXPECT_TRUE(near(t.right(), c.right));
        EXPECT_TRUE(near(t.up(), c.up));
    }
}

TEST_F(TransformTest, LookAtAndSetForwardAimInWorldSpace) {
    engine::Transform& parent = make("parent");
    // The parent is both turned and moved, so a result computed in local space instead of world
    // space would miss the expected direction.
    parent.setEulerAngles({0, 90, 30});
    parent.localPosition = {3, 1, -2};
    struct Case {
        const char* name;
        Vector3 from, target;
    };
    const Case cases[] = {
        {"ahead", {1, 0, 1}, {1, 0, 5}},
        {"sideways", {1, 0, 1}, {4, 0, 1}},
        {"behind and below", {0, 0, 0}, {-1, -2, -3}},
        {"straight up", {0, 0, 0}, {0, 5, 0}},
    };
    // The cast gives both list elements the same pointer type; a bare nullptr beside &parent would
    // not let the list's type be deduced.
    for (engine::Transform* under : {static_cast<engine::Transform*>(nullptr), &parent}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (under ? " under a turned parent" : ""));
            engine::Transform& t = make("aim", under);
            t.setPosition(c.from);
            t.lookAt(c.target);
            const Vector3 dir = (c.target - c.from).normalized();
            EXPECT_TRUE(near(t.forward(), dir));
            EXPECT_NEAR(Vector3::dot(t.up(), dir), 0.0f, 1e-4f);
            // For the "straight up" case the up vector has to lie flat, so its y is about 0 and
            // rounding may put it just below. That is why the limit is slightly negative.
            EXPECT_GE(t.up().y, -1e-4f) << "the up vector leans to world up";

            // The transform still has the tilt left by lookAt, so this also checks that setForward
            // sets the roll afresh and ends upright.
            t.setForward({0, 0, -1});
            EXPECT_TRUE(near(t.forward(), {0, 0, -1}));
            EXPECT_TRUE(near(t.up(), {0, 1, 0}));
        }
    }
}

TEST_F(TransformTest, LookAtItsOwnPositionChangesNothing) {
    engine::Transform& t = make("t");
    t.setPosition({1, 2, 3});
    t.setEulerAngles({10, 20, 30});
    const Quaternion before = t.rotation();
    // The target minus the position is a zero vector, which has no direction to aim along, so the
    // old rotation has to stay.
    t.lookAt(Vector3{1, 2, 3});
    EXPECT_TRUE(sameRotation(t.rotation(), before));
}

// ---- rotations ----

TEST(QuaternionTest, EulerAnglesRoundTrip) {
    // Each x lies less than 90 degrees from level. Beyond that the same rotation has a second set
    // of angles, as (100, 0, 0) equals (80, 180, 180), and comparing angle by angle would fail.
    const Vector3 cases[] = {{0, 0, 0},      {30, 45, 60}, {350, 10, 200}, {10, 270, 5},
                             {80, 120, 300}, {0, 180, 0},  {275, 359, 1},  {45, 0, 180}};
    for (Vector3 e : cases) {
        SCOPED_TRACE(show(e));
        Vector3 back = Quaternion::euler(e).eulerAngles();
        // A zero angle may come back as just under 360, so the gap is measured across the seam.
        EXPECT_LT(angleGap(back.x, e.x), 1e-2f);
        EXPECT_LT(angleGap(back.y, e.y), 1e-2f);
        EXPECT_LT(angleGap(back.z, e.z), 1e-2f);
        for (float a : {back.x, back.y, back.z}) {
            EXPECT_GE(a, 0.0f);
            EXPECT_LT(a, 360.0f);
        }
    }
}

TEST(QuaternionTest, EulerAnglesAtStraightUpOrDownGiveTheSameRotation) {
    // At x = 90 or 270 the y and z turns share one axis and only their combination is fixed: (90,
    // 10, 25) is the same rotation as (90, 345, 0). The angles may therefore differ after a round
    // trip, and the rotations are compared instead.
    for (Vector3 e : {Vector3{90, 30, 0}, Vector3{270, 40, 0}, Vector3{90, 10, 25}}) {
        SCOPED_TRACE(show(e));
        Quaternion q = Quaternion::euler(e);
        EXPECT_TRUE(sameRotation(Quaternion::euler(q.eulerAngles()), q));
    }
}

TEST(QuaternionTest, LookRotationPointsForwardWithUpUpright) {
    // Some directions are not unit length, so the result's own length is checked too. The last one
    // is parallel to the up vector, which leaves the roll undefined by the inputs.
    const Vector3 cases[] = {{1, 0, 0}, {0, 0, -1}, {1, 1, 0}, {0.3f, -0.5f, 2}, {0, 1, 0}};
    for (Vector3 dir : cases) {
        SCOPED_TRACE(show(dir));
        Quaternion q = Quaternion::lookRotation(dir, Vector3::up());
        EXPECT_NEAR(Quaternion::dot(q, q), 1.0f, 1e-5f);
        EXPECT_TRUE(near(q * Vector3::forward(), dir.normalized()));
        Vector3 up = q * Vector3::up();
        EXPECT_NEAR(Vector3::dot(up, dir.normalized()), 0.0f, 1e-4f);
        EXPECT_GE(up.y, -1e-4f);
    }
    // A zero direction gives nothing to look along, and the answer is exactly the identity.
    EXPECT_EQ(Quaternion::lookRotation(Vector3::zero()), Quaternion::identity());
}

// ---- random numbers ----

std::vector<float> draws() {
    std::vector<float> out;
    for (int i = 0; i < 20; ++i) {
        // Integer arguments pick the overload without the upper end, the float ones below pick the
        // real overload. Integers under 1000 convert to float exactly, so comparing the lists
        // loses nothing.
        out.push_back(static_cast<float>(engine::Random::range(0, 1000)));
        out.push_back(engine::Random::value());
        out.push_back(engine::Random::range(-5.0f, 5.0f));
    }
    return out;
}

TEST(RandomTest, SameSeedGivesTheSameSequence) {
    engine::Random::initState(42);
    const std::vector<float> first = draws();
    engine::Random::initState(42);
    // The comparison is exact, without a tolerance: a seed must reproduce all 60 numbers, across
    // the three kinds of call.
    EXPECT_EQ(draws(), first);
    engine::Random::initState(43);
    EXPECT_NE(draws(), first);
}

TEST(RandomTest, IntegerRangeExcludesItsUpperEnd) {
    engine::Random::initState(7);
    struct Case {
        int min, max;
    };
    // The last case spans more values than an int can count, so computing max - min in int would
    // overflow.
    for (Case c : {Case{0, 1}, Case{3, 7}, Case{-2, 2}, Case{INT_MIN, INT_MAX}}) {
        SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max));
        int lowest = INT_MAX, highest = INT_MIN;
        for (int i = 0; i < 2000; ++i) {
            int v = engine::Random::range(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LT(v, c.max);
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
        // The subtraction is done in long long for the same reason. Only narrow ranges are checked
        // for reaching both ends, since 2000 draws practically cannot miss one of four values;
        // Case{3, 7} must show both 3 and 6.
        if (static_cast<long long>(c.max) - c.min <= 4) {
            EXPECT_EQ(lowest, c.min);
            EXPECT_EQ(highest, c.max - 1);
        }
    }
    // An empty range returns its lower end.
    EXPECT_EQ(engine::Random::range(5, 5), 5);
}

TEST(RandomTest, RealRangeStaysWithinBothEnds) {
    engine::Random::initState(7);
    for (int i = 0; i < 2000; ++i) {
        float v = engine::Random::range(-1.5f, 2.5f);
        ASSERT_GE(v, -1.5f);
        // Unlike the integer overload, the real range may return its upper end.
        ASSERT_LE(v, 2.5f);
        float u = engine::Random::value();
        ASSERT_GE(u, 0.0f);
        ASSERT_LE(u, 1.0f);
    }
    EXPECT_EQ(engine::Random::range(2.0f, 2.0f), 2.0f);
}

TEST(RandomTest, InsideUnitSphereFillsTheBall) {
    engine::Random::initState(7);
    int outer = 0;
    for (int i = 0; i < 2000; ++i) {
        Vector3 v = engine::Random::insideUnitSphere();
        ASSERT_LE(v.magnitude(), 1.0f + 1e-6f);
        // A ball of radius 0.8 holds 0.8 cubed, or 0.512, of the volume, so about 976 of 2000
        // points should fall outside it. Drawing the radius evenly would crowd the centre and give
        // only about 400.
        if (v.magnitude() > 0.8f) ++outer;
    }
    // Half the volume lies beyond radius 0.8.
    EXPECT_GT(outer, 800);
    EXPECT_LT(outer, 1200);
}

}  // namespace
