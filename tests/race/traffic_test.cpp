// Traffic on the player's road and the far carriageway: placement, stepping along the uniform
// points, following and overtaking, horn and lights, the key, resets and the respawn pool.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "engine/physics.hpp"
#include "presentation/audio_controller.hpp"
#include "presentation/r_effects.hpp"
#include "race/ai_track2.hpp"
#include "race/ai_vehicle.hpp"
#include "race/collision_detector.hpp"
#include "race/game_controller.hpp"
#include "race/path_game.hpp"
#include "race/player.hpp"
#include "tests/race/straight_road.hpp"
#include "tests/support/expect_vector.hpp"
#include "tests/support/temp_store.hpp"

using engine::GameObject;
using engine::Vector3;

namespace {

using namespace straight_road;

// With straight_road's spacing of 9 the points run from z 0 to z 1791, at indices 0 to 199. The
// case tables write ids near the end relative to this count, so they still hold if it changes.
constexpr int kTrafficPoints = 200;
// None of the expected lane offsets equals this x, so a lane check can pass only if the code has
// really written x. The y and z values are non-zero so that the tests notice if a lane change
// touches them.
const Vector3 kBodyLocal{0.3f, 0.7f, 1.5f};

// These values are static and outlive a test, so they are set back both before and after each one.
// Several tests rely on the numbers here: maxspeed 2 gives the step lengths, playerdirection 0
// keeps the player in its own lane, and the 0 and 5.4 distances are the lane offsets expected on
// side 1.
void resetStatics() {
    Path_Game::UniformPoints.clear();
    // The pool holds pointers to vehicles of the scene that filled it. TearDown runs before the
    // fixture's runtime is destroyed, so no pointer is left over for the next test.
    AIVehicle::respawnpool.clear();
    AIVehicle::respawntimer = 2;
    AIVehicle::oppspeed = 0.1f;
    AIVehicle::forwardleftdist = 0;
    AIVehicle::revleftdist = 5.4f;
    AIVehicle::AiOvertaking = false;
    AITrack2::isrunning = false;
    AITrack2::IsInPlayerDirection = true;
    AITrack2::trackdistance = 5;
    AITrack2::trackside = 1;
    Player::currentid = 0;
    Player::maxspeed = 2;
    Player::playerdirection = 0;
    GameController::ResetStatics();
}

// A traffic vehicle as the scene builds it: body (child 0) with trigger, kinematic body and
// collision detector, headlights, a pickup holder (fuel can, key) and the horn's source.
struct Vehicle {
    // Plain pointers into the scene. The struct frees nothing, and after engine::destroy(root) its
    // pointers must not be used again.
    AIVehicle* ai = nullptr;
    GameObject* root = nullptr;
    GameObject* body = nullptr;
    GameObject* lights = nullptr;
    GameObject* collectable = nullptr;
    GameObject* fuel = nullptr;
    GameObject* key = nullptr;
    engine::AudioSource* horn = nullptr;
};

// Adds the parts of one vehicle to a root the caller has created. The order of creation fixes the
// child order: the body has to come first because the vehicle takes child 0 as its car, and in the
// holder the fuel can comes before the key.
Vehicle buildVehicle(GameObject* root, bool playerDir, float multiplier, bool canOvertake) {
    Vehicle v;
    v.root = root;
    v.body = GameObject::create("body", &root->transform());
    v.body->transform().localPosition = kBodyLocal;
    v.body->addComponent<engine::BoxCollider>()->isTrigger = true;
    v.body->addComponent<engine::Rigidbody>();
    v.body->addComponent<CollisionDetector>();
    v.lights = GameObject::create("lights", &root->transform());
    v.collectable = GameObject::create("collectable", &root->transform());
    v.collectable->transform().localPosition = {0, 3, 0};
    v.fuel = GameObject::create("fuel", &v.collectable->transform());
    v.key = GameObject::create("key", &v.collectable->transform());
    v.horn = root->addComponent<engine::AudioSource>();
    // The references and settings below are assigned after the component is added, so the root
    // must not be awake yet. makeVehicle switches its root off first, and the template test passes
    // a template.
    v.ai = root->addComponent<AIVehicle>();
    v.ai->car_lights = v.lights;
    v.ai->collectable = v.collectable;
    v.ai->IsInPlayerDirection = playerDir;
    v.ai->multiplier = multiplier;
    v.ai->canovertake = canOvertake;
    return v;
}

// Gives each test a fresh runtime, a road of 200 points and default statics. Most tests build a
// vehicle, run one frame so that it starts, place it with SetOnPoint and then call Simulate or
// SpeedControl themselves, which lets them check the effect of a single call.
class TrafficTest : public ::testing::Test {
  protected:
    // Declared before the runtime, so it is constructed first and destroyed last: the store is
    // there for as long as the runtime is.
    TempStore store;
    engine::Runtime rt;

    void SetUp() override {
        resetStatics();
        for (int k = 0; k < kTrafficPoints; ++k) Path_Game::UniformPoints.push_back(up(k));
    }
    void TearDown() override { resetStatics(); }

    // A vehicle woken in the scene; it starts (and reads the road side) on the next frame.
    Vehicle makeVehicle(bool playerDir = true, float multiplier = 1.0f, bool canOvertake = false) {
        GameObject* root = GameObject::create("vehicle");
        root->setActive(false);  // wake once the scene references are in place
        Vehicle v = buildVehicle(root, playerDir, multiplier, canOvertake);
        root->setActive(true);
        return v;
    }

    // A controller with its audio on one object, woken now (its Awake picks the road side).
    GameController* makeController() {
        GameObject* obj = GameObject::create("controller");
        // Added before the controller, so it is already on the object when GameController wakes.
        obj->addComponent<AudioController>();
        return obj->addComponent<GameController>();
    }

