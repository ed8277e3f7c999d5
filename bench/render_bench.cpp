// The race view under the offscreen GL driver: frames per second of the 1280x720 race (one
// simulation step and one drawn frame each, as at 60 Hz), and the milliseconds from starting
// the program to its first drawn frame of the game scene.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/windowed.hpp"
#include "bench/hidden_window.hpp"
#include "engine/engine.hpp"
#include "render/scene_renderer.hpp"
#include "render/window.hpp"

namespace {

// Sets up stored values for one benchmark under a fixed folder name. The constructor deletes what
// an earlier run may have left, so the session starts from empty data. The destructor closes Prefs
// first and takes an error code, because an exception leaving a destructor would end the program.
struct Store {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "lanerush-render-bench";
    Store() {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        engine::Application::setPersistentDataPath(folder);
        engine::Prefs::open(folder);
    }
    ~Store() {
        engine::Prefs::close();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

void BM_RaceViewFrame(benchmark::State& state) {
    engine::Log::initConsole();
    spdlog::set_level(spdlog::level::warn);
    render::Window window;
    std::string error;
    // The window brings the OpenGL context, so it opens before the renderer and target are made.
    // Without one the benchmark is reported as skipped with the reason.
    if (!openHiddenWindow(window, error)) {
        state.SkipWithError(("no OpenGL context: " + error).c_str());
        return;
    }
    Store store;
    app::WindowOptions o;
    o.autoplay = 1;
    o.run.quiet = true;
    auto session = std::make_unique<app::GameSession>(o);
    render::SceneRenderer renderer;
    render::RenderTarget target;
    target.create(1280, 720, 0);
    // 240 steps are four seconds of simulation, and they stay outside the timed loop.
    for (int i = 0; i < 240; ++i) session->step();  // past the menu, driving
    for (auto _ : state) {
        session->step();
        target.bind();
        renderer.draw(1280, 720, &session->history(), 0.5f, engine::Time::unscaledTime());
        // Waits until the GL commands have completed. Without it an iteration could end with
        // drawing still queued, and the time would cover little more than issuing the calls.
        glFinish();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Both counts are read once after the loop, so they are not averages over the run.
    state.counters["draw_calls"] = renderer.stats().drawCalls;
    state.counters["triangles"] = renderer.stats().triangles;
    state.SetLabel(window.glRenderer());
    // Ends the session while the renderer, target and window still exist. Left to scope exit, it
    // would outlive the renderer and target, which are declared after it.
    session.reset();
}
// Real time is used because drawing may run on the GPU or on driver threads, which this thread's
// CPU time would miss.
BENCHMARK(BM_RaceViewFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Starts the program for a one-frame screenshot of the game scene and waits for it to end.
void BM_StartupToFirstFrame(benchmark::State& state) {
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / "lanerush-first-frame.png";
    const std::filesystem::path data =
        std::filesystem::temp_directory_path() / "lanerush-first-frame-data";
    const std::string cmd = std::string(LANERUSH_BINARY) + " --screenshot " + out.string() +
                            " --frames 2 --quiet --data-dir " + data.string() + " >/dev/null 2>&1";
    double total = 0;
    // The data folder stays between iterations, so the second and third starts find whatever the
    // first one stored. std::system() returns only when the program has exited, so the time
    // includes the shell, process start and shutdown.
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        int rc = std::system(cmd.c_str());
        auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                      .count();
        if (rc != 0) {
            state.SkipWithError("the screenshot run failed");
            return;
        }
        // Manual time is given in seconds: a run of 250 ms is passed as 0.25. The running total
        // stays in milliseconds for the counter below.
        state.SetIterationTime(ms / 1000.0);
        total += ms;
    }
    // Runs of 300, 330 and 360 ms give 990 / 3 = 330. The lower bound of 1 keeps the divisor from
    // being zero.
    state.counters["ms"] =
        total / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    std::error_code ec;
    std::filesystem::remove(out, ec);
    std::filesystem::remove_all(data, ec);
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
