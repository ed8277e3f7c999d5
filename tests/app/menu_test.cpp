// The shipped game scene's menu: Play is a button a tap at its centre reaches, inert until the
// map has settled; the first level hangs the tutorial overlay under the camera.
#include <gtest/gtest.h>

#include "app/game_content.hpp"
#include "app/game_scene.hpp"
#include "engine/engine.hpp"
#include "engine/physics.hpp"
#include "presentation/r_effects.hpp"
#include "race/game_controller.hpp"
#include "race/player.hpp"
#include "screens/ui_manager.hpp"
#include "tests/support/shipped_game.hpp"

namespace {

// Loads the shipped game scene and checks that its pages are complete, that Play starts the race
// and that the tutorial overlay appears. The fixture adds two tools: one finds the centre of the
// Play button and asks the UI what lies there, the other taps a point through the same pointer
// calls. Timing carries the tests: the menu animates and refuses Play at first, so frames are run
// between a check and the next action.
class MenuTest : public ::testing::Test, protected ShippedGame {
  protected:
    void SetUp() override { loadGameScene(1); }

    // The centre of the menu's Play button in window pixels, and whether a tap there reaches it.
    bool playIsUnderItsCentre(engine::Vector2& centre) const {
        engine::Transform* play = ui->Screens[UIManager::kMenu]->transform().find("Play");
        if (!play) return false;
        auto* rect = play->gameObject()->getComponent<engine::RectTransform>();
        const engine::ScreenRect r = engine::UiSystem::screenRect(*rect);
        centre = {r.x + r.w / 2, r.y + r.h / 2};
        // The point is written before this test, so centre is set even when something covers the
        // button and the result is false; it stays untouched only when there is no Play object.
        return engine::UiSystem::hit(centre) == play->gameObject()->getComponent<engine::Button>();
    }
    void tap(engine::Vector2 at) {
        engine::UiSystem::pointerDown(at);
        engine::UiSystem::pointerUp(at);
    }
};

}  // namespace

TEST_F(MenuTest, EveryPartOfTheShippedPagesIsFound) {
    ASSERT_NE(ui, nullptr);
    // Has to hold before the loop, which indexes Screens up to kPageCount.
    ASSERT_EQ(ui->Screens.size(), static_cast<size_t>(UIManager::kPageCount));
    for (int i = 0; i < UIManager::kPageCount; ++i)
        EXPECT_EQ(ui->Screens[static_cast<size_t>(i)]->name, UIManager::kPageNames[i]);
    EXPECT_NE(ui->LevelParent, nullptr);
    ASSERT_GE(ui->LevelParent->childCount(), 7);
    // Pointers to const void let parts of many types share one list, since only null or not
    // matters here.
    const void* parts[] = {
        ui->startlevel,     ui->targetlevel,   ui->MenuCoins, ui->audiosw1,
        ui->audiosw2,       ui->vibsw1,        ui->vibsw2,    ui->InGCoins,
        ui->IngameMissions, ui->bonuslvltimer, ui->strip1,    ui->strip2,
        ui->ingamefillbar,  ui->car,           ui->stpos,     ui->epos,
        ui->fuelbar,        ui->fueltank,      ui->keycount,  ui->winningparticles,
        ui->skytraileffect, ui->helpobj};
    for (const void* p : parts) EXPECT_NE(p, nullptr);
    ASSERT_NE(REffects::main, nullptr);
    for (size_t i : {0u, 1u, 2u, 3u, 4u, 7u, 8u, 9u})
        EXPECT_NE(REffects::main->animobjects[i], nullptr) << "effect element " << i;
    EXPECT_FALSE(ui->privacyPolicyUrl.empty());
}

TEST_F(MenuTest, ATapOnPlayStartsTheRaceOnceTheMapHasSettled) {
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->currentscreen, UIManager::kMenu);
    rt.run(30);  // the menu's buttons have popped in
    engine::Vector2 centre;
    ASSERT_TRUE(playIsUnderItsCentre(centre)) << "nothing covers the Play button";
    tap(centre);
    EXPECT_EQ(ui->currentscreen, UIManager::kMenu) << "Play is inert for the first second";
    EXPECT_FALSE(GameController::main->_player->running);
    // With the 30 frames before the first tap this makes 61, enough for the map to settle, which
    // gameplaystart then confirms.
    rt.run(31);
    ASSERT_TRUE(ui->gameplaystart);
    // The centre is worked out again, because the button may have moved since the first tap.
    ASSERT_TRUE(playIsUnderItsCentre(centre));
    tap(centre);
    EXPECT_EQ(ui->currentscreen, UIManager::kInRace);
    EXPECT_TRUE(GameController::main->_player->running);
}

TEST_F(MenuTest, TheFirstLevelShowsTheTutorialOverlayUnderTheCamera) {
    ASSERT_NE(ui, nullptr);
    ASSERT_NE(ui->help, nullptr);
    EXPECT_TRUE(ui->isonhelp);
    // As a child of the camera the overlay keeps its place in view while the camera moves.
    EXPECT_EQ(ui->help->transform().parent(), &engine::Camera::mainCamera()->transform());
    auto* text = ui->help->getComponentInChildren<engine::TextMesh>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->characterSize, 0.0f) << "drawn at nothing until Play";
    rt.run(60);
    // Called directly and not through a tap, after enough frames for Play to be accepted.
    ui->PlayClick();
    rt.run(130);
    // A lower bound only: the text must have grown from 0 within the 130 frames, whatever its
    // final size.
    EXPECT_GT(text->characterSize, 0.1f) << "grown with the overlay";
}