    // Unlike makeVehicle there are no references to hand over, so the root can stay active. The
    // body is still created first, so that child 0 exists when the component is added.
    AITrack2* makeTrack2() {
        GameObject* root = GameObject::create("track2");
        GameObject* body = GameObject::create("body", &root->transform());
        body->transform().localPosition = kBodyLocal;
        return root->addComponent<AITrack2>();
    }
};

// ---- placement ----

TEST_F(TrafficTest, PlacementWrapsOntoTheClosedRoad) {
    struct Case {
        bool playerDir;
        int id;
        int placedOn;
        int target;
    };
    // Ids beyond either end wrap by the number of points: 205 lands on 5 and heads for 6, while -3
    // lands on 197 and, oncoming, heads for 196. The two directions close the loop differently:
    // 199 leads to 0, but an oncoming vehicle at 0 goes on to 198, not 199.
    const Case cases[] = {
        {true, 0, 0, 1},
        {true, kTrafficPoints - 1, kTrafficPoints - 1, 0},  // the last point heads for the first
        {true, kTrafficPoints, 0, 1},
        {true, kTrafficPoints + 5, 5, 6},
        {true, -1, kTrafficPoints - 1, 0},
        {false, 0, 0, kTrafficPoints - 2},  // oncoming at the first point heads for n - 2
        {false, 1, 1, 0},
        {false, -3, kTrafficPoints - 3, kTrafficPoints - 4},
        {false, kTrafficPoints, 0, kTrafficPoints - 2},
    };
    Vehicle v = makeVehicle();
    rt.step();
    for (const auto& c : cases) {
        const std::string what = (c.playerDir ? "same id " : "oncoming id ") + std::to_string(c.id);
        // One vehicle serves all the cases. The next lines leave it stopped, marked as overtaken
        // and with a vehicle ahead, so that the checks at the end prove that SetOnPoint clears
        // this state. Pointing it at itself is just a handy non-null value.
        v.ai->IsInPlayerDirection = c.playerDir;
        v.ai->isrunning = false;
        v.ai->overtaken = true;
        v.ai->oppositevehicle = v.ai;
        v.ai->SetOnPoint(c.id);
        EXPECT_EQ(v.ai->targetid, c.target) << what;
        expectNear(v.ai->finalpos, up(c.placedOn), what);
        expectNear(v.root->transform().position(), up(c.placedOn), what);
        expectNear(v.ai->targetpoint, up(c.target), what);
        // maxlen is the squared length of the leg, 81 for neighbouring points. On this straight
        // road the closing leg from 199 to 0 is 1791 units long and points along -z, so the
        // expected values are taken from the two points rather than from the spacing.
        const Vector3 dir = up(c.target) - up(c.placedOn);
        EXPECT_FLOAT_EQ(v.ai->maxlen, dir.sqrMagnitude()) << what;
        expectNear(v.root->transform().forward(), dir.normalized(), what);
        EXPECT_TRUE(v.ai->isrunning) << what;
        EXPECT_FALSE(v.ai->overtaken) << what;
        EXPECT_EQ(v.ai->oppositevehicle, nullptr) << what;
    }
}

TEST_F(TrafficTest, BodySitsInTheLaneOfItsSideAndDirection) {
    struct Case {
        int track;
        bool playerDir;
        float x;
    };
    const Case cases[] = {{1, true, 0.0f}, {1, false, 5.4f}, {2, true, 5.2f}, {2, false, 0.0f}};
    for (const auto& c : cases) {
        // The side is read when the vehicle starts, so it must be set before the next frame, and
        // each case needs a vehicle of its own.
        GameController::setplayertrack(c.track);
        Vehicle v = makeVehicle(c.playerDir);
        rt.step();
        v.ai->SetOnPoint(10);
        const std::string what =
            "side " + std::to_string(c.track) + (c.playerDir ? " same" : " oncoming");
        // Only x depends on side and direction. The body keeps its own height and its offset along
        // the road, and localcarpos remembers the same position as the place to return to after a
        // crash.
        const Vector3 expected{c.x, kBodyLocal.y, kBodyLocal.z};
        expectNear(v.body->transform().localPosition, expected, what);
        expectNear(v.ai->localcarpos, expected, what);
        engine::destroy(v.root);
        rt.step();
    }
}

TEST_F(TrafficTest, PartsAreFoundAndThePickupHiddenWhenCreated) {
    Vehicle v = makeVehicle();
    // Waking already finds the body and hides the pickup, before any frame has run. The lights,
    // the horn's source and origmultip follow on the first frame.
    EXPECT_EQ(v.ai->localcar, &v.body->transform());
    EXPECT_FALSE(v.collectable->activeSelf());
    EXPECT_TRUE(v.lights->activeSelf());  // hidden before the first frame
    rt.step();
    EXPECT_FALSE(v.lights->activeSelf());
    EXPECT_EQ(v.ai->audiosrc, v.horn);
    // origmultip is the vehicle's own factor, copied from multiplier on the first frame. A test
    // has to set the factor before that frame; later writes to multiplier change just the current
    // speed.
    EXPECT_FLOAT_EQ(v.ai->origmultip, 1.0f);
}

TEST_F(TrafficTest, CopyFromTemplateUsesItsOwnParts) {
    GameObject* tmpl = GameObject::createTemplate("vehicle");
    Vehicle t = buildVehicle(tmpl, true, 0.6f, false);
    // The copy wakes here, so its pickup is hidden before the first step. The template does not
    // wake, and its own pickup stays on.
    GameObject* copy = engine::instantiate(*tmpl);
    auto* ai = copy->getComponent<AIVehicle>();
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->localcar, copy->transform().getChild(0));
    ASSERT_NE(ai->car_lights, nullptr);
    ASSERT_NE(ai->collectable, nullptr);
    // buildVehicle pointed these references at the template's children. In the copy they must
    // point at the copy's own children, or each copy would switch the lights and pickup of the
    // template instead of its own.
    EXPECT_EQ(ai->car_lights->transform().parent(), &copy->transform());
    EXPECT_EQ(ai->collectable->transform().parent(), &copy->transform());
    EXPECT_FALSE(ai->collectable->activeSelf());
    EXPECT_TRUE(t.collectable->activeSelf());  // the template's own pickup is left alone
    rt.step();
    EXPECT_EQ(ai->audiosrc, copy->getComponent<engine::AudioSource>());
}

