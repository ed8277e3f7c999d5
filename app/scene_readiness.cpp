#include "app/scene_readiness.hpp"

#include "engine/runtime.hpp"

namespace app {

SceneReadiness::SceneReadiness(int waitingScene) : waitingScene_(waitingScene) {
    token_ =
        engine::SceneManager::sceneLoaded().subscribe([this](const engine::Scene&) { steps_ = 0; });
}

SceneReadiness::~SceneReadiness() {
    if (engine::Runtime::currentOrNull()) engine::SceneManager::sceneLoaded().unsubscribe(token_);
}

bool SceneReadiness::ready() const {
    const engine::Scene scene = engine::SceneManager::activeScene();
    // The step that loaded the scene ended with the load; the next one ran its first frame.
    return scene.isValid() && scene.buildIndex != waitingScene_ && steps_ >= 1;
}

}  // namespace app
