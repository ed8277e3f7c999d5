#include "app/windowed.hpp"

#include <SDL.h>
#include <backends/imgui_impl_sdl.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <malloc.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <future>
#include <memory>
#include <vector>

#include "app/game_content.hpp"
#include "app/game_scene.hpp"
#include "app/input_router.hpp"
#include "app/inspector.hpp"
#include "app/level_runner.hpp"
#include "app/replay_player.hpp"
#include "app/replay_recorder.hpp"
#include "app/scene_readiness.hpp"
#include "app/script_runner.hpp"
#include "engine/engine.hpp"
#include "engine/mixer.hpp"
#include "engine/physics.hpp"
#include "engine/ui.hpp"
#include "framework/vantrel_lib_handler_vantrel.hpp"
#include "race/game_controller.hpp"
#include "render/pose_history.hpp"
#include "render/scene_renderer.hpp"
#include "render/ui_layer.hpp"
#include "render/ui_renderer.hpp"
#include "render/window.hpp"

namespace app {

namespace {

// Replays kept in the data folder.
constexpr size_t kKeptReplays = 5;

// Most steps run for one drawn frame; a longer stall is dropped rather than caught up.
constexpr int kMaxStepsPerFrame = 5;

// Steps that may run ahead of the clock before the first scene of the game is drawn: start-up
// takes its few steps back to back instead of one per 1/60 s, and the game's clock starts at most
// this many steps ahead of the wall clock.
constexpr int kLoadingLead = 8;

// Blocks this large or larger get pages of their own (see runWindowed): the first while the
// game starts, the second once its first frames are over.
constexpr int kStartMmapThreshold = 32 * 1024;
constexpr int kFrameMmapThreshold = 128 * 1024;

render::UiRenderer::Project projector(const render::SceneRenderer& r) {
    return [&r](engine::Vector3 world, engine::Vector2& px) { return r.project(world, px); };
}

// What the window shows before the first scene of the game is ready: the game's name on a
// dark ground, never the bare base scene. Without `ground` only the name is drawn.
void drawLoadingPicture(ImDrawList* dl, int w, int h, bool ground = true) {
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    if (ground) dl->AddRectFilled({0, 0}, {fw, fh}, IM_COL32(12, 18, 36, 255));
    const char* text = "LANE RUSH";
    const float size = std::max(16.0f, fh * 0.08f);
    const ImVec2 extent = ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0, text);
    dl->AddText(nullptr, size, {(fw - extent.x) / 2, (fh - extent.y) / 2},
                IM_COL32(255, 210, 63, 255), text);
}

// The loading picture on the window. Its ground is the framebuffer cleared to the ground's
// colour, the same pixels as the filled rect without shading each of them.
void showLoadingPicture(render::Window& window, int w, int h) {
    window.beginImGuiFrame();
    glDisable(GL_SCISSOR_TEST);
    glClearColor(12 / 255.0f, 18 / 255.0f, 36 / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    drawLoadingPicture(ImGui::GetBackgroundDrawList(), w, h, /*ground=*/false);
    window.endImGuiFrame();
    window.swap();
}

}  // namespace

GameSession::GameSession(const WindowOptions& o)
    : content_(GameContent::load(GameContent::defaultFolder())),
      runtime_(std::make_unique<engine::Runtime>(engine::Runtime::Options{o.run.seed})),
      physics_(std::make_unique<engine::PhysicsWorld>(*runtime_)) {
    for (const auto& [k, v] : o.run.intPrefs) engine::Prefs::setInt(k, v);
    for (const auto& [k, v] : o.run.stringPrefs) engine::Prefs::setString(k, v);
    GameController::ResetStatics();
    registerScenes(content_, o.run.startup);
    const int levels = o.run.replay      ? (*o.run.replay).value("autoplay", 0)
                       : o.autoplay >= 0 ? std::max(1, o.autoplay)
                                         : 0;
    if (o.run.replay) {
        player_ = std::make_unique<ReplayPlayer>(*o.run.replay);
        player_->addChecker(*runtime_);
        player_->addDriver();
    } else if (o.keepReplays || o.run.record) {
        recorder_ = std::make_unique<ReplayRecorder>(o.run.seed, levels);
        runtime_->addSystem(recorder_.get());
    }
    script_ = player_ ? nullptr : addScriptRunner(o.run);
    if (script_ && recorder_)
        script_->onSetPref = [this](const std::string& k, const nlohmann::json& v) {
            recorder_->setPref(k, v);
        };
    if (levels > 0) {
        engine::GameObject* runnerObj = engine::GameObject::create("LevelRunner");
        engine::dontDestroyOnLoad(runnerObj);
        auto* runner = runnerObj->addComponent<LevelRunner>();
        runner->levelsToPlay = levels;
        runner->printLines = !o.run.quiet;
        runner->drive = !player_;
        runner_ = runner;
        if (script_) runner->quitWhenDone = false;
    }
    engine::SceneManager::loadScene(kBaseScene);
    engine::Application::clearQuitRequest();
    if (player_) player_->addInput(*runtime_);
    history_.capture(*runtime_);
}

GameSession::~GameSession() {
    if (recorder_) runtime_->removeSystem(recorder_.get());
    if (player_) player_->removeFrom(*runtime_);
    recorder_.reset();
    physics_.reset();
    runtime_.reset();
}

long long GameSession::replayFrames() const {
    return player_ ? player_->frames() : 0;
}

void GameSession::endRun(const WindowOptions& o) {
    if (recorder_) {
        runtime_->removeSystem(recorder_.get());
        const nlohmann::json doc =
            recorder_->finish(script_ ? ScriptRunner::reportOf(script_->result()) : nullptr,
                              runner_ ? runner_->boxedIn() : std::vector<bool>{});
        recorder_.reset();
        if (o.run.record) ReplayRecorder::write(doc, *o.run.record);
        if (o.keepReplays) {
            const auto folder = engine::Application::persistentDataPath() / "replays";
            if (ReplayRecorder::write(doc, ReplayRecorder::nextKeptFile(folder)))
                ReplayRecorder::pruneKept(folder, kKeptReplays);
        }
    }
    if (player_) setReplayDifference(player_->finish());
}

void GameSession::step() {
    runtime_->step();
    history_.capture(*runtime_);
}

namespace {

// The game built and its start-up steps run, back to back, until its first scene is ready to
// be drawn (at most kLoadingLead steps), and the meshes of that scene built, so the window's
// first frame of the game can follow its loading picture at once.
struct StartedGame {
    std::unique_ptr<GameSession> session;
    std::unique_ptr<SceneReadiness> readiness;  // of the session's runtime
    int steps = 0;
    render::SceneRenderer::PreparedMeshes meshes;

