// The player vehicle: start-up, lane changes, speed, progress along the road, the stop after a
// won level and the second chance.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "engine/physics.hpp"
#include "presentation/audio_controller.hpp"
#include "race/ai_vehicle.hpp"
#include "race/cameraa.hpp"
#include "race/collision_detector.hpp"
#include "race/game_controller.hpp"
#include "race/path_game.hpp"
#include "race/player.hpp"
#include "screens/ui_manager.hpp"
#include "tests/race/straight_road.hpp"
#include "tests/support/temp_store.hpp"

namespace {

using namespace straight_road;

using engine::Vector3;

// Base of the player tests. Race, camera and player state is static and survives a test, so SetUp
// puts back the values the tests count on. The helpers then build a player or a controller, and
// the tests move time on frame by frame.
class PlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GameController::ResetStatics();
        Cameraa::id = 0;
        Cameraa::stopcam = false;
        Player::currentid = 0;
        Player::playerdirection = 0;
        // The base step per frame. The tests rely on it when they expect a move of 2 × the speed
        // factor.
        Player::maxspeed = 2;
        Path_Game::UniformPoints = straightRoad(40);
    }
    void TearDown() override { Path_Game::UniformPoints.clear(); }

    // A Player object with one body per model; each body is a kinematic trigger with a
    // collision detector, as in the scene.
    Player* spawnPlayer(int models = 2) {
        auto* root = engine::GameObject::create("Player");
        for (int i = 0; i < models; ++i) {
            auto* body =
                engine::GameObject::create("vehicle" + std::to_string(i + 1), &root->transform());
            body->addComponent<engine::BoxCollider>()->isTrigger = true;
            body->addComponent<engine::Rigidbody>();
            body->addComponent<CollisionDetector>();
        }
        // The component is added last, so that the bodies are already there whenever its start-up
        // looks for them.
        return root->addComponent<Player>();
    }
    // A started, running player on side `side`.
    Player* runningPlayer(int side = 1) {
        // The side must be set before the player starts, because start-up takes the lanes from it.
        // StartRunning comes after the step, once start-up has chosen a body.
        GameController::setplayertrack(side);
        Player* p = spawnPlayer();
        rt.step();
        p->StartRunning();
        return p;
    }
    // A race controller with screens (and the speed trail) and an audio controller.
    GameController* spawnController() {
        auto* ctl = engine::GameObject::create("controller");
        ctl->addComponent<AudioController>();
        auto* gc = ctl->addComponent<GameController>();
        auto* ui = engine::GameObject::create("screens")->addComponent<UIManager>();
        ui->skytraileffect = engine::GameObject::create("trail");
        // Off to begin with, so a test that finds the trail on knows that the player switched it
        // on.
        ui->skytraileffect->setActive(false);
        gc->_ui = ui;
        return gc;
    }
    // Puts the finger down and runs the one frame that notices it. That frame counts when a test
    // adds up time, and the finger stays down until lift.
    void press() {
        engine::Input::setFingerDown(true);
        rt.step();
    }
    void lift() {
        engine::Input::setFingerDown(false);
        rt.step();
    }
    // The lane position: the body moves sideways within the player object, while the object itself
    // follows the road. Usable only after start-up has set car.
    static float bodyX(const Player* p) { return p->car->localPosition.x; }

    // Members are destroyed in reverse order, so the runtime goes first, while the temporary store
    // still exists.
    TempStore store;
    engine::Runtime rt;
};

