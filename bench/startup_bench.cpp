// The framework's start-up costs: an offline start from the base scene to the game scene
// (base scene build, its first frame, the game scene build), one save of the local data file
// (an atomic replace with two syncs) and reading the configuration document.
#include <benchmark/benchmark.h>

#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/game_content.hpp"
#include "app/game_scene.hpp"
#include "engine/engine.hpp"
#include "engine/physics.hpp"
#include "framework/base_data.hpp"
#include "framework/game_data_handler.hpp"
#include "race/game_controller.hpp"
#include "screens/ui_manager.hpp"

namespace {

// Also makes the new folder the application's persistent data path, so code that saves through
// that path writes here too. The caller removes it.
std::filesystem::path benchFolder() {
    std::random_device rd;
    auto folder =
        std::filesystem::temp_directory_path() / ("lanerush-startup-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(folder);
    engine::Application::setPersistentDataPath(folder);
    return folder;
}

void BM_OfflineStartUpToGameScene(benchmark::State& state) {
    spdlog::set_level(spdlog::level::warn);
    const auto folder = benchFolder();
    engine::Prefs::open(folder);
    GameContent content = GameContent::load(GameContent::defaultFolder());
    for (auto _ : state) {
        // Each iteration builds a new runtime and physics world. The statics of GameController and
        // UIManager outlive a runtime, so they are reset by hand before the scenes are registered.
        // The content is loaded once, outside the timing.
        engine::Runtime rt(engine::Runtime::Options{7});
        engine::PhysicsWorld physics(rt);
        GameController::ResetStatics();
        UIManager::ResetStatics();
        app::registerScenes(content);
        engine::SceneManager::loadScene(app::kBaseScene);
        int frames = 0;
        // The base scene decides when to move on, so the loop steps until the game scene is
        // active. The limit of 600 frames, ten seconds of simulation, stops a start that never
        // gets there; the counter then reads 600.
        while (engine::SceneManager::activeScene().buildIndex != app::kGameScene && frames < 600) {
            rt.step();
            ++frames;
        }
        rt.step();  // the game scene's first frame: the menu
        // Overwritten on every pass, so the last iteration's count is reported. The extra step
        // above is not in it.
        state.counters["frames"] = frames;
    }
    engine::Prefs::close();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_OfflineStartUpToGameScene)->Unit(benchmark::kMillisecond);

void BM_LocalDataSave(benchmark::State& state) {
    spdlog::set_level(spdlog::level::warn);
    const auto folder = benchFolder();
    {
        // The runtime lives in an inner block, so it and the handler are gone before the folder is
        // deleted.
        engine::Runtime rt;
        auto* handler =
            engine::GameObject::create("GameDataHandler")->addComponent<GameDataHandler>();
        // Gives the handler one frame to start up before its GameData is used.
        rt.step();
        bool flag = false;
        for (auto _ : state) {
            // Flipping the flag makes the data differ from the previous save each time: true,
            // false, true and so on.
            handler->GameData->isRated = (flag = !flag);
            benchmark::DoNotOptimize(handler->CheckInItSave());
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LocalDataSave)->Unit(benchmark::kMicrosecond);

void BM_ConfigurationParse(benchmark::State& state) {
    // The file is read into memory once, so the loop times parsing alone, without disk access. The
    // document's size times the iterations gives the bytes per second.
    std::ifstream in(GameContent::defaultFolder() / "framework" / "BaseData.txt");
    std::ostringstream text;
    text << in.rdbuf();
    const std::string document = text.str();
    for (auto _ : state) benchmark::DoNotOptimize(BaseData::Parse(document));
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(document.size()));
}
BENCHMARK(BM_ConfigurationParse)->Unit(benchmark::kMicrosecond);

}  // namespace
