// Road coins (laying a batch, pickup, flight, batch cadence) and the chase camera (follow
// modes, freezing, stopping, pausing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "presentation/audio_controller.hpp"
#include "race/cameraa.hpp"
#include "race/game_coins.hpp"
#include "race/game_controller.hpp"
#include "race/path_game.hpp"
#include "race/player.hpp"
#include "screens/ui_manager.hpp"
#include "tests/race/straight_road.hpp"
#include "tests/support/expect_vector.hpp"
#include "tests/support/temp_store.hpp"

namespace {

using namespace straight_road;

using engine::Vector3;

constexpr int kRoadPoints = 40;
const Vector3 kParked{0, 1000, 0};

class CoinsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GameController::ResetStatics();
        Player::currentid = 0;
        // Straight along +z: the right of the direction of travel is +x.
        for (int i = 0; i < kRoadPoints; ++i)
            Path_Game::UniformPoints.push_back({0, 0, kSpacing * static_cast<float>(i)});
    }
    void TearDown() override { Path_Game::UniformPoints.clear(); }

    // The Player object with two bodies, and the coins object holding 50 particles at `home`.
    void build(Vector3 home = {0, -50, 0}) {
        playerObject = engine::GameObject::create("Player");
        for (int i = 0; i < 2; ++i)
            engine::GameObject::create("vehicle" + std::to_string(i + 1),
                                       &playerObject->transform());
        auto* obj = engine::GameObject::create("coins");
        obj->transform().setPosition(home);
        coins = obj->addComponent<GameCoins>();
        coins->playerObject = playerObject;
        coins->CreateParticles(50);
    }
    // A race controller with screens and sound, for the pickup's counters.
    GameController* spawnController() {
        auto* ctl = engine::GameObject::create("controller");
        audio = ctl->addComponent<AudioController>();
        auto* gc = ctl->addComponent<GameController>();
        ui = engine::GameObject::create("screens")->addComponent<UIManager>();
        gc->_ui = ui;
        return gc;
    }
    // Lays one batch at `start` and waits until it is complete (20 coins, 0.05 s apart).
    void layBatch(int start) {
        coins->startCoroutine(coins->CreateCoins(start, -2.5f));
        ASSERT_TRUE(rt.runUntil([&] { return coins->startcheck; }, 70));
    }
    engine::Vector3 particle(int i) const {
        return coins->ps->particles()[static_cast<size_t>(i)].position;
    }
    // Where coin k of a batch starting at point s lies: one segment behind its point, half a
    // unit up, `lateral` units to the right. Along this road the right is +x, except on the
    // segment from the last point back to the first, which runs the other way.
    static Vector3 coinSpot(int s, int k, float lateral) {
        const int n = kRoadPoints;
        const Vector3 at = Path_Game::UniformPoints[static_cast<size_t>((s + k) % n)];
        const Vector3 next = Path_Game::UniformPoints[static_cast<size_t>((s + k + 1) % n)];
        const Vector3 right = next.z > at.z ? Vector3(1, 0, 0) : Vector3(-1, 0, 0);
        return at + (at - next) + Vector3(0, 0.5f, 0) + right * lateral;
    }

    TempStore store;
    engine::Runtime rt;
    engine::GameObject* playerObject = nullptr;
    GameCoins* coins = nullptr;
    AudioController* audio = nullptr;
    UIManager* ui = nullptr;
};

TEST_F(CoinsTest, CreateParticlesParksEveryCoinFarFromTheRoad) {
    build({3, -7, 2});
    ASSERT_NE(coins->ps, nullptr);
    EXPECT_EQ(coins->ps, coins->gameObject()->getComponent<engine::ParticleSystem>());
    ASSERT_EQ(coins->particles.size(), 50u);
    ASSERT_EQ(coins->ps->particleCount(), 50);
    // Not at the coins object, which stands on the road where the player drives past.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(particle(i), kParked) << i;
}

