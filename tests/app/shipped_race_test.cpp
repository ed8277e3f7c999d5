// The shipped game's race through its own flow: what level 1 pays for the coins on the road, and
// what a head-on crash looks like with the shipped bodies.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

#include "app/level_runner.hpp"
#include "engine/engine.hpp"
#include "race/ai_vehicle.hpp"
#include "race/game_coins.hpp"
#include "race/game_controller.hpp"
#include "race/player.hpp"
#include "tests/support/shipped_game.hpp"

namespace {

class ShippedRaceTest : public ::testing::Test, protected ShippedGame {
  protected:
    // Loads the game scene and presses Play once the map has settled.
    void startRace() {
        loadGameScene(1);
        ASSERT_NE(ui, nullptr);
        ASSERT_TRUE(rt.runUntil([&] { return ui->gameplaystart; }, 600));
        ui->PlayClick();
        rt.run(30);
        ASSERT_TRUE(GameController::main->_player->running);
    }
    // The angle in degrees between two rotations.
    static float turnedDegrees(engine::Quaternion a, engine::Quaternion b) {
        const float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
        return 2.0f * std::acos(std::min(1.0f, d)) * 180.0f / 3.14159265f;
    }
};

}  // namespace

TEST_F(ShippedRaceTest, FirstLevelPaysAtMostOneCoinPerLaidCoin) {
    engine::GameObject* runnerObj = engine::GameObject::create("LevelRunner");
    engine::dontDestroyOnLoad(runnerObj);
    auto* runner = runnerObj->addComponent<LevelRunner>();
    runner->printLines = false;
    engine::SceneManager::loadScene(app::kGameScene);
    int worstExcess = -1, laid = 0, picked = 0;
    // Until the level ends and a little longer: the car drives on after a won level.
    int afterEnd = 0;
    for (int f = 0; f < 60 * 120 && afterEnd < 120; ++f) {
        rt.step();
        GameController* gc = GameController::main;
        if (!gc || !gc->_gamecoins || !runner->records.empty()) ++afterEnd;
        if (!gc || !gc->_gamecoins || GameController::currentlevel != 1) continue;
        // Overtakes pay 10 each; everything else the level has gained came off the road.
        picked = gc->levelgainedcoins - 10 * GameController::overtakevehiclecount;
        laid = gc->_gamecoins->laidcount;
        worstExcess = std::max(worstExcess, picked - laid);
    }
    ASSERT_FALSE(runner->records.empty()) << "level 1 ended";
    EXPECT_EQ(runner->records[0].level, 1);
    EXPECT_GT(laid, 0) << "level 1 lays coins";
    EXPECT_LE(worstExcess, 0) << "picked " << picked << " coins of " << laid << " laid";
}

// A head-on crash, the oncoming vehicle placed `ahead` points in front of the player when the
// finger goes down: the further ahead, the further the player has pulled out when they meet.
class ShippedCrashTest : public ShippedRaceTest, public ::testing::WithParamInterface<int> {};

TEST_P(ShippedCrashTest, SpinsThePlayerAndThrowsTheOtherVehicleClear) {
    startRace();
    GameController* gc = GameController::main;
    Player* player = gc->_player;
    engine::Transform* body = player->car;
    ASSERT_NE(body, nullptr);
    AIVehicle* other = gc->_vehicles[0];
    other->IsInPlayerDirection = false;
    other->SetOnPoint(Player::currentid + GetParam());
    other->SetOppDirectionSpeed();
    engine::Input::setFingerDown(true);
    ASSERT_TRUE(rt.runUntil([&] { return gc->isfailed; }, 300)) << "the vehicles met";
    engine::Input::setFingerDown(false);
    engine::Transform* otherBody = other->localcar;
    const engine::Quaternion turnedFrom = body->rotation();
    const engine::Vector3 thrownFrom = otherBody->position();
    float turned = 0, thrown = 0;
    // Within one second of the hit.
    for (int f = 0; f < 60; ++f) {
        rt.step();
        turned = std::max(turned, turnedDegrees(turnedFrom, body->rotation()));
        thrown = std::max(thrown, (otherBody->position() - thrownFrom).magnitude());
    }
    EXPECT_GE(turned, 45.0f) << "the player's car spins";
    EXPECT_GE(thrown, 4.0f) << "the hit vehicle is thrown clear";
}

INSTANTIATE_TEST_SUITE_P(Distances, ShippedCrashTest, ::testing::Values(12, 16, 20, 24));
