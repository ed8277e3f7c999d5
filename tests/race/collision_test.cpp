// Crashes: the player's body against the traffic, in normal and bonus levels, and the cases that
// must not crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "engine/physics.hpp"
#include "presentation/audio_controller.hpp"
#include "presentation/impact_burst.hpp"
#include "presentation/r_effects.hpp"
#include "race/ai_vehicle.hpp"
#include "race/cameraa.hpp"
#include "race/collision_detector.hpp"
#include "race/game_controller.hpp"
#include "race/path_game.hpp"
#include "race/player.hpp"
#include "screens/ui_manager.hpp"
#include "tests/support/expect_vector.hpp"
#include "tests/support/temp_store.hpp"

namespace {

using engine::Vector3;

// A vehicle body as the scene builds it: a kinematic trigger box with a collision detector.
engine::GameObject* makeBody(const std::string& name, engine::Transform* parent) {
    auto* body = engine::GameObject::create(name, parent);
    auto* box = body->addComponent<engine::BoxCollider>();
    box->isTrigger = true;
    box->size = {2, 1.5f, 4};
    // Kinematic mode is not set here, although armed() requires it, so the tests also prove that a
    // body has it before a crash.
    body->addComponent<engine::Rigidbody>();
    body->addComponent<CollisionDetector>();
    return body;
}

// The vehicle component sits on the traffic's root while the collider and detector sit on its
// child body. A crash is reported with the child's collider, so the detector has to get from there
// to the vehicle. Both pointers are borrowed.
struct Traffic {
    AIVehicle* vehicle;
    engine::GameObject* body;
    // Dereferences the lookup without a check, so `body` must come from makeBody, which adds the
    // box.
    engine::Collider& collider() const { return *body->getComponent<engine::BoxCollider>(); }
};

// Tests call buildLevel first, because the pointers below are null until then, and then spawn
// traffic and hand its collider to the player's detector.
class CollisionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // These values are static and outlive a test, so a crash in one test would otherwise leave
        // its camera mode or failed state to the next.
        GameController::ResetStatics();
        Cameraa::id = 0;
        Cameraa::stopcam = false;
        Player::currentid = 0;
        Player::playerdirection = 0;
        // A straight road of 40 points, 9 units apart, from z = 0 to z = 351. The loop appends
        // without clearing, so TearDown has to empty the list or the next test would start with 80
        // points.
        for (int i = 0; i < 40; ++i) Path_Game::UniformPoints.push_back({0, 0, 9.0f * i});
    }
    void TearDown() override { Path_Game::UniformPoints.clear(); }

    // The race controller (with screens and sound), the player with one body, and a running
    // level. A bonus level is level 6.
    void buildLevel(bool bonus = false, bool vibrate = true) {
        // Mission ids count from 0, so id 5 is level 6. The id is set before the controller
        // exists, so that it starts in the right level.
        GameController::setCurrentMissionId(bonus ? 5 : 0);
        GameController::setVibrateMode(vibrate);
        auto* ctl = engine::GameObject::create("controller");
        audio = ctl->addComponent<AudioController>();
        gc = ctl->addComponent<GameController>();
        ui = engine::GameObject::create("screens")->addComponent<UIManager>();
        // Nine empty page slots cover the indices the tests expect, 4 and 5. The tests read
        // screenHistory, so no page objects are needed.
        ui->Screens.assign(9, nullptr);
        // Switched on by hand so that the normal crash can be seen to switch it off.
        ui->isonhelp = true;
        gc->_ui = ui;
        // The crash's burst, and the race effects with the screen's flash (element 10).
        gc->crasheffect = engine::GameObject::createTemplate("CrashEffect");
        // The normal crash test reads this 12 back as the burst's particle count.
        gc->crasheffect->addComponent<ImpactBurst>()->count = 12;
        effects = engine::GameObject::create("effects")->addComponent<REffects>();
        auto* flash = engine::GameObject::create("Flash", &ui->transform());
        flashImage = flash->addComponent<engine::Image>();
        // Starts fully transparent, so a visible alpha after a crash can come from the flash
        // alone.
        flashImage->color = {1, 1, 1, 0};
        // Slots 0 to 9 stay null, so this fixture can check the flash but none of the other race
        // effects.
        effects->animobjects.assign(11, nullptr);
        effects->animobjects[10] = &flash->transform();

        auto* root = engine::GameObject::create("Player");
        playerBody = makeBody("vehicle1", &root->transform());
        player = root->addComponent<Player>();
        detector = playerBody->getComponent<CollisionDetector>();
        // The first frame runs the components' start code, which is what opens the menu checked
        // below.
        rt.step();
        // The screens open the menu when they start; the tests watch the pages after it.
        ASSERT_EQ(ui->screenHistory, std::vector<int>{UIManager::kMenu});
        // With the menu entry gone, a test can compare the whole history with the pages a crash
        // opens, such as {5}. A failed ASSERT above leaves just this helper: the test itself would
        // go on with a player that never started running.
        ui->screenHistory.clear();
        player->StartRunning();
    }
    Traffic spawnTraffic(Vector3 at) {
        auto* root = engine::GameObject::create("traffic");
        root->transform().setPosition(at);
        engine::GameObject* body = makeBody("body", &root->transform());
        auto* v = root->addComponent<AIVehicle>();
        // Traffic has to be running beforehand, since the tests recognise a crash by isrunning
        // turning false.
        v->setRun(true);
        return {v, body};
    }
    // armed() and thrown() are not exact opposites. A body with one of the two flags switched
    // satisfies neither, so a half-done change fails whichever check is used.
    bool armed(engine::GameObject* body) const {
        return body->getComponent<engine::BoxCollider>()->isTrigger &&
               body->getComponent<engine::Rigidbody>()->isKinematic();
    }
    bool thrown(engine::GameObject* body) const {
        return !body->getComponent<engine::BoxCollider>()->isTrigger &&
               !body->getComponent<engine::Rigidbody>()->isKinematic();
    }
    // Nothing of a crash happened.
    void expectNoCrash(const Traffic& t) {
        EXPECT_TRUE(player->IsRunning());
        EXPECT_TRUE(t.vehicle->isrunning);
        EXPECT_TRUE(armed(playerBody));
        EXPECT_TRUE(armed(t.body));
        EXPECT_EQ(Cameraa::id, 0);
        EXPECT_FALSE(gc->isfailed);
        EXPECT_FALSE(gc->islevelcomplete);
        // Compared by name because another clip may already be loaded on this source.
        EXPECT_NE(audio->src1->clip.name, "crash");
        EXPECT_EQ(engine::Input::vibrationCount(), 0);
        // 150 frames are 2.5 s at 60 frames per second, longer than the 2 s a crash waits before
        // its page. An empty history therefore also rules out a page that was still pending.
        rt.run(150);
        EXPECT_TRUE(ui->screenHistory.empty());
    }

    // Members are destroyed in reverse order, so the store declared first outlives the runtime and
    // everything running in it.
    TempStore store;
    engine::Runtime rt;
    GameController* gc = nullptr;
    AudioController* audio = nullptr;
    UIManager* ui = nullptr;
    Player* player = nullptr;
    engine::GameObject* playerBody = nullptr;
    CollisionDetector* detector = nullptr;
    REffects* effects = nullptr;
    engine::Image* flashImage = nullptr;
};