    explicit StartedGame(const WindowOptions& o)
        : session(std::make_unique<GameSession>(o)),
          readiness(std::make_unique<SceneReadiness>(kBaseScene)) {
        while (steps < kLoadingLead && !readiness->ready() &&
               !engine::Application::isQuitRequested()) {
            if (session->replayFrames() > 0 &&
                engine::Time::frameCount() >= session->replayFrames())
                break;
            readiness->beforeStep();
            session->step();
            ++steps;
        }
        if (readiness->ready()) meshes = render::SceneRenderer::prepare(session->runtime());
    }
    StartedGame(StartedGame&&) = default;
    // The readiness watch leaves the runtime before the session ends it.
    ~StartedGame() { readiness.reset(); }
};

}  // namespace

bool runWindowed(const WindowOptions& o, std::string& error) {
    // Fixed thresholds: blocks of kFrameMmapThreshold and more (meshes built for upload, decoded
    // pictures, the driver's buffers) get pages of their own, which go back to the system when
    // freed. By default the threshold rises to the largest block freed so far, later big blocks
    // land in the heap, and the holes they leave stay resident. Until the first frames are over
    // the threshold is lower still, so start-up's many mid-sized temporaries leave no holes
    // either (about 2 MiB less resident at the menu). Up to 4 MiB free at the heap's top is
    // kept, so a frame's temporaries do not move the heap's end every frame.
    mallopt(M_MMAP_THRESHOLD, kStartMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
    render::Window::declineSessionBusLaunch();
    // Waited for on every way out (a future of std::async waits when it goes).
    std::future<void> storeOpened;
    if (o.openStore) storeOpened = std::async(std::launch::async, o.openStore);
    render::Window window;
    render::WindowSettings ws;
    ws.width = o.width;
    ws.height = o.height;
    ws.vsync = o.vsync;
    ws.texts = GameContent::defaultFolder();
    // The road and ground pictures are made while the window opens and the game is built.
    auto surfaces = std::async(std::launch::async, render::SurfaceImages::make);
    if (!window.open(ws, error)) return false;
    spdlog::info("window: OpenGL renderer {}", window.glRenderer());
    auto plugin = platform::NativeFunctionalities::settings();
    plugin.copyToClipboard = [](const std::string& text) { SDL_SetClipboardText(text.c_str()); };
    platform::NativeFunctionalities::configure(plugin);
    WindowOptions played = o;
    played.keepReplays = !o.run.replay;
    int w = 0, h = 0;
    window.drawableSize(w, h);
    engine::UiSystem::setScreenSize(w, h);
    // The game is built, its start-up steps run and its first scene's meshes made on another
    // thread while this one shows the loading picture, builds the renderer and has the driver
    // compile its shaders: none of the game needs the window or the graphics context, and this
    // thread takes the game over (at `starting.get()`) before it touches any of it.
    if (storeOpened.valid()) storeOpened.get();
    auto starting = std::async(std::launch::async, [&played] { return StartedGame(played); });
    // Window events SDL has seen up to here (the first exposure among them) are answered by
    // this picture.
    SDL_PumpEvents();
    const Uint32 loadingDrawnAt = SDL_GetTicks();
    showLoadingPicture(window, w, h);

    render::SceneRenderer renderer(surfaces.get());
    // The screen UI, redrawn tile by tile where it changed.
    render::UiLayer uiLayer;
    Inspector inspector;
    inspector.visible = o.inspector;
    engine::AudioMixer mixer;
    // The sound device opens on a thread of its own; this thread makes no SDL call until it
    // has. SDL frees what it keeps for a thread it did not start when told so.
    auto mixerOpened = std::async(std::launch::async, [&mixer] {
        mixer.open((GameContent::defaultFolder() / "sounds").string());
        SDL_TLSCleanup();
    });
    // The driver compiles its code for the renderer's programs and the UI layer's, and the
    // layer gets its texture, into the back buffer, which the first frame of the game covers
    // before it is shown.
    renderer.compileVariants(render::SceneRenderer::Variants::Scene);
    uiLayer.begin()->AddRectFilled({0, 0}, {1, 1}, IM_COL32_WHITE);
    uiLayer.present(w, h);
    uiLayer.invalidate();
    mixerOpened.get();

    StartedGame started = starting.get();
    renderer.adopt(std::move(started.meshes));
    std::unique_ptr<GameSession> session = std::move(started.session);
    SceneReadiness& readiness = *started.readiness;
    std::vector<SDL_GameController*> pads;
    engine::Input::setVibrator([&pads] {
        for (SDL_GameController* p : pads) SDL_GameControllerRumble(p, 0x5000, 0xa000, 150);
    });

    window.drawableSize(w, h);
    engine::UiSystem::setScreenSize(w, h);
    InputRouter input;
    auto updateSizes = [&] {
        // Window units per pixel from SDL's own pair (high-density screens); the pixels are
        // the window's real ones.
        int ww = 1, wh = 1, sw = 1, sh = 1;
        SDL_GetWindowSize(window.handle(), &ww, &wh);
        SDL_GL_GetDrawableSize(window.handle(), &sw, &sh);
        const double fx = sw > 0 ? static_cast<double>(ww) / sw : 1.0;
        const double fy = sh > 0 ? static_cast<double>(wh) / sh : 1.0;
        input.setSizes(static_cast<int>(std::lround(w * fx)), static_cast<int>(std::lround(h * fy)),
                       w, h);
    };
    updateSizes();
    input.onPause = [&](bool p) { session->runtime().applicationPause(p); };
    // Input reaches the game inside its frames (see InputRouter); a replay hands on its own.
    if (!o.run.replay) session->runtime().addSystem(&input);
    // The router goes out of scope before the session on every way out of this function, so
    // it is taken off the session's runtime while both still exist.
    struct RemoveInput {
        std::unique_ptr<GameSession>& s;
        InputRouter& r;
        ~RemoveInput() {
            if (s) s->runtime().removeSystem(&r);
        }
    } removeInput{session, input};
    bool drawnGame = false;  // a picture of a built scene is on the screen
    int gameFrames = 0;      // pictures of built scenes drawn
    bool exposed = false;    // the window lost its picture (drawn again while loading)
    int loadingLead = kLoadingLead - started.steps;

    const double fixed = engine::Time::fixedDeltaTime();
    const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
    double accumulator = 0;
    Inspector::Timings timings;
    bool running = true;
    bool quitSent = false;
    // The close button asks the exit question when the framework can ask it; the answer (or a
    // second press) ends the run. A quit without a close press (a signal) ends it at once.
    bool closePressed = false;
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    auto closeWindow = [&running, &closePressed] {
        closePressed = true;
        if (VantrelLibHandler_Vantrel::Instance)
            engine::Input::requestClose();
        else
            running = false;
    };
    while (running) {
        SDL_Event ev;
        closePressed = false;
        while (SDL_PollEvent(&ev)) {
            ImGui_ImplSDL2_ProcessEvent(&ev);
            const bool uiMouse = inspector.visible && ImGui::GetIO().WantCaptureMouse;
            const bool uiKeys = inspector.visible && ImGui::GetIO().WantCaptureKeyboard;
            input.queue(ev, uiMouse, uiKeys);
            switch (ev.type) {
                case SDL_QUIT:
                    // Closing the last window also sends a quit; that close already asked.
                    if (!closePressed) running = false;
                    break;
                case SDL_WINDOWEVENT:
                    if (ev.window.event == SDL_WINDOWEVENT_CLOSE) closeWindow();
                    if (ev.window.event == SDL_WINDOWEVENT_EXPOSED &&
                        SDL_TICKS_PASSED(ev.window.timestamp, loadingDrawnAt))
                        exposed = true;
                    if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                        exposed = true;
                        window.drawableSize(w, h);
                        engine::UiSystem::setScreenSize(w, h);
                        updateSizes();
                    }
                    break;
                case SDL_KEYDOWN:
                    if (ev.key.keysym.sym == SDLK_F11 && !ev.key.repeat) window.toggleFullscreen();
                    if (ev.key.keysym.sym == SDLK_F1 && !ev.key.repeat)
                        inspector.visible = !inspector.visible;
                    break;
                case SDL_CONTROLLERDEVICEADDED:
                    if (SDL_GameController* p = SDL_GameControllerOpen(ev.cdevice.which))
                        pads.push_back(p);
                    break;
                case SDL_CONTROLLERDEVICEREMOVED:
                    std::erase_if(pads, [&](SDL_GameController* p) {
                        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) !=
                            ev.cdevice.which)
                            return false;
                        SDL_GameControllerClose(p);
                        return true;
                    });
                    break;
                default:
                    break;
            }
        }
        if (!running) break;