TEST_F(CoinsTest, FirstLevelLaysEveryThirdCoinOfTheBatch) {
    GameController::currentlevel = 1;
    GameController::setplayertrack(1);
    build();
    const int start = 10;
    layBatch(start);
    EXPECT_EQ(coins->index, 20);
    int laid = 0;
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE(k);
        const bool third = (k + 1) % 3 == 0;  // the 3rd, 6th, ..., 18th
        if (!third) {
            EXPECT_EQ(particle(k), kParked);
            continue;
        }
        ++laid;
        // Side 1 weaves between -4 and 1: b = -2.5 sin(0.2 k) - 1.5.
        const float b = -2.5f * std::sin(0.2f * static_cast<float>(k)) - 1.5f;
        expectNear(particle(k), coinSpot(start, k, b));
    }
    EXPECT_EQ(laid, 6);
    for (int i = 20; i < 50; ++i) EXPECT_EQ(particle(i), kParked) << i;
}

TEST_F(CoinsTest, BonusLevelOnSideTwoLaysAllTwentyAcrossTheRoadEnd) {
    GameController::currentlevel = 6;
    GameController::isbonuslevel = true;
    GameController::setplayertrack(2);
    build();
    const int start = kRoadPoints - 5;  // the batch runs over the end of the closed road
    layBatch(start);
    expectNear(particle(0), coinSpot(start, 0, 1.5f));
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE(k);
        const float b = 2.5f * std::sin(0.2f * static_cast<float>(k)) + 1.5f;
        expectNear(particle(k), coinSpot(start, k, b));
    }
}

TEST_F(CoinsTest, BatchIsLaidOneCoinEveryThreeFrames) {
    GameController::currentlevel = 2;
    build();
    coins->startCoroutine(coins->CreateCoins(0, -2.5f));
    // The first coin goes down at once, then one per 0.05 s.
    EXPECT_EQ(coins->index, 1);
    rt.run(3);
    EXPECT_EQ(coins->index, 2);
    EXPECT_NE(particle(1), kParked);
    EXPECT_EQ(particle(2), kParked);
    EXPECT_FALSE(coins->startcheck);
    rt.run(57);
    EXPECT_TRUE(coins->startcheck);
}

TEST_F(CoinsTest, NothingIsPickedUpBeforeTheFirstBatch) {
    GameController* gc = spawnController();
    build();
    coins->particles[0].position = playerObject->transform().getChild(0)->position();
    rt.step();
    coins->Simulate();
    EXPECT_EQ(gc->levelgainedcoins, 0);
    EXPECT_TRUE(coins->animid.empty());
}

TEST_F(CoinsTest, CoinsWithinTwoUnitsOfTheSelectedBodyAreCollected) {
    GameController::setSelectedVehicle(2);
    GameController* gc = spawnController();
    build();
    rt.step();
    coins->startcheck = true;
    engine::Transform* body = playerObject->transform().getChild(1);
    body->setPosition({10, 0, 10});
    // Coin 3 sits exactly 2 units away and counts; coin 4 is just out of reach; coin 5 is next
    // to the body that is not selected.
    coins->particles[3].position = {12, 0, 10};
    coins->particles[4].position = {10, 0, 12.05f};
    coins->particles[5].position = playerObject->transform().getChild(0)->position();

    coins->Simulate();
    EXPECT_EQ(coins->player, body);
    EXPECT_EQ(gc->levelgainedcoins, 1);
    EXPECT_EQ(coins->animid, std::vector<int>{3});
    EXPECT_EQ(ui->shownLevelCoins, 1);
    ASSERT_FALSE(audio->src2->oneShotsPlayed().empty());
    EXPECT_EQ(audio->src2->oneShotsPlayed().back().name, "coin");
}