// The parameter is the vibrate setting. It may change the vibration count and nothing else about
// the crash.
class NormalCrashTest : public CollisionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NormalCrashTest, StopsAndThrowsBothFreezesTheCameraAndFailsAfterTwoSeconds) {
    const bool vibrate = GetParam();
    buildLevel(false, vibrate);
    Traffic t = spawnTraffic({1.5f, 0, 3});
    rt.step();

    // Called directly, without a physics world, so the crash happens at a known frame and its
    // immediate effects can be checked before another step.
    detector->OnTriggerEnter(t.collider());
    EXPECT_FALSE(player->IsRunning());
    EXPECT_TRUE(thrown(playerBody));
    EXPECT_FALSE(t.vehicle->isrunning);
    EXPECT_TRUE(t.vehicle->iscollided);
    EXPECT_TRUE(thrown(t.body));
    // The player's stop resets the camera mode; the crash freezes it afterwards.
    EXPECT_EQ(Cameraa::id, -1);
    EXPECT_TRUE(gc->isfailed);
    EXPECT_FALSE(gc->islevelcomplete);
    EXPECT_EQ(audio->src1->clip.name, "crash");
    // An exact count, so it relies on the counter being zero when the test begins.
    EXPECT_EQ(engine::Input::vibrationCount(), vibrate ? 1 : 0);
    // It reads as a crash at once: the tutorial is gone, the screen flashes white, and sparks
    // burst from between the two bodies.
    EXPECT_FALSE(ui->isonhelp);
    EXPECT_EQ(effects->crashFlashCount, 1);
    // No frame has passed since the trigger call, so the flash must be set within that call and
    // not by a later update.
    EXPECT_GT(flashImage->color.a, 0.5f);
    engine::GameObject* burst = engine::GameObject::find("CrashEffect");
    ASSERT_NE(burst, nullptr);
    expectNear(burst->transform().position(),
               (playerBody->transform().position() + t.body->transform().position()) * 0.5f);
    // The template carries an ImpactBurst but no particle system. One frame is allowed for the
    // system to appear and emit.
    rt.step();
    ASSERT_NE(burst->getComponent<engine::ParticleSystem>(), nullptr);
    EXPECT_EQ(burst->getComponent<engine::ParticleSystem>()->particleCount(), 12);