// ---- stepping along the points ----

TEST_F(TrafficTest, NextTargetIsTakenOnceEightyPercentIsCovered) {
    struct Case {
        bool playerDir;
        int placedOn;
        float remaining;  // distance left to the target
        bool advances;
        int target;  // target after one step
        int after;   // the point the new heading leads to
    };
    // The share covered is worked out on squared distances, 1 - remaining² / maxlen. With 4.1 left
    // that is 1 - 16.81/81 = 79.2 %, with 4.0 it is 1 - 16/81 = 80.2 %, so the switch comes about
    // 4.02 units before the target. Squaring drops the sign: one unit past the point counts as
    // 98.8 %.
    const Case cases[] = {
        {true, 5, 4.1f, false, 6, 0},  // 79.2 % covered
        {true, 5, 4.0f, true, 7, 8},   // 80.2 %
        {true, 5, 0.0f, true, 7, 8},
        {true, 5, -1.0f, true, 7, 8},  // already past it
        {true, kTrafficPoints - 2, 0.0f, true, 0, 1},
        {false, 5, 4.1f, false, 4, 0},
        {false, 5, 4.0f, true, 3, 2},
        {false, 1, 0.0f, true, kTrafficPoints - 2, kTrafficPoints - 3},  // from point 0 on to n - 2
    };
    Player::maxspeed = 0;  // hold still so only the target logic acts
    Vehicle v = makeVehicle();
    rt.step();
    for (const auto& c : cases) {
        const std::string what = (c.playerDir ? "same from " : "oncoming from ") +
                                 std::to_string(c.placedOn) + " left " +
                                 std::to_string(c.remaining);
        v.ai->IsInPlayerDirection = c.playerDir;
        v.ai->SetOnPoint(c.placedOn);
        const Vector3 tp = v.ai->targetpoint;
        const Vector3 dir = (tp - v.root->transform().position()).normalized();
        // Puts the vehicle on the line through its target, the given distance short of it. The
        // direction comes from the placement, so this works both ways along the road, and a
        // negative distance lands beyond the target.
        v.root->transform().setPosition(tp - dir * c.remaining);
        v.ai->Simulate();
        EXPECT_EQ(v.ai->targetid, c.target) << what;
        expectNear(v.ai->targetpoint, up(c.target), what);
        // Where the target is kept there is no new heading to check, and the 0 in the table's last
        // column is unused.
        if (!c.advances) continue;
        // The new heading is the next segment, not the way from where the vehicle stands.
        expectNear(v.ai->targetdir, up(c.after) - up(c.target), what);
        EXPECT_FLOAT_EQ(v.ai->maxlen, kSpacing * kSpacing) << what;
    }
}

TEST_F(TrafficTest, StepIsPerFrameWhateverTheFrameTime) {
    for (float scale : {0.5f, 1.0f, 2.0f}) {
        engine::Time::setTimeScale(scale);
        Vehicle v = makeVehicle(true, 0.5f);
        rt.step();
        v.ai->SetOnPoint(10);
        v.ai->Simulate();
        v.ai->Simulate();
        // maxspeed 2 x factor 0.5 per call.
        expectNear(v.root->transform().position(), up(10) + Vector3{0, 0, 2.0f},
                   "time scale " + std::to_string(scale));
        engine::destroy(v.root);
    }
    // The time scale is global and resetStatics does not touch it, so it has to be put back here
    // or later tests would run at double speed.
    engine::Time::setTimeScale(1);
}

TEST_F(TrafficTest, TurnsTowardsTheHeadingAtTwiceTheFrameTime) {
    Vehicle v = makeVehicle();
    rt.step();
    v.ai->SetOnPoint(10);
    // Faces the vehicle along +x while its target lies along +z, a right angle to turn through.
    v.root->transform().setForward({1, 0, 0});
    v.ai->Simulate();
    const float dt = engine::Time::deltaTime();
    // The forward vector is blended towards the heading by 2 x dt and then normalized. At 1/60 s
    // the blend is 0.033, giving (0.967, 0, 0.033) before normalizing, a turn of about 2 degrees.
    const Vector3 expected = Vector3{1 - 2 * dt, 0, 2 * dt}.normalized();
    expectNear(v.root->transform().forward(), expected, "after one step", 1e-3f);
}

TEST_F(TrafficTest, IdleVehicleStaysPut) {
    Vehicle v = makeVehicle();
    rt.step();
    v.ai->SetOnPoint(10);
    // maxspeed is still 2, so a vehicle that ignored the flag would visibly move in the next call.
    v.ai->setRun(false);
    EXPECT_FALSE(v.ai->Run());
    v.ai->Simulate();
    expectNear(v.root->transform().position(), up(10), "idle");
}

// ---- speed and overtaking ----