        const Uint64 now = SDL_GetPerformanceCounter();
        accumulator += std::min(0.25, static_cast<double>(now - last) / freq);
        timings.frameMs = static_cast<float>(static_cast<double>(now - last) / freq * 1000.0);
        last = now;
        if (!drawnGame && loadingLead > 0 && accumulator < fixed && !readiness.ready()) {
            accumulator = fixed;
            --loadingLead;
        }

        // The real size, every frame: a mode change (F11) that no window manager carried out
        // leaves the window as it was, whatever size SDL reports.
        int realW = 0, realH = 0;
        window.drawableSize(realW, realH);
        if ((realW != w || realH != h) && realW > 0 && realH > 0) {
            w = realW;
            h = realH;
            engine::UiSystem::setScreenSize(w, h);
            updateSizes();
        }
        // The frame shows the game as the last steps left it. Its 3D view and its UI are built
        // first, then this frame's steps run while llvmpipe's raster threads fill the view in
        // (the UI layer's composite waits for them), so a step's input shows one frame later.
        // A scene whose objects have not had their first frame is not drawn.
        const bool drawing = readiness.ready();
        if (drawing) {
            drawnGame = true;
            // The first frames compile the driver's shader variants and upload the scene; what
            // they freed inside the heap goes back once they are over.
            if (++gameFrames == 120) {
                malloc_trim(0);
                // A frame's own temporaries of that size stay in the heap, instead of mapping
                // and unmapping pages several times a frame.
                mallopt(M_MMAP_THRESHOLD, kFrameMmapThreshold);
            }
            // Between the last two steps' poses; a step that is due is drawn as the last one.
            const float alpha = static_cast<float>(std::min(accumulator, fixed) / fixed);
            renderer.draw(w, h, &session->history(), alpha,
                          engine::Time::unscaledTime() + alpha * static_cast<float>(fixed));
            glFlush();
            window.beginImGuiFrame();
            render::UiRenderer::draw(uiLayer.begin(), w, h, projector(renderer));
        }