    // With the step above this makes 119 frames since the crash, and the history must still be
    // empty. The next step is frame 120, exactly 2 s, and opens page 5.
    rt.run(118);
    EXPECT_EQ(flashImage->color.a, 0.0f) << "the flash has cleared";
    EXPECT_TRUE(ui->screenHistory.empty());
    rt.step();
    EXPECT_EQ(ui->screenHistory, std::vector<int>{5});
    EXPECT_FALSE(ui->isonhelp);
}

INSTANTIATE_TEST_SUITE_P(VibrateMode, NormalCrashTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

TEST_F(CollisionTest, AFailedLevelIgnoresFurtherTraffic) {
    buildLevel();
    Traffic first = spawnTraffic({1.5f, 0, 3});
    Traffic second = spawnTraffic({1.5f, 0, 6});
    rt.step();
    detector->OnTriggerEnter(first.collider());
    // Read after the first crash, so that an equal count later means the second contact played
    // nothing.
    const int plays = audio->src1->playCount();

    detector->OnTriggerEnter(second.collider());
    EXPECT_TRUE(second.vehicle->isrunning);
    EXPECT_TRUE(armed(second.body));
    EXPECT_EQ(audio->src1->playCount(), plays);
    EXPECT_EQ(engine::Input::vibrationCount(), 1);
    // Runs past the 120 frames of the fail delay. A single 5 in the history shows that the second
    // contact did not queue another fail page.
    rt.run(130);
    EXPECT_EQ(ui->screenHistory, std::vector<int>{5});
}

TEST_F(CollisionTest, BonusLevelCrashEndsTheLevelWithoutSoundOrVibration) {
    buildLevel(true, true);
    // Without this check a level set up as normal would fail further down with misleading
    // messages. Vibration is switched on above, so the zero count below is due to the bonus level
    // and not to the setting.
    ASSERT_TRUE(GameController::isbonuslevel);
    Traffic first = spawnTraffic({1.5f, 0, 3});
    Traffic second = spawnTraffic({1.5f, 0, 6});
    rt.step();
    // The clip and play count are compared with their values before the crash, since whatever was
    // loaded earlier has to stay untouched.
    const std::string clipBefore = audio->src1->clip.name;
    const int playsBefore = audio->src1->playCount();

    detector->OnTriggerEnter(first.collider());
    EXPECT_TRUE(gc->islevelcomplete);
    EXPECT_FALSE(gc->isfailed);
    EXPECT_FALSE(player->IsRunning());
    EXPECT_TRUE(thrown(first.body));
    EXPECT_EQ(Cameraa::id, -1);
    EXPECT_EQ(audio->src1->clip.name, clipBefore);
    EXPECT_EQ(audio->src1->playCount(), playsBefore);
    EXPECT_EQ(engine::Input::vibrationCount(), 0);

    // Nothing marks the level failed, so the next vehicle is thrown too.
    detector->OnTriggerEnter(second.collider());
    EXPECT_FALSE(second.vehicle->isrunning);
    EXPECT_TRUE(thrown(second.body));

    // The controller ends the bonus level: the level-complete page, never the fail page.
    rt.run(150);
    EXPECT_EQ(ui->screenHistory, std::vector<int>{4});
}

TEST_F(CollisionTest, OnlyThePlayersBodyHitByTrafficCrashes) {
    buildLevel();
    Traffic t = spawnTraffic({1.5f, 0, 3});
    Traffic other = spawnTraffic({1.5f, 0, 6});
    auto* roadside = engine::GameObject::create("roadside");
    // The sign has a parent that is no vehicle, and `loose` has no parent at all. The detector's
    // search for a vehicle has to come up empty in both cases without failing.
    auto* sign = engine::GameObject::create("sign", &roadside->transform());
    auto* signBox = sign->addComponent<engine::BoxCollider>();
    auto* loose = engine::GameObject::create("loose")->addComponent<engine::BoxCollider>();
    rt.step();

    struct Case {
        const char* name;
        CollisionDetector* receiver;
        engine::Collider* entering;
    };
    const Case cases[] = {
        {"traffic touches traffic", t.body->getComponent<CollisionDetector>(), &other.collider()},
        {"traffic is touched by the player", t.body->getComponent<CollisionDetector>(),
         playerBody->getComponent<engine::BoxCollider>()},
        {"player touches a roadside object", detector, signBox},
        {"player touches a collider without parent", detector, loose},
    };
    // The cases share one scene. A crash in one would also break the later ones, because
    // expectNoCrash wants a zero vibration count and an empty history, so the first trace that
    // fails is the one to look at.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.receiver->OnTriggerEnter(*c.entering);
        // Checked separately because expectNoCrash looks at `t` alone.
        EXPECT_TRUE(other.vehicle->isrunning);
        expectNoCrash(t);
    }
}

