// The race's cost per frame and the headless autopilot's throughput.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "app/game_content.hpp"
#include "app/game_scene.hpp"
#include "app/headless.hpp"
#include "engine/engine.hpp"
#include "engine/physics.hpp"
#include "race/game_controller.hpp"

namespace {

// The random suffix keeps two runs at the same time out of each other's data. The caller owns the
// folder and removes it at the end.
std::filesystem::path tempFolder() {
    std::random_device rd;
    auto p = std::filesystem::temp_directory_path() / ("lanerush-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(p);
    return p;
}

// A running level of the real game scene (level 13: traffic overtakes, both directions).
struct RunningLevel {
    // Expects Prefs to be open, since the constructor stores the mission id there. The id counts
    // from 0, so 12 selects level 13, and it is written before the scene loads. `content` is what
    // the scenes build from, so it must outlive this object.
    explicit RunningLevel(const GameContent& content)
        : rt(engine::Runtime::Options{7}), physics(rt) {
        engine::Prefs::setInt("CMissionId", 12);
        GameController::ResetStatics();
        app::registerScenes(content);
        engine::SceneManager::loadScene(app::kGameScene);
        // The scene gets two frames before GameController::main is used. After StartPlay, 120 more
        // steps (two seconds at 60 per second) bring the traffic up to a running race before
        // anything is timed.
        rt.run(2);
        GameController::main->StartPlay();
        rt.run(120);
    }
    engine::Runtime rt;
    // Declared after the runtime it is built on, so it is constructed second and destroyed first.
    engine::PhysicsWorld physics;
};

void BM_RaceFrame(benchmark::State& state) {
    spdlog::set_level(spdlog::level::warn);
    auto folder = tempFolder();
    engine::Prefs::open(folder);
    GameContent content = GameContent::load(GameContent::defaultFolder());
    RunningLevel level(content);
    for (auto _ : state) {
        level.rt.step();
        // Keep the level running: a crash or the end would stop the traffic.
        GameController* gc = GameController::main;
        // The reset runs with the timer paused, so only whole race steps count. Clearing the two
        // flags after ResetAll() lets the next iteration drive on, and the full tank keeps the
        // level from ending at once for lack of fuel.
        if (gc->isfailed || gc->islevelcomplete) {
            state.PauseTiming();
            gc->ResetAll();
            gc->isfailed = gc->islevelcomplete = false;
            gc->availablefuel = 100;
            state.ResumeTiming();
        }
    }
    engine::Prefs::close();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RaceFrame)->Unit(benchmark::kMicrosecond);

// Calls the controller's Update() directly instead of stepping the runtime, so the figure covers
// the controller and what it calls, without the rest of the frame. Fuel is refilled on each pass
// because no reset branch exists here.
void BM_RaceControllerStep(benchmark::State& state) {
    spdlog::set_level(spdlog::level::warn);
    auto folder = tempFolder();
    engine::Prefs::open(folder);
    GameContent content = GameContent::load(GameContent::defaultFolder());
    RunningLevel level(content);
    GameController* gc = GameController::main;
    for (auto _ : state) {
        gc->Update();
        gc->availablefuel = 100;
    }
    engine::Prefs::close();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RaceControllerStep)->Unit(benchmark::kMicrosecond);

// One level's scene load: building every object of the game scene (the road, traffic, pages)
// and its first frame.
void BM_GameSceneLoad(benchmark::State& state) {
    spdlog::set_level(spdlog::level::warn);
    auto folder = tempFolder();
    engine::Prefs::open(folder);
    GameContent content = GameContent::load(GameContent::defaultFolder());
    engine::Runtime rt(engine::Runtime::Options{7});
    engine::PhysicsWorld physics(rt);
    GameController::ResetStatics();
    app::registerScenes(content);
    // One runtime serves all iterations: the first load starts from an empty runtime, the later
    // ones from a game scene that has already run a frame. StartPlay is not called, so no race is
    // driven.
    for (auto _ : state) {
        engine::SceneManager::loadScene(app::kGameScene);
        rt.step();
    }
    engine::Prefs::close();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_GameSceneLoad)->Unit(benchmark::kMillisecond);

void BM_AutopilotLevels(benchmark::State& state) {
    spdlog::set_level(spdlog::level::warn);
    int levels = 0;
    for (auto _ : state) {
        // Each run gets an empty folder and the same seed, so no run starts from the progress of
        // the one before. Creating and removing the folder falls inside the timed loop.
        auto folder = tempFolder();
        engine::Application::setPersistentDataPath(folder);
        engine::Prefs::open(folder);
        app::RunOptions o;
        o.levels = 3;
        o.seed = 11;
        o.quiet = true;
        auto report = app::runAutoplay(o);
        levels += static_cast<int>(report["levels"].size());
        engine::Prefs::close();
        std::filesystem::remove_all(folder);
    }
    // kIsRate divides the total by the measured time: three iterations of three reported levels
    // give 9, which over 4.5 seconds reads as 2 levels per second.
    state.counters["levels_per_s"] = benchmark::Counter(levels, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AutopilotLevels)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