        int steps = 0;
        const Uint64 stepStart = SDL_GetPerformanceCounter();
        while (accumulator >= fixed && steps < kMaxStepsPerFrame) {
            readiness.beforeStep();
            session->step();
            accumulator -= fixed;
            ++steps;
            if (engine::Application::isQuitRequested()) break;
            if (session->replayFrames() > 0 &&
                engine::Time::frameCount() >= session->replayFrames()) {
                engine::Application::quit();
                break;
            }
        }
        if (steps == kMaxStepsPerFrame) accumulator = std::min(accumulator, fixed);
        timings.steps = steps;
        timings.stepMs =
            steps
                ? static_cast<float>(static_cast<double>(SDL_GetPerformanceCounter() - stepStart) /
                                     freq * 1000.0 / steps)
                : 0.0f;
        mixer.update();

        if (drawing) {
            uiLayer.present(w, h);
            inspector.draw(projector(renderer), timings, renderer.stats());
            window.endImGuiFrame();
            window.swap();
            // What no first frame of a scene draws is compiled once the first one is shown.
            if (gameFrames == 1) renderer.compileVariants(render::SceneRenderer::Variants::Effects);
            if (gameFrames == 2) {
                // Building the first scene leaves freed pages inside the heap; they go back to
                // the system once instead of staying resident for the whole run. Every shader
                // program is linked by now, so the driver's compiler lets go of its built-in
                // function library too (about 6 MiB; a later compile would load it again).
                // Both wait until the first frames are shown.
                glReleaseShaderCompiler();
                malloc_trim(0);
            }
        }
        if (engine::Application::isQuitRequested()) break;
        if (!drawing && !readiness.ready()) {
            // The last picture stays up (or the loading picture, before the first one, drawn
            // again only when the window lost it).
            if (!drawnGame && exposed) {
                showLoadingPicture(window, w, h);
            } else if (steps == 0) {
                SDL_Delay(1);
            }
            exposed = false;
        }
    }
    session->endRun(played);
    if (!quitSent) {
        session->runtime().applicationQuit();
        quitSent = true;
    }
    engine::Input::setVibrator(nullptr);
    mixer.close();
    for (SDL_GameController* p : pads) SDL_GameControllerClose(p);
    session->runtime().removeSystem(&input);
    session.reset();
    return true;
}