TEST_F(CollisionTest, AWonLevelCannotBeLost) {
    buildLevel();
    Traffic t = spawnTraffic({1.5f, 0, 3});
    rt.step();
    // The test sets no completion flag itself, so the protection has to follow from this call.
    player->ContinueAfterComplete();

    detector->OnTriggerEnter(t.collider());
    EXPECT_TRUE(t.vehicle->isrunning);
    EXPECT_TRUE(armed(t.body));
    EXPECT_TRUE(armed(playerBody));
    EXPECT_FALSE(gc->isfailed);
    EXPECT_EQ(engine::Input::vibrationCount(), 0);
    rt.run(150);
    EXPECT_TRUE(ui->screenHistory.empty());
}

TEST_F(CollisionTest, ResetRearmsACrashedBody) {
    buildLevel();
    Traffic t = spawnTraffic({1.5f, 0, 3});
    rt.step();
    detector->OnTriggerEnter(t.collider());
    // Position and rotation are moved on all three axes, so a Reset that restored just some of
    // them would be caught.
    playerBody->transform().localPosition = {3, 2, 1};
    playerBody->transform().setLocalEulerAngles({30, 60, 90});

    detector->Reset();
    EXPECT_EQ(playerBody->transform().localPosition, Vector3(1.5f, 0, 0));
    EXPECT_EQ(playerBody->transform().localRotation, engine::Quaternion::identity());
    EXPECT_TRUE(armed(playerBody));
    EXPECT_TRUE(detector->collisionactivate);

    // Armed again, the body crashes again once the level is no longer failed.
    gc->isfailed = false;
    // The first crash stopped the player, and the detector's Reset is not relied on to start it
    // again.
    player->StartRunning();
    Traffic next = spawnTraffic({1.5f, 0, 9});
    detector->OnTriggerEnter(next.collider());
    EXPECT_FALSE(next.vehicle->isrunning);
    EXPECT_TRUE(gc->isfailed);
}

// The whole path through the physics: overlapping boxes send the trigger entry.
TEST_F(CollisionTest, OverlappingTrafficCrashesThroughThePhysics) {
    // The other tests create no physics world and call OnTriggerEnter by hand. Here the world has
    // to find the overlap and send the call itself.
    auto world = std::make_unique<engine::PhysicsWorld>(rt);
    world->gravity = {0, 0, 0};
    buildLevel();
    // Far out of reach, to show that a crash stops the vehicle that was touched and not the rest
    // of the traffic.
    Traffic far = spawnTraffic({1.5f, 0, 60});
    rt.step();
    rt.run(5);
    ASSERT_TRUE(player->IsRunning());
    ASSERT_FALSE(gc->isfailed);

    // Traffic dropped right in front of the body's box.
    Traffic t = spawnTraffic(playerBody->transform().position() + Vector3(0, 0, 2));
    // The boxes are 4 long and their centres 2 apart, so they overlap by 2 units along the road
    // from the start. The z is noted before the crash to measure the push against.
    const float startZ = t.body->transform().position().z;
    rt.run(3);
    EXPECT_TRUE(gc->isfailed);
    EXPECT_FALSE(player->IsRunning());
    EXPECT_FALSE(t.vehicle->isrunning);
    EXPECT_TRUE(far.vehicle->isrunning);
    EXPECT_TRUE(thrown(t.body));
    EXPECT_EQ(Cameraa::id, -1);
    // Pushed along the player's forward, now simulated by the physics.
    rt.run(10);
    EXPECT_GT(t.body->transform().position().z, startZ);
    // The world was built on the fixture's runtime, so it is released while that runtime still
    // exists.
    world.reset();
}

}  // namespace