TEST_F(CoinsTest, ACollectedCoinPaysOnceUntilABatchLaysItAgain) {
    GameController* gc = spawnController();
    build();
    rt.step();
    coins->startcheck = true;
    engine::Transform* body = playerObject->transform().getChild(0);
    coins->particles[8].position = body->position();
    // Without a camera the coin flies by (0.1, 0.5, 1.25) a frame, 1.35 units: still within 2
    // units on the next frame, where it must not count again.
    for (int frame = 0; frame < 4; ++frame) {
        coins->Simulate();
        EXPECT_EQ(gc->levelgainedcoins, 1) << frame;
    }
    const auto countCoinSounds = [&] {
        const auto& played = audio->src2->oneShotsPlayed();
        return std::count_if(played.begin(), played.end(),
                             [](const engine::AudioClip& c) { return c.name == "coin"; });
    };
    EXPECT_EQ(countCoinSounds(), 1);
    // A batch lays particle 8 again (laid in every level) (from a fresh index 0): it pays again
    // once, and it stays where it was laid instead of flying on.
    coins->index = 0;
    coins->startcheck = false;
    layBatch(0);
    const Vector3 laid = particle(8);
    EXPECT_NE(laid, kParked);
    body->setPosition(laid);
    for (int frame = 0; frame < 3; ++frame) coins->Simulate();
    EXPECT_EQ(gc->levelgainedcoins, 2);
    EXPECT_EQ(countCoinSounds(), 2);
}

TEST_F(CoinsTest, CollectedCoinsFlyTowardsTheCameraAndParkAboveThirty) {
    build();
    auto* cam = engine::GameObject::create("camera");
    cam->transform().setEulerAngles({0, 90, 0});  // looking along +x, its right is -z
    coins->cam = cam;
    coins->startcheck = true;
    struct Case {
        float height;
        Vector3 after;
    };
    // Far from the body, so no coin is picked up again.
    const Case cases[] = {
        {0.0f, {101.25f, 0.5f, -0.1f}},
        {29.4f, {101.25f, 29.9f, -0.1f}},
        {29.6f, {0, 1000, 0}},  // 30.1 after the move: parked
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        coins->particles[0].position = {100, c.height, 0};
        coins->animid = {0};
        coins->Simulate();
        expectNear(coins->particles[0].position, c.after);
        EXPECT_EQ(coins->animid.empty(), c.after.y > 30);
    }
}

TEST_F(CoinsTest, FlightReachesTheParticleSystemOnTheNextFrame) {
    build();
    coins->startcheck = true;
    coins->particles[2].position = {50, 0, 0};
    coins->Simulate();  // the new position reaches the particle system
    coins->animid = {2};
    const Vector3 before = particle(2);
    coins->Simulate();
    EXPECT_EQ(particle(2), before);
    coins->Simulate();
    expectNear(particle(2), before + Vector3(0.1f, 0.5f, 1.25f));
}

TEST_F(CoinsTest, BatchEndsFivePointsAfterItsLap) {
    build();
    coins->startcheck = true;
    coins->index = 20;
    coins->coinslap = 25;
    struct Case {
        int currentid;
        int index, coinslap;
    };
    const Case cases[] = {{10, 20, 25}, {29, 20, 25}, {30, 0, 0}};
    for (const auto& c : cases) {
        Player::currentid = c.currentid;
        coins->Simulate();
        EXPECT_EQ(coins->index, c.index) << c.currentid;
        EXPECT_EQ(coins->coinslap, c.coinslap) << c.currentid;
    }
}

// ---- chase camera ----

class CameraTest : public ::testing::Test {
  protected:
    void SetUp() override {
        GameController::ResetStatics();
        Cameraa::id = 0;
        Cameraa::stopcam = true;  // left over from a won level; Start clears it
        playerObject = engine::GameObject::create("Player");
        for (int i = 0; i < 3; ++i) {
            auto* b = engine::GameObject::create("vehicle" + std::to_string(i + 1),
                                                 &playerObject->transform());
            b->setActive(i == 1);
            bodies.push_back(&b->transform());
        }
        // The selected body at (10, 0, 5) facing +x: its right is -z.
        bodies[1]->setPosition({10, 0, 5});
        bodies[1]->setEulerAngles({0, 90, 0});
        auto* obj = engine::GameObject::create("camera");
        obj->transform().setPosition({0, 5, 0});
        cam = obj->addComponent<Cameraa>();
        cam->player = &playerObject->transform();
        cam->view1 = {1, 4.5f, -11};
        cam->view2 = {-2, 6, -14};
    }