TEST_F(PlayerTest, StartActivatesOnlyTheSelectedBodyAndWaitsOnTheFirstPoint) {
    struct Case {
        int selected;
        int expectedChild;
    };
    // A selection without a body falls back to the first model.
    const Case cases[] = {{1, 0}, {3, 2}, {4, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected);
        GameController::setSelectedVehicle(c.selected);
        // A value start-up must overwrite; the check for 0 at the end would otherwise prove
        // nothing.
        Cameraa::id = -1;
        Player* p = spawnPlayer(3);
        engine::Transform& root = p->transform();
        for (int i = 0; i < 3; ++i) root.getChild(i)->localPosition = {0, 0.3f, 0.2f};
        rt.step();

        // Selections count from 1 and children from 0: 3 picks child 2. With three bodies, 4 and 0
        // have no match and give child 0.
        ASSERT_EQ(p->car, root.getChild(c.expectedChild));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(root.getChild(i)->gameObject()->activeSelf(), i == c.expectedChild) << i;
        EXPECT_EQ(root.position(), Vector3(0, 0, 0));
        EXPECT_EQ(p->finalpos, Vector3(0, 0, 0));
        EXPECT_NEAR(root.forward().z, 1.0f, 1e-5f);
        // The body waits between the lanes; height and depth stay.
        EXPECT_EQ(p->car->localPosition, Vector3(1.5f, 0.3f, 0.2f));
        EXPECT_FALSE(p->IsRunning());
        // The vehicle stands on point 0 and already aims at point 1.
        EXPECT_EQ(p->syncid, 1);
        EXPECT_EQ(Player::currentid, 1);
        EXPECT_FLOAT_EQ(p->maxdist, kSpacing * kSpacing);
        EXPECT_EQ(Cameraa::id, 0);
        // The old player is gone before the next row builds its own, so just one is alive at a
        // time.
        engine::destroy(p->gameObject());
        rt.step();
    }
}