TEST_F(TrafficTest, SpeedFollowsTheVehicleAheadUnlessOvertaking) {
    struct Case {
        const char* name;
        float start;  // multiplier before the call
        float ahead;  // the other's factor; < 0 for none ahead
        float expected;
    };
    // Behind another vehicle the factor becomes 0.9 x its own plus 0.1 x (the other's - 0.3): 0.9
    // + 0.1 x 0.2 = 0.92. A current factor of 1.0 still follows, while 1.25 counts as overtaking
    // and is left alone.
    const Case cases[] = {
        {"free road", 0.4f, -1, 1.0f},
        {"behind a slower one", 0.4f, 0.5f, 0.9f * 1.0f + 0.1f * (0.5f - 0.3f)},
        {"at exactly 1", 1.0f, 0.5f, 0.92f},
        {"overtaking", 1.25f, 0.5f, 1.25f},
    };
    Vehicle v = makeVehicle(true, 1.0f);
    Vehicle other = makeVehicle(true, 0.5f);
    rt.step();
    for (const auto& c : cases) {
        v.ai->multiplier = c.start;
        other.ai->multiplier = c.ahead;
        v.ai->oppositevehicle = c.ahead >= 0 ? other.ai : nullptr;
        v.ai->SpeedControl();
        // If the second call started from the first result, it would give 0.9 x 0.92 + 0.02 =
        // 0.848 and the vehicle would slow down further with each frame.
        v.ai->SpeedControl();  // each frame starts again from the vehicle's own factor
        EXPECT_NEAR(v.ai->multiplier, c.expected, 1e-5f) << c.name;
    }
}

TEST_F(TrafficTest, OvertakingOnlyWhenAllowedForLevelAndVehicle) {
    struct Case {
        bool levelAllows;
        bool vehicleMay;
    };
    const Case cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const auto& c : cases) {
        AIVehicle::AiOvertaking = c.levelAllows;
        Vehicle v = makeVehicle(true, 1.0f, c.vehicleMay);
        Vehicle other = makeVehicle();
        rt.step();
        // SetOnPoint works out whether the vehicle may overtake, so both permissions have to be in
        // place before it. The other vehicle goes on the same point: at distance 0 the body swings
        // out fully, to -4 on side 1.
        v.ai->SetOnPoint(10);
        other.ai->SetOnPoint(10);
        v.ai->nearestvehicle = other.ai;
        v.ai->SpeedControl();
        const bool overtakes = c.levelAllows && c.vehicleMay;
        const std::string what = std::string("level ") + (c.levelAllows ? "yes" : "no") +
                                 ", vehicle " + (c.vehicleMay ? "yes" : "no");
        EXPECT_EQ(v.ai->getovertakeval(), overtakes) << what;
        EXPECT_FLOAT_EQ(v.body->transform().localPosition.x, overtakes ? -4.0f : 0.0f) << what;
        engine::destroy(v.root);
        engine::destroy(other.root);
        rt.step();
    }
}

TEST_F(TrafficTest, BodySwingsIntoTheOvertakingLaneNearAnotherVehicle) {
    struct Case {
        int track;
        float distance;
        float x;
    };
    // tempdist is the squared distance / 200, capped at 1, so the swing ends at about 14 units. At
    // 10 units it is 0.5: side 1 gives -4 x (1 - 0.5) = -2, side 2 gives 4.5 x 0.5 = 2.25. At 20
    // units 400/200 is capped to 1, leaving 0 and 4.5.
    const Case cases[] = {
        {1, 0, -4.0f}, {1, 10, -2.0f}, {1, 20, 0.0f}, {1, 100, 0.0f},
        {2, 0, 0.0f},  {2, 10, 2.25f}, {2, 20, 4.5f}, {2, 100, 4.5f},  // never beyond 4.5
    };
    for (const auto& c : cases) {
        GameController::setplayertrack(c.track);
        Vehicle v = makeVehicle();
        Vehicle other = makeVehicle();
        rt.step();
        v.ai->SetOnPoint(10);
        // Set by hand after the placement, because SetOnPoint writes this flag itself and these
        // vehicles have no permission to overtake.
        v.ai->overtakevalue = true;
        v.ai->nearestvehicle = other.ai;
        other.root->transform().setPosition(up(10) + Vector3{0, 0, c.distance});
        v.ai->SpeedControl();
        const std::string what =
            "side " + std::to_string(c.track) + " at " + std::to_string(c.distance);
        EXPECT_NEAR(v.ai->tempdist, std::min(c.distance * c.distance / 200.0f, 1.0f), 1e-5f)
            << what;
        expectNear(v.body->transform().localPosition, {c.x, kBodyLocal.y, kBodyLocal.z}, what);
        engine::destroy(v.root);
        engine::destroy(other.root);
        rt.step();
    }
}

TEST_F(TrafficTest, OncomingPlacementEndsOvertakingForTheLevel) {
    AIVehicle::AiOvertaking = true;
    Vehicle v = makeVehicle(true, 1.0f, true);
    rt.step();
    v.ai->SetOnPoint(10);
    EXPECT_TRUE(v.ai->getovertakeval());
    // An oncoming placement takes the permission away, and it stays away: turning the vehicle
    // round again and placing it a third time does not bring it back.
    v.ai->IsInPlayerDirection = false;
    v.ai->SetOnPoint(20);
    EXPECT_FALSE(v.ai->getovertakeval());
    v.ai->IsInPlayerDirection = true;  // recycled with the player
    v.ai->SetOnPoint(30);
    EXPECT_FALSE(v.ai->getovertakeval());
}

TEST_F(TrafficTest, PullsOutNearThePlayerWhenTheOncomingLaneIsClear) {
    struct Case {
        const char* name;
        int placedOn;  // the player heads for point 20; playerdiff = 20 - (placedOn + 1)
        bool overtakevalue;
        bool ready;
        float expected;
    };
    // playerdiff is negative while the vehicle is ahead. It pulls out from -5 to 0: placed on 24
    // it has 20 - 25 = -5 and goes to 1.25, on 25 it has -6 and keeps 0.8, and on 18 it has 1 and
    // is already behind the player.
    const Case cases[] = {
        {"just ahead, clear", 21, true, true, 1.25f},
        {"just ahead, oncoming traffic", 21, true, false, 0.8f},
        {"5 ahead, clear", 24, true, true, 1.25f},
        {"6 ahead", 25, true, true, 0.8f},
        {"alongside", 19, true, true, 1.25f},
        {"behind the player", 18, true, true, 0.8f},
        {"may not overtake", 21, false, true, 0.8f},
    };
    Player::currentid = 20;
    Player::maxspeed = 0;
    Vehicle v = makeVehicle(true, 0.8f);
    rt.step();
    for (const auto& c : cases) {
        v.ai->SetOnPoint(c.placedOn);
        v.ai->multiplier = 0.8f;
        // Both flags are written after SetOnPoint, which would otherwise overwrite the permission.
        // overtakeready stands for a clear oncoming lane.
        v.ai->overtakevalue = c.overtakevalue;
        v.ai->overtakeready = c.ready;
        v.ai->Simulate();
        EXPECT_FLOAT_EQ(v.ai->multiplier, c.expected) << c.name;
    }
}

