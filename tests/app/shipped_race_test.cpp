// The shipped level 1 driven by the autopilot through the game's own flow: what the player is
// paid for the coins on the road.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/level_runner.hpp"
#include "engine/engine.hpp"
#include "race/game_coins.hpp"
#include "race/game_controller.hpp"
#include "tests/support/shipped_game.hpp"

namespace {

class ShippedRaceTest : public ::testing::Test, protected ShippedGame {};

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
