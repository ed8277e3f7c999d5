// The game in a window: the fixed 60-steps-per-second simulation with an accumulator, drawing
// between steps with interpolated poses, the screen UI and the developer inspector on top,
// input from mouse, touch, keyboard and controllers, and sound. Also the screenshot run: N
// fixed frames without waiting, the last one drawn and written as a PNG.
#pragma once

#include <memory>

#include <filesystem>
#include <functional>
#include <string>

#include "app/game_content.hpp"
#include "app/headless.hpp"
#include "engine/engine.hpp"
#include "render/image.hpp"
#include "render/pose_history.hpp"
#include "render/scene_renderer.hpp"

namespace engine {
class PhysicsWorld;
}
class ReplayPlayer;
class ReplayRecorder;
class ScriptRunner;
class LevelRunner;

namespace app {

struct WindowOptions {
    RunOptions run;     // seed, data folder and stored values (levels is ignored)
    int autoplay = -1;  // levels the autopilot plays (it presses Play); -1: the player drives
    std::filesystem::path screenshot;  // screenshot run: the PNG to write (may be empty)
    int frames = 1;                    // screenshot run: fixed frames to run before drawing
    int width = 1280, height = 720;
    int supersample = 2;     // screenshot run: the 3D view is drawn this many times larger
    bool inspector = false;  // start with the inspector open (drawn in screenshots too)
    bool vsync = true;
    // Keep a replay of the run in the data folder's "replays" (the last 5 runs).
    bool keepReplays = false;
    // Screenshot run: called once the frame is drawn, while the scene is still loaded (tools
    // and tests read where things are on the picture).
    std::function<void(const render::SceneRenderer&)> onDrawn;
    // Window run: opens the store. It runs on a thread of its own while the window opens, and
    // the game is built once it has returned; runWindowed() returns only after it has.
    std::function<void()> openStore;
};

// One game: content, runtime, physics and the scenes, started the way the headless run
// starts (the base scene moves on to the game scene; with autoplay a LevelRunner presses Play
// and the autopilot drives). Poses are captured after every step for drawing.
class GameSession {
  public:
    explicit GameSession(const WindowOptions& options);
    ~GameSession();
    GameSession(const GameSession&) = delete;
    GameSession& operator=(const GameSession&) = delete;

    void step();
    // After the last frame: writes the recorded replay (to --record and the kept ones), or
    // checks the replay that was played.
    void endRun(const WindowOptions& options);
    // The frame a replay ends at (0: not a replay).
    long long replayFrames() const;
    engine::Runtime& runtime() { return *runtime_; }
    const render::PoseHistory& history() const { return history_; }

  private:
    GameContent content_;  // the scenes build from it, so it outlives the runtime
    std::unique_ptr<engine::Runtime> runtime_;
    std::unique_ptr<engine::PhysicsWorld> physics_;
    std::unique_ptr<ReplayRecorder> recorder_;
    std::unique_ptr<ReplayPlayer> player_;
    ScriptRunner* script_ = nullptr;
    LevelRunner* runner_ = nullptr;
    render::PoseHistory history_;
};

// Plays in a window until it is closed (or the autopilot's levels are done). Returns false
// when no window could be opened, with the reason in `error`.
bool runWindowed(const WindowOptions& options, std::string& error);

struct ScreenshotResult {
    bool context = false;     // an OpenGL context could be created
    bool written = false;     // the PNG was written (when a file was asked for)
    int frames = 0;           // fixed frames run before drawing
    bool sceneReady = false;  // the scene had run a frame of its own (else: the loading picture)
    render::Image image;
    std::string glRenderer;
    std::string error;
};

// Runs options.frames fixed frames of the game (through the base scene, like every run),
// draws the last one with the UI and returns the picture; writes options.screenshot when set.
// Uses SDL's offscreen driver when there is no display.
ScreenshotResult takeScreenshot(const WindowOptions& options);

}  // namespace app