TEST_F(TrafficTest, FarAheadOvertakerIsPutBackBehindThePlayer) {
    struct Case {
        const char* name;
        int placedOn;  // playerdiff = 10 - (placedOn + 1)
        float multiplier;
        float tempdist;
        bool pulledBack;
    };
    // Three conditions must hold together: more than 16 points ahead, a factor above 1.2 and
    // tempdist at its full 1, meaning nobody near. Placed on 26, playerdiff is 10 - 27 = -17 and
    // the vehicle is moved; on 25 it is -16 and it drives on.
    const Case cases[] = {
        {"17 ahead, fast, alone", 26, 1.25f, 1.0f, true},
        {"30 ahead, fast, alone", 39, 1.25f, 1.0f, true},
        {"16 ahead", 25, 1.25f, 1.0f, false},
        {"not overtaking", 26, 1.2f, 1.0f, false},
        {"someone near", 26, 1.25f, 0.99f, false},
    };
    Player::currentid = 10;
    Vehicle v = makeVehicle(true, 0.6f);
    rt.step();
    for (const auto& c : cases) {
        v.ai->SetOnPoint(c.placedOn);
        v.ai->multiplier = c.multiplier;
        v.ai->tempdist = c.tempdist;
        v.ai->Simulate();
        if (c.pulledBack) {
            // finalpos keeps the point of the last placement and does not follow the driving.
            // maxspeed is 2 here, so the vehicle's position has moved on by now, but finalpos
            // still tells whether it was placed again. The player is at 10, so point 0 is ten
            // points behind it.
            expectNear(v.ai->finalpos, up(0), c.name);
            EXPECT_EQ(v.ai->targetid, 1) << c.name;
            EXPECT_FLOAT_EQ(v.ai->multiplier, 0.6f) << c.name;
        } else {
            expectNear(v.ai->finalpos, up(c.placedOn), c.name);
            EXPECT_FLOAT_EQ(v.ai->multiplier, c.multiplier) << c.name;
        }
    }
}

// ---- horn and lights ----

TEST_F(TrafficTest, HornSoundsWhenThePlayerIsInTheOncomingLaneJustBefore) {
    struct Case {
        int placedOn;  // oncoming: playerdiff = 20 - (placedOn - 1)
        std::uint8_t playerLane;
        bool sounds;
    };
    // The horn needs the player in lane 1 and a playerdiff from -6 to 0: placed on 27 it is 20 -
    // 26 = -6, on 28 it is -7 and too far, and on 20 it is 1, so the two have passed each other.
    const Case cases[] = {
        {28, 1, false},  // 7 points away
        {27, 1, true},   // 6
        {21, 1, true},   // 0
        {20, 1, false},  // passed
        {24, 0, false},  // player in its own lane
    };
    Player::currentid = 20;
    Player::maxspeed = 0;
    for (const auto& c : cases) {
        Player::playerdirection = c.playerLane;
        // A new vehicle for each case, because hornresetter would keep one that has just sounded
        // its horn silent in the next case.
        Vehicle v = makeVehicle(false);
        rt.step();
        v.ai->SetOnPoint(c.placedOn);
        v.ai->Simulate();
        const std::string what =
            "placed on " + std::to_string(c.placedOn) + " lane " + std::to_string(c.playerLane);
        // Only one frame has run, and the horn's clip is chosen after a second, so this counts
        // plays and does not look at the clip.
        EXPECT_EQ(v.horn->playCount(), c.sounds ? 1 : 0) << what;
        EXPECT_EQ(v.ai->hornresetter, c.sounds ? 1 : 0) << what;
        engine::destroy(v.root);
        rt.step();
    }
}

TEST_F(TrafficTest, HornSoundsAgainOnlyAfterItsReset) {
    Player::currentid = 20;
    Player::maxspeed = 0;
    Player::playerdirection = 1;
    Vehicle v = makeVehicle(false);
    rt.run(61);  // the horn is chosen after 1 s
    v.ai->SetOnPoint(24);
    v.ai->Simulate();
    ASSERT_EQ(v.horn->playCount(), 1);
    EXPECT_EQ(v.horn->clip.name, v.ai->hornclip.name);
    EXPECT_TRUE(v.ai->hornclip.valid());
    for (int i = 0; i < 29; ++i) {  // under 0.5 s
        rt.step();
        // The player stays within reach, playerdiff 20 - 23 = -3, so only hornresetter keeps the
        // horn quiet during these 29 frames.
        v.ai->Simulate();
    }
    EXPECT_EQ(v.horn->playCount(), 1);
    // 29 + 32 frames make 61 since the horn sounded, just over a second. Simulate is not called
    // meanwhile, so the second play can come only from the call below.
    rt.run(32);  // past 1 s
    EXPECT_EQ(v.ai->hornresetter, 0);
    v.ai->Simulate();
    EXPECT_EQ(v.horn->playCount(), 2);
}

