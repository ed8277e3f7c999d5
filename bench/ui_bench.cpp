// The screen UI's cost per drawn frame: laying out every element of the shipped game scene's
// canvas, and hit-testing a pointer press.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "app/game_content.hpp"
#include "app/game_scene.hpp"
#include "engine/engine.hpp"
#include "engine/physics.hpp"
#include "engine/ui.hpp"
#include "race/game_controller.hpp"
#include "screens/ui_manager.hpp"

namespace {

// The game scene on its menu, with the store in a temporary folder.
struct MenuScene {
    // The members are built before this body runs, so the store is open and the content loaded
    // when the scenes are registered. Static state is reset before the scene loads, and the run of
    // 90 happens here, outside the timed loops.
    MenuScene() : folder(makeFolder()), rt(engine::Runtime::Options{7}), physics(rt) {
        GameController::ResetStatics();
        UIManager::ResetStatics();
        app::registerScenes(content);
        engine::SceneManager::loadScene(app::kGameScene);
        rt.run(90);
    }
    ~MenuScene() {
        // The store is closed before the folder it lives in is deleted.
        engine::Prefs::close();
        std::filesystem::remove_all(folder);
    }
    static std::filesystem::path makeFolder() {
        spdlog::set_level(spdlog::level::warn);
        std::random_device rd;
        // The random suffix keeps runs that overlap from sharing a store.
        auto p =
            std::filesystem::temp_directory_path() / ("lanerush-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(p);
        engine::Prefs::open(p);
        return p;
    }
    // Members are initialised in this order: folder goes first because makeFolder opens the store,
    // and physics must follow rt, which its constructor takes.
    std::filesystem::path folder;
    GameContent content = GameContent::load(GameContent::defaultFolder());
    engine::Runtime rt;
    engine::PhysicsWorld physics;
};

void BM_UiLayoutMenu(benchmark::State& state) {
    MenuScene scene;
    engine::UiSystem::setScreenSize(1280, 720);
    int elements = 0;
    for (auto _ : state) {
        // Restarted on each pass, so the counter reports the elements of one layout and not a sum
        // over iterations.
        elements = 0;
        engine::UiSystem::forEachElement(
            [&](engine::RectTransform&, const engine::ScreenRect&) { ++elements; });
        benchmark::DoNotOptimize(elements);
    }
    state.counters["elements"] = elements;
}
BENCHMARK(BM_UiLayoutMenu)->Unit(benchmark::kMicrosecond);

void BM_UiHitTestMenu(benchmark::State& state) {
    MenuScene scene;
    engine::UiSystem::setScreenSize(1280, 720);
    for (auto _ : state) benchmark::DoNotOptimize(engine::UiSystem::hit({640, 600}));
}
BENCHMARK(BM_UiHitTestMenu)->Unit(benchmark::kMicrosecond);

}  // namespace
