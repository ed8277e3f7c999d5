// The loading scene (build index 1, between the base scene and the game scene): the loading
// picture, the menu-ad handler with its promotion-picture panel, and the progress bar with its
// "Loading...N%" text while the game scene loads. Its parts come from ads/loading_scene.json,
// its settings (the scene it leads to, the picture's box) from the "loading" section of
// ads/promotions.json.
#pragma once

struct GameContent;

namespace app {

void buildLoadingScene(const GameContent& content);

}  // namespace app