TEST_F(TrafficTest, RandomHornComesFromTheControllersClips) {
    GameController* gc = makeController();
    auto* audio = gc->getComponent<AudioController>();
    // Names that differ from the standard clips show that the draw really uses the controller's.
    audio->horn1 = {"a"};
    audio->horn2 = {"b"};
    audio->horn3 = {"c"};
    Vehicle v = makeVehicle();
    rt.step();
    std::map<std::string, int> seen;
    // Of 400 draws about 100, 100 and 200 are expected, far enough apart for the comparisons below
    // to hold despite the randomness.
    for (int i = 0; i < 400; ++i) {
        v.ai->SetRandomHorn();
        ++seen[v.ai->hornclip.name];
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_GT(seen["a"], 0);
    EXPECT_GT(seen["b"], 0);
    // Two of the four draws pick the third horn.
    EXPECT_GT(seen["c"], seen["a"]);
    EXPECT_GT(seen["c"], seen["b"]);
}

TEST_F(TrafficTest, RandomHornFallsBackToTheStandardClips) {
    // No controller is created here, so the vehicle has no controller clips to draw from.
    Vehicle v = makeVehicle();
    rt.step();
    for (int i = 0; i < 50; ++i) {
        v.ai->SetRandomHorn();
        const std::string& n = v.ai->hornclip.name;
        EXPECT_TRUE(n == "horn1" || n == "horn2" || n == "horn3") << n;
    }
}

TEST_F(TrafficTest, OncomingLightsFlashEveryQuarterSecondWhileThePlayerIsInTheirLane) {
    Player::currentid = 0;
    Player::maxspeed = 0;
    Player::playerdirection = 1;
    Vehicle v = makeVehicle(false);
    rt.step();
    // Ninety-nine points from the player, far outside the horn's range, so the flashing is seen to
    // depend on the player's lane and not on its distance.
    v.ai->SetOnPoint(100);
    for (int i = 0; i < 14; ++i) v.ai->Simulate();
    EXPECT_FALSE(v.lights->activeSelf());
    v.ai->Simulate();  // 15 x 1/60 s
    EXPECT_TRUE(v.lights->activeSelf());
    for (int i = 0; i < 15; ++i) v.ai->Simulate();
    EXPECT_FALSE(v.lights->activeSelf());
    // The lights change after 15, 30 and 45 calls, on, off and on again. They must be on at this
    // point, or the switch-off below would prove nothing.
    for (int i = 0; i < 15; ++i) v.ai->Simulate();
    ASSERT_TRUE(v.lights->activeSelf());
    Player::playerdirection = 0;  // back in the player's own lane: lights off at once
    v.ai->Simulate();
    EXPECT_FALSE(v.lights->activeSelf());
    EXPECT_EQ(v.ai->switchdiplight, 0);
}

TEST_F(TrafficTest, SameDirectionVehiclesNeverFlash) {
    Player::maxspeed = 0;
    Player::playerdirection = 1;
    Vehicle v = makeVehicle(true);
    rt.step();
    v.ai->SetOnPoint(100);
    // Switched on by hand, so the first Simulate has to turn them off. The 40 calls cover two
    // thirds of a second, enough for two changes if the vehicle did flash.
    v.lights->setActive(true);
    for (int i = 0; i < 40; ++i) {
        v.ai->Simulate();
        ASSERT_FALSE(v.lights->activeSelf()) << "step " << i;
    }
}

// ---- the key ----

TEST_F(TrafficTest, ShowKeyAndFuelCanPickTheirChild) {
    Vehicle v = makeVehicle();
    rt.step();
    v.ai->ShowKey();
    EXPECT_TRUE(v.ai->holdingkey);
    EXPECT_TRUE(v.collectable->activeSelf());
    EXPECT_TRUE(v.key->activeSelf());
    EXPECT_FALSE(v.fuel->activeSelf());
    // Called while the key is showing: the can has to replace it, not join it, so the holder shows
    // one pickup at a time.
    v.ai->ShowFuelCan();
    EXPECT_TRUE(v.fuel->activeSelf());
    EXPECT_FALSE(v.key->activeSelf());
    v.ai->DisableCollectable();
    EXPECT_FALSE(v.collectable->activeSelf());
}

TEST_F(TrafficTest, KeyIsCollectedWhenThePlayerReachesTheVehicle) {
    GameController* gc = makeController();
    // A template is not part of the scene, so the search by name further down can find only the
    // spawned copy.
    GameObject* effect = GameObject::createTemplate("keyeffect");
    gc->keycollecteffect = effect;
    auto* fx = GameObject::create("effects")->addComponent<REffects>();
    auto* audio = gc->getComponent<AudioController>();
    Player::maxspeed = 0;
    Vehicle v = makeVehicle();
    rt.step();
    v.ai->SetOnPoint(10);
    v.ai->ShowKey();
    // Taken before the pickup, while the key is still shown: 3 above the vehicle on point 10. The
    // effect has to appear there.
    const Vector3 keyAt = v.collectable->transform().position();

    v.ai->diff = -1;  // still ahead of the player: the key spins
    v.ai->Simulate();
    EXPECT_TRUE(v.ai->holdingkey);
    // The key turns by 5 degrees per call. The angle alone would not reveal the axis, so the next
    // check makes sure that up has stayed up.
    EXPECT_NEAR(
        engine::Quaternion::angle(engine::Quaternion::identity(), v.key->transform().localRotation),
        5.0f, 1e-2f);
    expectNear(v.key->transform().up(), Vector3::up(), "spins about its up axis");
    EXPECT_EQ(GameController::KeysAvailable(), 0);

    // From 0 upwards the player has reached the vehicle and the key is taken; below 0 it is still
    // behind.
    v.ai->diff = 0;
    v.ai->Simulate();
    EXPECT_FALSE(v.ai->holdingkey);
    EXPECT_FALSE(v.collectable->activeSelf());
    EXPECT_TRUE(gc->iskeycollected);
    EXPECT_EQ(GameController::KeysAvailable(), 1);
    EXPECT_EQ(fx->keyCollectCount, 1);
    rt.step();
    ASSERT_NE(audio->src2, nullptr);
    ASSERT_FALSE(audio->src2->oneShotsPlayed().empty());
    EXPECT_EQ(audio->src2->oneShotsPlayed().back().name, audio->keycollect.name);
    GameObject* spawned = GameObject::find("keyeffect");
    ASSERT_NE(spawned, nullptr);
    expectNear(spawned->transform().position(), keyAt, "effect at the key");
    // The effect is destroyed later, so the test keeps its id: a pointer could not be asked
    // afterwards whether the object is still there.
    const engine::ObjectId id = spawned->instanceId();

    v.ai->Simulate();  // collected once only
    EXPECT_EQ(GameController::KeysAvailable(), 1);
    // One frame has passed since the pickup, so this makes 119, just under 2 s. Three more make
    // 122 and the effect must be gone.
    rt.run(118);
    EXPECT_TRUE(engine::isAlive(id));
    rt.run(3);  // 2 s after the pickup
    EXPECT_FALSE(engine::isAlive(id));
}

TEST_F(TrafficTest, KeyPickupWithoutControllerStillCountsTheKey) {
    Player::maxspeed = 0;
    Vehicle v = makeVehicle();
    rt.step();
    v.ai->SetOnPoint(10);
    v.ai->ShowKey();
    // The player is already 3 points past, and the key is still taken. The count is static, so it
    // needs no controller in the scene.
    v.ai->diff = 3;
    v.ai->Simulate();
    EXPECT_FALSE(v.ai->holdingkey);
    EXPECT_EQ(GameController::KeysAvailable(), 1);
}

// ---- crash, reset and the pool ----

TEST_F(TrafficTest, StopRunningHaltsTheVehicleAndItsSignals) {
    Player::currentid = 20;
    Player::playerdirection = 1;
    Vehicle v = makeVehicle(false);
    rt.step();
    v.ai->SetOnPoint(24);
    // Sounds the horn first, with playerdiff 20 - 23 = -3, so that StopRunning has a running
    // signal to clear. The lights are switched on by hand for the same reason.
    v.ai->Simulate();
    ASSERT_EQ(v.ai->hornresetter, 1);
    v.lights->setActive(true);
    v.ai->StopRunning();
    EXPECT_FALSE(v.ai->isrunning);
    EXPECT_TRUE(v.ai->iscollided);
    EXPECT_EQ(v.ai->switchdiplight, 0);
    EXPECT_EQ(v.ai->hornresetter, 0);
    EXPECT_FALSE(v.lights->activeSelf());
    const Vector3 at = v.root->transform().position();
    v.ai->Simulate();
    expectNear(v.root->transform().position(), at, "stopped");
}

TEST_F(TrafficTest, ResetReplacesACrashedVehicleAndKeepsItsKey) {
    GameController* gc = makeController();
    Player::currentid = 30;
    Player::maxspeed = 0;
    Vehicle v = makeVehicle();
    rt.step();
    v.ai->SetOnPoint(31);
    v.ai->ShowKey();
    v.ai->overtaken = true;
    v.ai->StopRunning();
    // The test sets up the state after a crash by hand: the body out of its lane, the detector off
    // and the collider solid. Reset has to undo all three, or the vehicle could not be hit
    // properly again.
    v.body->transform().localPosition = {7, 8, 9};  // thrown by the crash
    v.body->getComponent<CollisionDetector>()->collisionactivate = false;
    v.body->getComponent<engine::BoxCollider>()->isTrigger = false;

    v.ai->Reset();
    EXPECT_TRUE(v.body->getComponent<CollisionDetector>()->collisionactivate);
    EXPECT_TRUE(v.body->getComponent<engine::BoxCollider>()->isTrigger);
    // The player is at 30, so 30 + 40 = 70. The vehicle had been on 31, right in front of the
    // player.
    expectNear(v.ai->finalpos, up(70), "40 points ahead of the player");
    EXPECT_TRUE(v.ai->isrunning);
    EXPECT_FALSE(v.ai->iscollided);
    EXPECT_FALSE(v.ai->overtaken);
    expectNear(v.body->transform().localPosition, v.ai->localcarpos, "body back in its lane");
    // Reset hides the pickup but keeps holdingkey, so the key is not lost with the crash.
    EXPECT_FALSE(v.collectable->activeSelf());
    EXPECT_TRUE(v.ai->holdingkey);

    v.ai->diff = 0;  // the hidden key is still collected when the player gets there
    v.ai->Simulate();
    EXPECT_FALSE(v.ai->holdingkey);
    EXPECT_EQ(GameController::KeysAvailable(), 1);
    EXPECT_TRUE(gc->iskeycollected);
}

TEST_F(TrafficTest, ResetLeavesAnUnhurtVehicleWhereItIs) {
    makeController();
    Player::maxspeed = 0;
    AIVehicle::AiOvertaking = true;
    Vehicle v = makeVehicle(true, 1.0f, true);
    Vehicle other = makeVehicle();
    rt.step();
    v.ai->SetOnPoint(50);
    other.ai->SetOnPoint(50);
    // Both vehicles share a point, so the body is fully swung out before the reset. With no
    // StopRunning before it, Reset only brings the body back to its lane and turns the lights off;
    // the place on the road stays.
    v.ai->nearestvehicle = other.ai;
    v.ai->SpeedControl();
    ASSERT_FLOAT_EQ(v.body->transform().localPosition.x, -4.0f);
    v.lights->setActive(true);
    v.ai->Reset();
    expectNear(v.ai->finalpos, up(50), "not moved");
    expectNear(v.body->transform().localPosition, {0, kBodyLocal.y, kBodyLocal.z}, "own lane");
    EXPECT_FALSE(v.lights->activeSelf());
}

TEST_F(TrafficTest, RespawnPoolTakesTheVehicleOffTheRoad) {
    Vehicle v = makeVehicle(false);
    rt.step();
    v.ai->SetOnPoint(40);
    // Pooling a vehicle also stops it. maxspeed is 2 and the vehicle had been placed and running,
    // so the Simulate below would move it if it were not stopped.
    AIVehicle::AddToRespawnPool(v.ai);
    ASSERT_EQ(AIVehicle::respawnpool.size(), 1u);
    EXPECT_EQ(AIVehicle::respawnpool[0], v.ai);
    EXPECT_FALSE(v.ai->isrunning);
    v.ai->Simulate();
    expectNear(v.root->transform().position(), up(40), "waiting in the pool");
}

TEST_F(TrafficTest, DirectionSpeedsComeFromThePoolAndTheVehicle) {
    // Differs from the 0.1 of resetStatics and from the vehicle's own 0.7, so each check can tell
    // where its factor came from.
    AIVehicle::oppspeed = 0.35f;
    Vehicle v = makeVehicle(true, 0.7f);
    rt.step();
    v.ai->SetOppDirectionSpeed();
    EXPECT_FLOAT_EQ(v.ai->multiplier, 0.35f);
    v.ai->SetPlayerDirSpeed();
    EXPECT_FLOAT_EQ(v.ai->multiplier, 0.7f);
}

// ---- the far carriageway ----

TEST_F(TrafficTest, SecondTrackSideSetsLaneAndDirection) {
    struct Case {
        int track;
        float x;
        bool playerDir;
        int placedOn;
        int target;
    };
    const Case cases[] = {
        {1, 5.1f, true, kTrafficPoints - 1, 0},
        {1, 5.1f, true, kTrafficPoints + 3, 4},
        {2, 5.2f, false, 0, kTrafficPoints - 2},  // side 2 drives towards lower indices
        {2, 5.2f, false, 10, 9},
    };
    for (const auto& c : cases) {
        GameController::setplayertrack(c.track);
        AITrack2* t = makeTrack2();
        // Switched on before the first frame to show that starting turns it off again. Direction
        // and running state are static here, shared by the whole far carriageway, unlike those of
        // AIVehicle.
        AITrack2::isrunning = true;
        rt.step();
        const std::string what = "side " + std::to_string(c.track);
        EXPECT_FALSE(AITrack2::isrunning) << what;
        EXPECT_EQ(AITrack2::IsInPlayerDirection, c.playerDir) << what;
        expectNear(t->localcar->localPosition, {c.x, kBodyLocal.y, kBodyLocal.z}, what);
        t->overtaken = true;
        t->SetOnPoint(c.placedOn);
        EXPECT_EQ(t->targetid, c.target) << what;
        EXPECT_FALSE(t->overtaken) << what;
        // Measured from finalpos because some ids wrap: placed on 203 it stands on 3 and heads for
        // 4.
        const Vector3 dir = up(c.target) - t->finalpos;
        EXPECT_FLOAT_EQ(t->maxlen, dir.sqrMagnitude()) << what;
        expectNear(t->transform().forward(), dir.normalized(), what);
        engine::destroy(t->gameObject());
        rt.step();
    }
}

TEST_F(TrafficTest, SecondTrackIdlesUntilPlayStarts) {
    AITrack2* t = makeTrack2();
    rt.step();
    // Placing does not set this vehicle going, unlike AIVehicle, whose SetOnPoint switches
    // isrunning on. Once running, it covers maxspeed 2 x 0.4 = 0.8 units per call.
    t->SetOnPoint(10);
    t->Simulate();
    expectNear(t->transform().position(), up(10), "idle");
    AITrack2::isrunning = true;
    t->Simulate();
    t->Simulate();
    expectNear(t->transform().position(), up(10) + Vector3{0, 0, 2 * 2 * 0.4f}, "running");
}

TEST_F(TrafficTest, SecondTrackFollowsThePointsTowardsLowerIndicesOnSide2) {
    GameController::setplayertrack(2);
    AITrack2* t = makeTrack2();
    rt.step();
    AITrack2::isrunning = true;
    t->SetOnPoint(10);
    for (int i = 0; i < 25; ++i) t->Simulate();  // 25 x 0.8 = 20 units back
    EXPECT_NEAR(t->transform().position().z, up(10).z - 20.0f, 1e-3f);
    // It drives from z 90 to 70, past points 9 (z 81) and 8 (z 72), so it is now heading for 7 at
    // z 63.
    EXPECT_EQ(t->targetid, 7);
}

TEST_F(TrafficTest, SecondTrackJumpsAheadOnlyWhenModeratelyBehind) {
    struct Case {
        int track;
        int behind;  // Player.currentid - targetid
        bool jumps;
    };
    // The vehicle jumps when its target is 5 to 49 points behind the player's. Fewer than 5 is
    // close enough, and at 50 or more it stays where it is; a negative number means it is ahead.
    const Case cases[] = {
        {1, 4, false},  {1, 5, true}, {1, 49, true},  {1, 50, false},
        {1, -3, false}, {2, 5, true}, {2, 50, false},
    };
    Player::currentid = 60;
    Player::maxspeed = 0;
    for (const auto& c : cases) {
        GameController::setplayertrack(c.track);
        AITrack2* t = makeTrack2();
        rt.step();
        // Set after the frame, since starting turns it off, and without it Simulate would do
        // nothing.
        AITrack2::isrunning = true;
        const int target = Player::currentid - c.behind;
        // Places the vehicle one point before the wanted target in its direction of travel. For 5
        // behind the target is 55, so side 1 starts on 54 and side 2 on 56.
        t->SetOnPoint(c.track == 1 ? target - 1 : target + 1);
        t->Simulate();
        const std::string what =
            "side " + std::to_string(c.track) + " behind " + std::to_string(c.behind);
        if (c.jumps) {
            // The jump leads to 60 + 100 = 160 on both sides; only the next target differs, 161 or
            // 159, with the direction of travel.
            expectNear(t->finalpos, up(160), what);
            EXPECT_EQ(t->targetid, c.track == 1 ? 161 : 159) << what;
        } else {
            EXPECT_EQ(t->targetid, target) << what;
        }
        engine::destroy(t->gameObject());
        rt.step();
    }
}

}  // namespace