TEST_F(PlayerTest, LanesFollowTheRoadSide) {
    struct Case {
        int side;
        float overtakeLane, ownLane;
    };
    // An unknown side drives on side 1.
    const Case cases[] = {{1, -4.2f, 0.0f}, {2, 0.0f, 4.5f}, {3, -4.2f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        GameController::setplayertrack(c.side);
        Player* p = spawnPlayer();
        rt.step();
        // On both sides overtaking goes towards smaller x: from 0 to -4.2 on side 1, from 4.5 to 0
        // on side 2.
        EXPECT_FLOAT_EQ(p->lefttargetval, c.overtakeLane);
        EXPECT_FLOAT_EQ(p->righttargetval, c.ownLane);
        engine::destroy(p->gameObject());
        rt.step();
    }
}

TEST_F(PlayerTest, StartMovesTheSmokeUnderTheSelectedModelAndSilencesTheBody) {
    GameController::setSelectedVehicle(2);
    Player* p = spawnPlayer(2);
    std::vector<engine::Transform*> anchors;
    for (int i = 0; i < 2; ++i) {
        auto* anchor = engine::GameObject::create("exhaust", p->transform().getChild(i));
        anchor->transform().localPosition = {0, 0.4f, -2.0f};
        anchors.push_back(&anchor->transform());
    }
    // Set before the first step, as start-up is what picks the anchor: the second model takes the
    // second entry.
    p->smokeemitters = anchors;
    auto* smoke = engine::GameObject::create("smoke");
    // Moved, turned and switched off beforehand, so each of the checks below needs a real change
    // by start-up.
    smoke->transform().localPosition = {5, 5, 5};
    smoke->transform().setEulerAngles({0, 45, 0});
    auto* smokeSystem = smoke->addComponent<engine::ParticleSystem>();
    smoke->setActive(false);
    p->mainsmoke = &smoke->transform();
    auto* engineSound =
        p->transform().getChild(1)->gameObject()->addComponent<engine::AudioSource>();
    engineSound->play();

    rt.step();

    EXPECT_EQ(smoke->transform().parent(), anchors[1]);
    EXPECT_EQ(smoke->transform().localPosition, Vector3::zero());
    EXPECT_EQ(smoke->transform().localRotation, engine::Quaternion::identity());
    EXPECT_TRUE(smoke->activeSelf());
    EXPECT_EQ(p->smokesystm, smokeSystem);
    EXPECT_FALSE(engineSound->isPlaying());
}

// A full change, by side: the starting frame only arms it; 67 frames later it is over.
TEST_F(PlayerTest, LaneChangeEasesOutWithinTheLanesIn67Frames) {
    struct Case {
        int side;
        float firstX;    // frame 1: side 1 starts outside its lanes and is clamped in
        float middleX;   // frame 34, timer 0.495
        float overtake;  // where the change ends (it stops at timer 0.99, 99.99% of the way)
    };
    // The timer grows by 0.015 a frame from 0, so frame 34 has 33 × 0.015 = 0.495. The easing is 1
    // - (1 - t)², here 1 - 0.505² = 0.744975. Side 1 has 5.7 to cover from 1.5 to -4.2 and is then
    // near -2.746; side 2 has 1.5 and is near 0.383.
    const Case cases[] = {{1, 0.0f, 1.5f - 5.7f * 0.744975f, -4.2f},
                          {2, 1.5f, 1.5f - 1.5f * 0.744975f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        Player* p = runningPlayer(c.side);
        press();
        // 2 while a change is under way and 0 once it is over, as the end of the loop shows.
        EXPECT_EQ(p->horizsimulation, 2);
        EXPECT_EQ(p->timer, 0.0f);
        EXPECT_FLOAT_EQ(bodyX(p), 1.5f);
        EXPECT_FLOAT_EQ(p->currentval, 1.5f);
        EXPECT_FLOAT_EQ(p->targetval, c.overtake);
        EXPECT_EQ(Player::playerdirection, 1);

        for (int frame = 1; frame <= 67; ++frame) {
            EXPECT_EQ(p->horizsimulation, 2) << frame;
            rt.step();
            EXPECT_GE(bodyX(p), p->lefttargetval) << frame;
            EXPECT_LE(bodyX(p), p->righttargetval) << frame;
            if (frame == 1) {
                EXPECT_FLOAT_EQ(bodyX(p), c.firstX);
            }
            if (frame == 34) {
                EXPECT_NEAR(bodyX(p), c.middleX, 1e-4f);
            }
        }
        EXPECT_EQ(p->horizsimulation, 0);
        // The last position came from timer 0.99; the timer is then set to 1, while the body stays
        // 0.01% short of the lane.
        EXPECT_EQ(p->timer, 1.0f);
        EXPECT_NEAR(bodyX(p), c.overtake, 1e-3f);
        const float done = bodyX(p);
        // The finger is still down, so this shows that holding it does not begin the change again.
        rt.run(10);
        EXPECT_EQ(bodyX(p), done);

        // The finger state belongs to Input and not to the player, so it has to be lifted before
        // the next row presses.
        engine::Input::setFingerDown(false);
        engine::destroy(p->gameObject());
        rt.step();
    }
}

TEST_F(PlayerTest, LiftingMidChangeRestartsTowardsTheOwnLaneFromWhereTheBodyIs) {
    Player* p = runningPlayer(1);
    auto* returnSound = p->gameObject()->addComponent<engine::AudioSource>();
    p->source2 = returnSound;
    press();
    // After 20 frames the timer is at 0.285 and the easing at about 0.489, so the body is near
    // -1.29, well between the two limits below.
    rt.run(20);
    ASSERT_EQ(p->horizsimulation, 2);
    const float atLift = bodyX(p);
    ASSERT_LT(atLift, -0.5f);
    ASSERT_GT(atLift, -4.0f);
    // Any value other than 0, to show that lifting the finger resets it.
    Cameraa::id = 1;

    lift();
    EXPECT_EQ(p->timer, 0.0f);
    EXPECT_EQ(p->horizsimulation, 2);
    // The way back begins at the body's present position. Beginning at the overtaking lane, which
    // was not reached yet, would make the body jump.
    EXPECT_FLOAT_EQ(p->currentval, atLift);
    EXPECT_FLOAT_EQ(p->targetval, p->righttargetval);
    EXPECT_EQ(Player::playerdirection, 0);
    EXPECT_EQ(Cameraa::id, 0);
    EXPECT_EQ(returnSound->playCount(), 1);
    EXPECT_FLOAT_EQ(bodyX(p), atLift);

    rt.step();
    EXPECT_FLOAT_EQ(bodyX(p), atLift);  // ease-out starts at 0
    float last = atLift;
    // Starts at 2 because the first frame has easing 0 and does not move the body; from then on
    // each frame must bring it closer.
    for (int frame = 2; frame <= 67; ++frame) {
        rt.step();
        EXPECT_GT(bodyX(p), last) << frame;
        last = bodyX(p);
    }
    EXPECT_EQ(p->horizsimulation, 0);
    EXPECT_NEAR(bodyX(p), 0.0f, 1e-3f);

    // The next touch stops the return sound.
    press();
    EXPECT_FALSE(returnSound->isPlaying());
}

TEST_F(PlayerTest, HeldFingerRaisesTheSpeedByOnePercentOfTheGapAndShowsTheTrail) {
    GameController* gc = spawnController();
    Player* p = runningPlayer(1);
    p->vertmultiplier = 0.4f;
    engine::GameObject* trail = gc->_ui->skytraileffect;

    engine::Input::setFingerDown(true);
    float speed = p->vertmultiplier;
    for (int frame = 0; frame < 90; ++frame) {
        const Vector3 before = p->transform().position();
        rt.step();
        // From 0.4 the first frame gives 0.4 + 0.6 × 0.01 = 0.406. The gap shrinks by 1% a frame
        // and never closes: after 90 frames the speed is about 0.757, still below 1.
        const float expected = speed + (1 - speed) * 0.01f;
        ASSERT_FLOAT_EQ(p->vertmultiplier, expected) << frame;
        speed = p->vertmultiplier;
        // One step per frame of speed factor times the base step, not scaled by time.
        EXPECT_NEAR((p->transform().position() - before).magnitude(), 2 * speed, 1e-4f) << frame;
    }
    EXPECT_LT(speed, 1.0f);
    EXPECT_TRUE(trail->activeSelf());

    lift();
    EXPECT_FALSE(trail->activeSelf());
}

// Finger up: the speed follows the vehicle ahead (F), keeping about 20 units behind it.
TEST_F(PlayerTest, FollowRuleAdaptsToTheVehicleAhead) {
    struct Case {
        const char* name;
        Vector3 offset;  // of F from the player; F faces along the road
        bool overtaking, overtaken, present;
        float expected;
    };
    // The starting speed equals none of the other expected results, so a row that expects it shows
    // that the speed was left alone.
    const float m = 0.4f, before = 0.33f;
    // The correction is 0.1 for each unit away from 20, within limits. At 21 it is +0.1 and at 18
    // it is -0.2; at 30 it would be +1 but is held at 0.15, and at 5 it would be -1.5 but is held
    // at -0.25.
    const Case cases[] = {
        {"far ahead: at most 0.15 faster", {0, 0, 30}, false, false, true, m + 0.15f},
        {"a little far", {0, 0, 21}, false, false, true, m + 0.1f},
        {"at the gap", {0, 0, 20}, false, false, true, m},
        {"a little close", {0, 0, 18}, false, false, true, m - 0.2f},
        {"very close: at most 0.25 slower", {0, 0, 5}, false, false, true, m - 0.25f},
        {"only the distance along the road counts", {3, 0, 21}, false, false, true, m + 0.1f},
        {"F overtaking", {0, 0, 21}, true, false, true, 0.75f},
        {"F already overtaken", {0, 0, 21}, false, true, true, before},
        {"no vehicle ahead found yet", {0, 0, 21}, false, false, false, before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Player* p = runningPlayer(1);
        p->vertmultiplier = before;
        // The traffic object stays inactive: only its fields and pose are read.
        auto* obj = engine::GameObject::create("traffic");
        obj->setActive(false);
        auto* f = obj->addComponent<AIVehicle>();
        f->multiplier = m;
        f->overtakevalue = c.overtaking;
        f->overtaken = c.overtaken;
        obj->transform().setPosition(p->transform().position() + c.offset);
        // In the last row the object exists but is not handed over, so the player has nothing to
        // follow.
        if (c.present) p->oppvehicle = &obj->transform();

        const Vector3 start = p->transform().position();
        rt.step();
        EXPECT_NEAR(p->vertmultiplier, c.expected, 1e-5f);
        // The new speed already counts in the frame that sets it.
        EXPECT_NEAR(p->transform().position().z - start.z, 2 * c.expected, 1e-4f);

        engine::destroy(p->gameObject());
        engine::destroy(obj);
        rt.step();
    }
}

TEST_F(PlayerTest, MovesAlongTheRoadAndTurnsTowardsItGradually) {
    Player* p = runningPlayer(1);
    p->transform().setForward({1, 0, 0});
    rt.step();
    // Position follows the road; the heading eases by 2 × dt of the difference.
    EXPECT_NEAR(p->transform().position().x, 0.0f, 1e-6f);
    EXPECT_NEAR(p->transform().position().z, 2 * p->vertmultiplier, 1e-5f);
    // One frame is a sixtieth of a second, so the heading covers a thirtieth of the difference:
    // (0.967, 0, 0.033) before it is brought back to length 1.
    const float k = 2.0f / 60.0f;
    const Vector3 expected = Vector3(1 - k, 0, k).normalized();
    const Vector3 fwd = p->transform().forward();
    EXPECT_NEAR(fwd.x, expected.x, 1e-4f);
    EXPECT_NEAR(fwd.z, expected.z, 1e-4f);
}

TEST_F(PlayerTest, SyncIdUpdateAdvancesAndWrapsBeforeTheLastPoint) {
    // Gaps 1, 2, 3, 4, 5: each segment has its own length.
    Path_Game::UniformPoints = {{0, 0, 0}, {0, 0, 1}, {0, 0, 3}, {0, 0, 6}, {0, 0, 10}, {0, 0, 15}};
    Player* p = spawnPlayer();  // not started: only the progress is exercised
    struct Step {
        float maxdist;  // squared length of the segment ending at the old target
        int syncid;
        float nextSegment;
    };
    // maxdist is the square of nextSegment in the row above: 2 gives 4, 5 gives 25. With six
    // points the target goes from 4 back to 0, so point 5 is never aimed at, yet the segment
    // leading to it is still counted.
    const Step steps[] = {{1, 1, 2}, {4, 2, 3}, {9, 3, 4}, {16, 4, 5}, {25, 0, 1}, {1, 1, 2}};
    for (const auto& s : steps) {
        p->SyncIdUpdate();
        EXPECT_FLOAT_EQ(p->maxdist, s.maxdist);
        EXPECT_EQ(p->syncid, s.syncid);
        EXPECT_EQ(Player::currentid, s.syncid);
        // The distance counts points, not units, and goes back to 0 with the target when the road
        // wraps.
        EXPECT_FLOAT_EQ(GameController::distancetravelled, static_cast<float>(s.syncid));
        EXPECT_EQ(p->targetvec1, Vector3(0, 0, s.nextSegment));
    }
}

TEST_F(PlayerTest, DrivingPassesEachPointBeforeReachingIt) {
    Player* p = runningPlayer(1);
    int passes = 0, last = p->syncid;
    for (int frame = 0; frame < 300; ++frame) {
        rt.step();
        const Vector3 target = Path_Game::UniformPoints[static_cast<size_t>(p->syncid)];
        const float ahead = target.z - p->transform().position().z;
        // The switch comes once 80% of the segment is covered (|to target|² ≤ 0.2 × 81).
        EXPECT_GT(ahead, std::sqrt(0.2f * 81.0f) - 2 * p->vertmultiplier - 1e-3f) << frame;
        // √16.2 is about 4.02. Right after a switch the new target is one spacing further on, so
        // at most about 13.02 ahead.
        EXPECT_LE(ahead, kSpacing + std::sqrt(0.2f * 81.0f)) << frame;
        if (p->syncid != last) ++passes;
        last = p->syncid;
    }
    EXPECT_EQ(Player::currentid, p->syncid);
    // The speed factor of 0.25 moves the vehicle 0.5 a frame. Point 17 lies at 153 and is passed
    // at about 148.98; point 18 would need about 157.98.
    EXPECT_EQ(passes, 17);  // 150 units: points 1 to 17 come within 4.02 units
}

TEST_F(PlayerTest, StartAndStopRunningDriveSoundTrafficAndTrail) {
    GameController* gc = spawnController();
    auto* trafficObj = engine::GameObject::create("traffic");
    trafficObj->setActive(false);
    auto* traffic = trafficObj->addComponent<AIVehicle>();
    // The traffic is entered in the controller's list by hand, and before the first step, so that
    // start-up and the later calls reach it.
    gc->_vehicles.push_back(traffic);
    GameController::setplayertrack(1);
    Player* p = spawnPlayer();
    auto* runSound = p->gameObject()->addComponent<engine::AudioSource>();
    p->source1 = runSound;
    auto* bodySound = p->transform().getChild(0)->gameObject()->addComponent<engine::AudioSource>();
    rt.step();
    // Placement started the traffic; the player's start-up idles it again.
    EXPECT_FALSE(traffic->isrunning);

    p->StartRunning();
    EXPECT_TRUE(p->IsRunning());
    EXPECT_TRUE(runSound->isPlaying());
    EXPECT_TRUE(bodySound->isPlaying());
    EXPECT_TRUE(traffic->isrunning);
    EXPECT_EQ(gc->getComponent<AudioController>()->src1->clip.name, "gameplay");

    press();
    rt.run(10);
    EXPECT_TRUE(gc->_ui->skytraileffect->activeSelf());
    EXPECT_FLOAT_EQ(runSound->pitch, 0.25f);
    // Set by hand so that StopRunning has something to put back.
    Cameraa::id = 1;
    const float x = bodyX(p);

    p->StopRunning();
    EXPECT_FALSE(p->IsRunning());
    EXPECT_FALSE(runSound->isPlaying());
    EXPECT_FALSE(bodySound->isPlaying());
    EXPECT_FALSE(gc->_ui->skytraileffect->activeSelf());
    // The stop happens in the middle of a lane change, and the place where the body was left is
    // kept as the starting value for the next one.
    EXPECT_FLOAT_EQ(p->currentval, x);
    EXPECT_EQ(p->timer, 0.0f);
    EXPECT_EQ(Player::playerdirection, 0);
    EXPECT_EQ(Cameraa::id, 0);

    // A stopped vehicle neither moves nor steers.
    const Vector3 at = p->transform().position();
    rt.run(5);
    EXPECT_EQ(p->transform().position(), at);
    EXPECT_EQ(bodyX(p), x);
}

TEST_F(PlayerTest, ContinueAfterCompleteDisarmsTheActiveBodyAndStopsAfterTwoSeconds) {
    GameController::setSelectedVehicle(1);
    Player* p = runningPlayer(1);
    auto* active = p->transform().getChild(0)->gameObject()->getComponent<CollisionDetector>();
    auto* idle = p->transform().getChild(1)->gameObject()->getComponent<CollisionDetector>();

    p->ContinueAfterComplete();
    EXPECT_FALSE(active->collisionactivate);
    // Only the selected body's detector is switched off; the other keeps its state.
    EXPECT_TRUE(idle->collisionactivate);
    EXPECT_FALSE(p->usecontrols);

    // Touches no longer steer, and the vehicle drives on for 2 s.
    press();
    EXPECT_EQ(p->horizsimulation, 0);
    EXPECT_EQ(Player::playerdirection, 0);
    // The press used one frame, so this makes 119. The next step is the 120th, two seconds at 60
    // frames a second, and brings the stop.
    rt.run(118);
    EXPECT_TRUE(p->IsRunning());
    rt.step();
    EXPECT_FALSE(p->IsRunning());
}

TEST_F(PlayerTest, ResetRearmsTheBodyInTheOwnLaneAndRestartsAfterOneSecond) {
    Player* p = runningPlayer(2);
    // Drives about 50 units, so that the vehicle is put back on a later point and not at the start
    // of the road.
    rt.run(100);
    p->StopRunning();
    const int at = p->syncid;
    ASSERT_GT(at, 1);
    auto* body = p->car->gameObject();
    auto* detector = body->getComponent<CollisionDetector>();
    // The state a crash leaves behind.
    body->getComponent<engine::BoxCollider>()->isTrigger = false;
    body->getComponent<engine::Rigidbody>()->setKinematic(false);
    detector->StopCollision();
    // Position, rotation and control state are all disturbed here, so that none of the checks
    // after Reset can pass by chance.
    body->transform().localPosition = {3, 1, -2};
    body->transform().setLocalEulerAngles({20, 70, 10});
    p->usecontrols = false;
    p->horizsimulation = 2;
    p->timer = 0.5f;
    Cameraa::id = -1;

    p->Reset();
    EXPECT_FALSE(p->IsRunning());
    EXPECT_TRUE(p->usecontrols);
    EXPECT_EQ(p->timer, 0.0f);
    EXPECT_EQ(p->horizsimulation, 0);
    EXPECT_EQ(Player::playerdirection, 0);
    EXPECT_EQ(Cameraa::id, 0);
    // The vehicle is put on the point it was driving towards, which lies a little ahead of where
    // it stopped.
    EXPECT_EQ(p->transform().position(), Path_Game::UniformPoints[static_cast<size_t>(at)]);
    // 4.5 is the own lane of side 2. Height and depth go to 0, whatever the crash made of them.
    EXPECT_EQ(body->transform().localPosition, Vector3(4.5f, 0, 0));
    EXPECT_EQ(body->transform().localRotation, engine::Quaternion::identity());
    EXPECT_TRUE(body->getComponent<engine::BoxCollider>()->isTrigger);
    EXPECT_TRUE(body->getComponent<engine::Rigidbody>()->isKinematic());
    EXPECT_TRUE(detector->collisionactivate);

    // 59 frames are one short of a second; the step after them is the 60th and starts the vehicle
    // without another call.
    rt.run(59);
    EXPECT_FALSE(p->IsRunning());
    rt.step();
    EXPECT_TRUE(p->IsRunning());
}

}  // namespace