    engine::Runtime rt;
    engine::GameObject* playerObject = nullptr;
    std::vector<engine::Transform*> bodies;
    Cameraa* cam = nullptr;
};

TEST_F(CameraTest, StartFollowsTheFirstActiveBody) {
    rt.step();
    EXPECT_EQ(cam->player, bodies[1]);
    EXPECT_FALSE(Cameraa::stopcam);
}

TEST_F(CameraTest, FollowModesEaseTowardsTheirOffsetInTheBodysFrame) {
    struct Case {
        int id;
        Vector3 target;  // body + v.z forward + v.x right + v.y up
        float rate;
    };
    const Case cases[] = {{0, {-1, 4.5f, 4}, 0.09f}, {1, {-4, 6, 7}, 0.05f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Cameraa::id = c.id;
        cam->transform().setPosition({0, 5, 0});
        cam->transform().setRotation(engine::Quaternion::identity());
        rt.step();
        expectNear(cam->targetpos, c.target);
        const Vector3 start{0, 5, 0};
        expectNear(cam->transform().position(), start + (c.target - start) * c.rate);
        // It looks towards the point 2 units ahead of the body, turning 2% a frame.
        const Vector3 facing = (Vector3(12, 0, 5) - start).normalized();
        expectNear(cam->facingdir, facing);
        const Vector3 turned =
            (Vector3::forward() + (facing - Vector3::forward()) * 0.02f).normalized();
        expectNear(cam->transform().forward(), turned);
    }
}

TEST_F(CameraTest, OtherModesOnlyAim) {
    Cameraa::id = 2;
    rt.step();
    EXPECT_EQ(cam->transform().position(), Vector3(0, 5, 0));
    EXPECT_EQ(cam->transform().rotation(), engine::Quaternion::identity());
    expectNear(cam->facingdir, (Vector3(12, 0, 5) - Vector3(0, 5, 0)).normalized());
}

// Frozen after a crash, stopped after a win, or paused: the camera stays exactly put while
// the body keeps moving.
TEST_F(CameraTest, FrozenStoppedOrPausedCameraStaysExactlyPut) {
    struct Case {
        const char* name;
        void (*hold)();
        void (*release)();
    };
    const Case cases[] = {
        {"crash", [] { Cameraa::id = -1; }, [] { Cameraa::id = 0; }},
        {"level won", [] { Cameraa::StopFollow(); }, [] { Cameraa::stopcam = false; }},
        {"paused", [] { GameController::ispaused = true; },
         [] { GameController::ispaused = false; }},
    };
    rt.run(30);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.hold();
        const Vector3 pos = cam->transform().position();
        const engine::Quaternion rot = cam->transform().rotation();
        for (int frame = 0; frame < 60; ++frame) {
            bodies[1]->setPosition(bodies[1]->position() + Vector3(0.7f, 0.3f, -0.4f));
            bodies[1]->rotate({5, 11, 3});
            rt.step();
            ASSERT_EQ(cam->transform().position(), pos) << frame;
            ASSERT_EQ(cam->transform().rotation(), rot) << frame;
        }
        c.release();
        rt.step();
        EXPECT_NE(cam->transform().position(), pos);
    }
}

TEST_F(CameraTest, InitPlacesTheCameraAtTheSecondViewAtOnce) {
    rt.step();
    cam->Init();
    expectNear(cam->transform().position(), {-4, 6, 7});
    const Vector3 facing = (Vector3(12, 0, 5) - Vector3(-4, 6, 7)).normalized();
    expectNear(cam->transform().forward(), facing);
}

}  // namespace