ScreenshotResult takeScreenshot(const WindowOptions& o) {
    ScreenshotResult result;
    render::Window::useOffscreenDriverIfNoDisplay();
    render::Window window;
    render::WindowSettings ws;
    ws.width = o.width;
    ws.height = o.height;
    ws.visible = false;
    ws.vsync = false;
    ws.samples = 0;
    ws.texts = GameContent::defaultFolder();
    if (!window.open(ws, result.error)) return result;
    result.context = true;
    result.glRenderer = window.glRenderer();
    engine::UiSystem::setScreenSize(o.width, o.height);
    {
        GameSession session(o);
        render::SceneRenderer renderer;
        SceneReadiness readiness(kBaseScene);
        // Every frame asked for runs, also after the autopilot's last level asked to quit.
        for (int i = 0; i < o.frames; ++i) {
            readiness.beforeStep();
            session.step();
        }
        result.frames = static_cast<int>(engine::Time::frameCount());
        result.sceneReady = readiness.ready();
        // The 3D view is drawn larger and scaled down for smooth edges; the UI on top of it
        // is drawn at the final size.
        const int k = std::clamp(o.supersample, 1, 4);
        render::RenderTarget big, target;
        if (!target.create(o.width, o.height, 0) ||
            (k > 1 && !big.create(o.width * k, o.height * k, 0))) {
            result.error = "cannot create the offscreen framebuffer";
            return result;
        }
        (k > 1 ? big : target).bind();
        renderer.draw(o.width, o.height, &session.history(), 1.0f, engine::Time::unscaledTime(), k);
        if (k > 1) big.downscale(target);
        target.bind();
        window.beginImGuiFrame();
        if (result.sceneReady) {
            render::UiRenderer::draw(ImGui::GetBackgroundDrawList(), o.width, o.height,
                                     projector(renderer));
        } else {
            drawLoadingPicture(ImGui::GetBackgroundDrawList(), o.width, o.height);
        }
        if (o.inspector) {
            Inspector inspector;
            inspector.visible = true;
            inspector.draw(projector(renderer), {}, renderer.stats());
        }
        window.endImGuiFrame();
        result.image = target.read();
        if (o.onDrawn) o.onDrawn(renderer);
        session.runtime().applicationQuit();
    }
    if (!o.screenshot.empty()) {
        result.written = render::writePng(o.screenshot, result.image);
        if (!result.written) result.error = "cannot write " + o.screenshot.string();
    }
    return result;
}

}  // namespace app
