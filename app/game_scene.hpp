// Scene assembly: the base scene (build index 0), the loading scene with the menu ad (build
// index 1, reached from start-up when online) and the game scene (build index 2), built from
// the loaded content.
#pragma once

#include "app/base_scene.hpp"
#include "app/game_content.hpp"

namespace engine {
class Runtime;
}

namespace app {

inline constexpr int kBaseScene = 0;
inline constexpr int kLoadingScene = 1;
inline constexpr int kGameScene = 2;

// Registers both scenes with the running Runtime. `content` must outlive the Runtime. The
// base scene runs the framework's start-up with `startup`'s settings and then loads the game
// scene.
void registerScenes(const GameContent& content, const StartupSettings& startup = {});

// Builds the game scene's objects (called by the scene table; tests may call it inside a
// scene build).
void buildGameScene(const GameContent& content);

}  // namespace app
