// The shipped game scene in a test: a fresh store, a runtime with physics, the content from
// assets/, the race's and the screens' statics reset, and the scenes registered.
#pragma once

#include "app/game_content.hpp"
#include "app/game_scene.hpp"
#include "engine/engine.hpp"
#include "engine/physics.hpp"
#include "race/game_controller.hpp"
#include "screens/ui_manager.hpp"
#include "tests/support/temp_store.hpp"

class ShippedGame {
  protected:
    ShippedGame() {
        engine::Log::initConsole();
        GameController::ResetStatics();
        UIManager::ResetStatics();
        content = GameContent::load(GameContent::defaultFolder());
        app::registerScenes(content);
    }
    // Loads the game scene, runs `frames` frames and picks up its UIManager.
    void loadGameScene(int frames) {
        engine::SceneManager::loadScene(app::kGameScene);
        rt.run(frames);
        ui = GameController::main ? GameController::main->_ui : nullptr;
    }

    TempStore store;
    engine::Runtime rt;
    engine::PhysicsWorld physics{rt};
    GameContent content;
    UIManager* ui = nullptr;
};
