// The shipped game's race through its own flow: what level 1 pays for the coins on the road,
// what a head-on crash looks like with the shipped bodies, and the pause panel.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <filesystem>
#include <functional>

#include "app/level_runner.hpp"
#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "race/ai_vehicle.hpp"
#include "race/game_coins.hpp"
#include "race/game_controller.hpp"
#include "race/player.hpp"
#include "tests/support/shipped_game.hpp"

namespace {

class ShippedRaceTest : public ::testing::Test, protected ShippedGame {
  protected:
    // The finger (the autopilot's or a test's) is process-wide: it must not stay down for
    // whatever runs next.
    ~ShippedRaceTest() override { engine::Input::reset(); }
    // Loads the game scene and presses Play once the map has settled.
    void startRace() {
        loadGameScene(1);
        ASSERT_NE(ui, nullptr);
        ASSERT_TRUE(rt.runUntil([&] { return ui->gameplaystart; }, 600));
        ui->PlayClick();
        rt.run(30);
        ASSERT_TRUE(GameController::main->_player->running);
    }
    // Taps the middle of a button of the in-race page, as a player would; false when the tap
    // does not reach it.
    bool tap(std::string_view path) {
        engine::Transform* t = ui->Screens[UIManager::kInRace]->transform().find(path);
        if (!t || !t->gameObject()->activeInHierarchy()) return false;
        auto* button = t->gameObject()->getComponent<engine::Button>();
        const engine::ScreenRect r =
            engine::UiSystem::screenRect(*t->gameObject()->getComponent<engine::RectTransform>());
        const engine::Vector2 centre{r.x + r.w / 2, r.y + r.h / 2};
        if (!button || engine::UiSystem::hit(centre) != button) return false;
        engine::UiSystem::pointerDown(centre);
        engine::UiSystem::pointerUp(centre);
        return true;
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
    // Until the level ends and a little longer (the car drives on after a won level), but not
    // into the result pages.
    int afterEnd = 0;
    for (int f = 0; f < 60 * 120 && afterEnd < 60; ++f) {
        rt.step();
        GameController* gc = GameController::main;
        if (!gc || !gc->_gamecoins) continue;
        if (!runner->records.empty()) ++afterEnd;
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

// ---- pause ----

struct PauseCase {
    const char* name;
    bool byButton;  // the top bar's pause button, else the window losing focus
};

class ShippedPauseTest : public ShippedRaceTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(ShippedPauseTest, TheRaceWaitsUnderThePanelUntilThePlayerResumes) {
    startRace();
    GameController* gc = GameController::main;
    if (GetParam().byButton) {
        ASSERT_TRUE(tap("Top/Pause"));
    } else {
        rt.applicationPause(true);
    }
    EXPECT_TRUE(GameController::ispaused);
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    EXPECT_TRUE(engine::AudioSource::listenerPaused);
    ASSERT_NE(ui->pausepanel, nullptr);
    EXPECT_TRUE(ui->pausepanel->activeInHierarchy());
    // Five seconds behind another window: nothing moves, and regaining the focus does not
    // resume by itself.
    const float fuel = gc->availablefuel;
    const int at = Player::currentid;
    rt.run(300);
    rt.applicationPause(false);
    rt.run(10);
    EXPECT_TRUE(GameController::ispaused);
    EXPECT_EQ(gc->availablefuel, fuel);
    EXPECT_EQ(Player::currentid, at);

    ASSERT_TRUE(tap("PausePanel/Panel/Resume"));
    EXPECT_FALSE(GameController::ispaused);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    EXPECT_FALSE(engine::AudioSource::listenerPaused);
    EXPECT_FALSE(ui->pausepanel->activeInHierarchy());
    rt.run(30);
    EXPECT_GT(Player::currentid, at);
    EXPECT_LT(gc->availablefuel, fuel);
}

INSTANTIATE_TEST_SUITE_P(Entry, ShippedPauseTest,
                         ::testing::Values(PauseCase{"Button", true},
                                           PauseCase{"FocusLoss", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShippedRaceTest, TheFingerKeyResumesAndTheSoundSwitchMutes) {
    startRace();
    ui->PauseRace();
    ASSERT_TRUE(GameController::ispaused);
    ASSERT_TRUE(tap("PausePanel/Panel/Sound/On"));
    EXPECT_EQ(engine::AudioSource::listenerVolume, 0.0f);
    EXPECT_TRUE(ui->pausesoundoff->activeSelf());
    ASSERT_TRUE(tap("PausePanel/Panel/Sound/Off"));
    EXPECT_EQ(engine::AudioSource::listenerVolume, 1.0f);
    EXPECT_TRUE(GameController::ispaused) << "the switch does not resume";
    engine::Input::setFingerDown(true);
    rt.step();
    rt.step();
    engine::Input::setFingerDown(false);
    EXPECT_FALSE(GameController::ispaused);
}

TEST_F(ShippedRaceTest, MenuLeavesAPausedRaceForTheMenu) {
    startRace();
    ui->PauseRace();
    ASSERT_TRUE(tap("PausePanel/Panel/Menu"));
    rt.run(5);
    EXPECT_FALSE(GameController::ispaused);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    ASSERT_NE(GameController::main, nullptr);
    EXPECT_EQ(GameController::main->_ui->currentscreen, UIManager::kMenu);
    EXPECT_FALSE(GameController::main->_player->running);
}

TEST_F(ShippedRaceTest, NoPauseOutsideARunningRace) {
    loadGameScene(1);
    rt.applicationPause(true);  // on the menu
    EXPECT_FALSE(GameController::ispaused);
    rt.applicationPause(false);
    startRace();
    GameController::main->isfailed = true;  // the fail page is on its way
    rt.applicationPause(true);
    EXPECT_FALSE(GameController::ispaused);
}

TEST_F(ShippedRaceTest, GoingToTheBackgroundWritesTheStoreToItsFile) {
    loadGameScene(1);
    engine::Prefs::setInt("Coins", 4321);
    const std::filesystem::path wal = store.folder() / "prefs.sqlite-wal";
    ASSERT_GT(std::filesystem::file_size(wal), 0u);
    rt.applicationPause(true);
    EXPECT_EQ(std::filesystem::file_size(wal), 0u);
}

TEST_F(ShippedRaceTest, TheTopBarShowsTheSpeedInKmh) {
    startRace();
    Player* player = GameController::main->_player;
    rt.run(60);
    const engine::Vector3 a = player->car->position();
    rt.step();
    const float kmh = (player->car->position() - a).magnitude() * 60 * 3.6f;
    ASSERT_NE(ui->speedtext, nullptr);
    const int shown = std::stoi(ui->speedtext->text);
    EXPECT_GT(shown, 100);
    // The readout follows the speed closely (it smooths over a few frames).
    EXPECT_NEAR(shown, kmh, kmh * 0.1f);
}

// ---- scenery ----

TEST_F(ShippedRaceTest, RoadsidePiecesShowOneVariantAndLightBarsBlinkInTurn) {
    loadGameScene(3);
    // Every placed roadside piece shows exactly one of its two variants.
    int pieces = 0, second = 0;
    std::vector<engine::Transform*> redLamps;
    rt.forEachObject([&](engine::GameObject& o) {
        if (o.name == "LightRed" && o.activeInHierarchy()) redLamps.push_back(&o.transform());
        if (o.name.rfind("roadside theme", 0) != 0 || !o.activeInHierarchy()) return;
        ASSERT_GE(o.transform().childCount(), 2);
        const bool a = o.transform().getChild(0)->gameObject()->activeSelf();
        const bool b = o.transform().getChild(1)->gameObject()->activeSelf();
        EXPECT_NE(a, b) << "one variant, not both";
        ++pieces;
        second += b;
    });
    EXPECT_EQ(pieces, 12);
    EXPECT_GT(second, 0);
    EXPECT_LT(second, pieces) << "both variants appear along the road";

    // The police cars and ambulances among the traffic carry their lamps as objects of their
    // own, the red and the blue one lit in turn.
    ASSERT_FALSE(redLamps.empty());
    for (engine::Transform* red : redLamps) {
        engine::Transform* blue = red->parent()->find("LightBlue");
        ASSERT_NE(blue, nullptr);
        int redOnly = 0, blueOnly = 0;
        for (int f = 0; f < 90; ++f) {
            rt.step();
            const bool r = red->localScale.x > 0, b = blue->localScale.x > 0;
            EXPECT_NE(r, b) << "frame " << f;
            redOnly += r;
            blueOnly += b;
        }
        EXPECT_GT(redOnly, 10);
        EXPECT_GT(blueOnly, 10);
        break;  // the lamps of one vehicle are enough; the rest share the component
    }
}
