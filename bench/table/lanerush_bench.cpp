// lanerush-bench: the game's speed and memory figures on this machine, printed as one table.
//
//   lanerush-bench [--quick] [--no-callgrind] [--lanerush PATH]
//
// In this process: the race frame with 18, 72 and 144 traffic vehicles, and the 1280x720 race
// view drawn offscreen; run again under callgrind, the race frame's instructions with 72 and 144
// vehicles. Through the lanerush program: instructions per simulated frame under callgrind
// (2 levels of seed 1, and 2 levels of seed 70 from level 11, the first ending in a crash; each
// also without the autopilot's own work), headless levels per second on one core, the milliseconds
// from the start to the first drawn frame (a one-frame screenshot run, start to exit), and the
// resident memory of a headless run and of a window at the menu. Nothing here is asserted: the
// figures are for reading and for the README.
#include <epoxy/gl.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "app/game_content.hpp"
#include "app/game_scene.hpp"
#include "app/windowed.hpp"
#include "bench/hidden_window.hpp"
#include "engine/engine.hpp"
#include "engine/physics.hpp"
#include "race/game_controller.hpp"
#include "render/scene_renderer.hpp"
#include "render/ui_layer.hpp"
#include "render/ui_renderer.hpp"
#include "render/window.hpp"
#include "screens/ui_manager.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Options {
    bool quick = false;
    bool callgrind = true;
    std::string lanerush = LANERUSH_BINARY;
};

// A fresh data folder, removed afterwards.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::random_device rd;
        path = fs::temp_directory_path() / ("lanerush-bench-" + std::to_string(rd()));
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// ---- child processes ----

struct ChildResult {
    bool ran = false;
    int status = -1;
    double seconds = 0;
    long maxRssKiB = 0;
};

// Starts argv with this process's environment, less the variables named in `drop`, plus
// `extra`; its output goes to `log`. Returns 0 when it could not start.
pid_t spawnChild(const std::vector<std::string>& argv, const std::vector<std::string>& extra,
                 const std::string& log, const std::vector<std::string>& drop = {}) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const bool dropped = std::any_of(drop.begin(), drop.end(), [&](const std::string& name) {
            return entry.rfind(name + "=", 0) == 0;
        });
        if (!dropped) envStore.push_back(entry);
    }
    for (const auto& e : extra) envStore.push_back(e);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : 0;
}

// Runs argv with extra environment entries, output to `log` (or /dev/null).
ChildResult runChild(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                     const std::string& log = "/dev/null") {
    ChildResult r;
    const auto t0 = Clock::now();
    const pid_t pid = spawnChild(argv, env, log);
    if (pid == 0) return r;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.ran = true;
    r.status = status;
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    r.maxRssKiB = usage.ru_maxrss;
    return r;
}

bool succeeded(const ChildResult& r) {
    return r.ran && WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0;
}

bool onPath(const std::string& tool) {
    return runChild({"sh", "-c", "command -v " + tool}).status == 0;
}

std::string readText(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Frames played in a headless report.
long long reportFrames(const fs::path& report) {
    long long frames = 0;
    try {
        auto doc = nlohmann::json::parse(readText(report));
        for (const auto& l : doc.at("levels")) frames += l.at("frames").get<long long>();
    } catch (const std::exception&) {
        return 0;
    }
    return frames;
}

// ---- in-process race frames ----

// A running level of the real game scene (level 13: traffic overtakes, both directions) with
// the shipped traffic list repeated `copies` times.
// `around(true)` and `around(false)` bracket each timed step.
double raceFrameNs(const GameContent& shipped, int copies, int frames,
                   const std::function<void(bool)>& around = {}) {
    GameContent content = shipped;
    content.traffic.clear();
    for (int c = 0; c < copies; ++c)
        content.traffic.insert(content.traffic.end(), shipped.traffic.begin(),
                               shipped.traffic.end());
    TempFolder data;
    engine::Prefs::open(data.path);
    double ns = 0;
    {
        engine::Runtime rt(engine::Runtime::Options{7});
        engine::PhysicsWorld physics(rt);
        engine::Prefs::setInt("CMissionId", 12);
        GameController::ResetStatics();
        UIManager::ResetStatics();
        app::registerScenes(content);
        engine::SceneManager::loadScene(app::kGameScene);
        rt.run(2);
        GameController::main->StartPlay();
        rt.run(120);
        std::vector<double> batches;
        const int batch = std::max(1, frames / 5);
        for (int b = 0; b < 5; ++b) {
            double spent = 0;
            for (int f = 0; f < batch; ++f) {
                if (around) around(true);
                const auto t0 = Clock::now();
                rt.step();
                spent += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
                if (around) around(false);
                // Keep the level running: a crash or the end would stop the traffic.
                GameController* gc = GameController::main;
                if (gc && (gc->isfailed || gc->islevelcomplete)) {
                    gc->ResetAll();
                    gc->isfailed = gc->islevelcomplete = false;
                    gc->availablefuel = 100;
                }
            }
            batches.push_back(spent / batch);
        }
        ns = median(batches);
    }
    engine::Prefs::close();
    return ns;
}

// Instructions per race frame with the shipped traffic `copies` times over: this program runs
// the frames again under callgrind, counting only the steps themselves.
constexpr const char* kRaceChildFlag = "--race-instructions";
constexpr int kCountedFrames = 600;

std::optional<double> raceFrameInstructions(int copies) {
    TempFolder data;
    const fs::path log = data.path / "vg.log";
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    ChildResult c = runChild({"valgrind", "--tool=callgrind", "--collect-atstart=no",
                              "--callgrind-out-file=" + (data.path / "cg.out").string(),
                              "--log-file=" + log.string(), self.string(), kRaceChildFlag,
                              std::to_string(copies)});
    if (!succeeded(c)) return std::nullopt;
    const std::string text = readText(log);
    const auto at = text.find("refs:");
    if (at == std::string::npos) return std::nullopt;
    std::string digits;
    for (size_t i = at + 5; i < text.size() && text[i] != '\n'; ++i)
        if (text[i] >= '0' && text[i] <= '9') digits += text[i];
    if (digits.empty()) return std::nullopt;
    return std::stod(digits) / kCountedFrames;
}

// ---- offscreen drawing ----

std::optional<double> offscreenFps(double seconds, std::string& renderer,
                                   render::FrameStats& last) {
    render::Window window;
    std::string error;
    if (!openHiddenWindow(window, error)) {
        renderer = "no OpenGL context: " + error;
        return std::nullopt;
    }
    renderer = window.glRenderer();
    TempFolder data;
    engine::Application::setPersistentDataPath(data.path);
    engine::Prefs::open(data.path);
    double fps = 0;
    {
        app::WindowOptions o;
        o.autoplay = 1;
        o.run.quiet = true;
        auto session = std::make_unique<app::GameSession>(o);
        render::SceneRenderer sceneRenderer;
        render::RenderTarget target;
        target.create(1280, 720, 0);
        for (int i = 0; i < 240; ++i) session->step();  // past the menu, driving
        int frames = 0;
        const auto t0 = Clock::now();
        double spent = 0;
        while (spent < seconds) {
            session->step();
            target.bind();
            sceneRenderer.draw(1280, 720, &session->history(), 0.5f, engine::Time::unscaledTime());
            glFinish();
            ++frames;
            spent = std::chrono::duration<double>(Clock::now() - t0).count();
        }
        last = sceneRenderer.stats();
        fps = frames / spent;
        session.reset();
    }
    engine::Prefs::close();
    return fps;
}

// The menu drawn offscreen as the window draws it: the 3D view, then the UI through the tiled
// layer. Frames per second and the tiles the layer drew again per frame, on average.
std::optional<double> offscreenMenuFps(double seconds, double& tilesRedrawn, int& tiles) {
    render::Window window;
    std::string error;
    if (!openHiddenWindow(window, error)) return std::nullopt;
    TempFolder data;
    engine::Application::setPersistentDataPath(data.path);
    engine::Prefs::open(data.path);
    double fps = 0;
    {
        app::WindowOptions o;
        o.run.quiet = true;
        auto session = std::make_unique<app::GameSession>(o);
        render::SceneRenderer sceneRenderer;
        render::UiLayer layer;
        render::RenderTarget target;
        target.create(1280, 720, 0);
        engine::UiSystem::setScreenSize(1280, 720);
        for (int i = 0; i < 240; ++i) session->step();  // the menu is up and settled
        int frames = 0;
        long long redrawn = 0;
        const auto t0 = Clock::now();
        double spent = 0;
        while (spent < seconds) {
            session->step();
            target.bind();
            sceneRenderer.draw(1280, 720, &session->history(), 0.5f, engine::Time::unscaledTime());
            window.beginImGuiFrame();
            render::UiRenderer::draw(layer.begin(), 1280, 720, {});
            layer.present(1280, 720);
            window.endImGuiFrame();
            glFinish();
            ++frames;
            redrawn += layer.stats().redrawn;
            spent = std::chrono::duration<double>(Clock::now() - t0).count();
        }
        fps = frames / spent;
        tilesRedrawn = static_cast<double>(redrawn) / std::max(1, frames);
        tiles = layer.stats().tiles;
        session.reset();
    }
    engine::Prefs::close();
    return fps;
}

// ---- the program ----

std::vector<std::string> headlessArgs(const Options& o, const TempFolder& data, int levels,
                                      int seed) {
    return {o.lanerush,
            "--headless",
            "--quiet",
            "--autoplay",
            std::to_string(levels),
            "--seed",
            std::to_string(seed),
            "--data-dir",
            (data.path / "data").string(),
            "--report",
            (data.path / "report.json").string()};
}

// Instructions per simulated frame of a headless run under callgrind, all of them and with the
// autopilot's own work (Autopilot::Update and what it calls) left out, and whether a level of
// the run ended in a crash.
struct Instructions {
    double total = 0, withoutAutopilot = 0;
    bool crashed = false;
};

// The leading count of the line of `function` in callgrind_annotate's inclusive listing.
std::optional<long long> inclusiveCount(const std::string& listing, const std::string& function) {
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(":" + function + " ") == std::string::npos) continue;
        // The count is right-aligned: spaces, then digits with thousands commas.
        std::string digits;
        for (char ch : line.substr(line.find_first_not_of(' '))) {
            if (ch >= '0' && ch <= '9')
                digits += ch;
            else if (ch != ',')
                break;
        }
        if (!digits.empty()) return std::stoll(digits);
    }
    return std::nullopt;
}

// `firstLevel` above 1 starts the run there (the stored mission id is set before the start).
std::optional<Instructions> instructionsPerFrame(const Options& o, int seed, int levels,
                                                 int firstLevel = 1) {
    TempFolder data;
    const fs::path out = data.path / "cg.out";
    std::vector<std::string> argv = {"valgrind", "--tool=callgrind",
                                     "--callgrind-out-file=" + out.string(),
                                     "--log-file=" + (data.path / "vg.log").string()};
    for (const auto& a : headlessArgs(o, data, levels, seed)) argv.push_back(a);
    if (firstLevel > 1) {
        argv.push_back("--pref");
        argv.push_back("CMissionId=" + std::to_string(firstLevel - 1));
    }
    if (!succeeded(runChild(argv))) return std::nullopt;
    const std::string log = readText(data.path / "vg.log");
    const auto at = log.find("refs:");
    if (at == std::string::npos) return std::nullopt;
    std::string digits;
    for (size_t i = at + 5; i < log.size() && log[i] != '\n'; ++i)
        if (log[i] >= '0' && log[i] <= '9') digits += log[i];
    const long long frames = reportFrames(data.path / "report.json");
    if (digits.empty() || frames <= 0) return std::nullopt;
    Instructions r;
    const double total = std::stod(digits);
    r.total = total / static_cast<double>(frames);
    r.withoutAutopilot = r.total;
    const fs::path listing = data.path / "annotate.txt";
    if (succeeded(
            runChild({"callgrind_annotate", "--inclusive=yes", "--threshold=100", out.string()}, {},
                     listing.string()))) {
        if (auto pilot = inclusiveCount(readText(listing), "Autopilot::Update()"))
            r.withoutAutopilot =
                (total - static_cast<double>(*pilot)) / static_cast<double>(frames);
    }
    r.crashed =
        readText(data.path / "report.json").find("\"reason\": \"crash\"") != std::string::npos;
    return r;
}

// Headless levels per second, the program pinned to the core this process runs on.
std::optional<double> levelsPerSecond(const Options& o, int levels, int runs, long& rssKiB) {
    const int cpu = std::max(0, sched_getcpu());
    std::vector<double> rates;
    for (int r = 0; r < runs; ++r) {
        TempFolder data;
        std::vector<std::string> argv = {"taskset", "-c", std::to_string(cpu)};
        for (const auto& a : headlessArgs(o, data, levels, 1)) argv.push_back(a);
        ChildResult c = runChild(argv);
        if (!succeeded(c)) return std::nullopt;
        rates.push_back(levels / c.seconds);
        rssKiB = std::max(rssKiB, c.maxRssKiB);
    }
    return median(rates);
}

// Start to exit of a one-frame screenshot run: the first frame is drawn and read back.
std::optional<double> firstFrameMs(const Options& o, int runs) {
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        TempFolder data;
        ChildResult c =
            runChild({o.lanerush, "--screenshot", (data.path / "f.png").string(), "--frames", "1",
                      "--quiet", "--data-dir", (data.path / "data").string()});
        if (!succeeded(c)) return std::nullopt;
        ms.push_back(c.seconds * 1000.0);
    }
    return median(ms);
}

long rssOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Resident memory of the program in a window at the menu after `seconds`. Uses the display
// when there is one, else a private Xvfb.
std::optional<long> windowedRssKiB(const Options& o, double seconds, std::string& how) {
    pid_t xvfb = 0;
    std::vector<std::string> env;
    if (!render::Window::hasDisplay()) {
        if (!onPath("Xvfb")) {
            how = "no display and no Xvfb";
            return std::nullopt;
        }
        const std::string display = ":" + std::to_string(90 + getpid() % 100);
        std::vector<std::string> xa = {"Xvfb", display, "-screen", "0", "1280x720x24"};
        std::vector<char*> args;
        for (auto& a : xa) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&xvfb, "Xvfb", &fa, nullptr, args.data(), environ) != 0) xvfb = 0;
        posix_spawn_file_actions_destroy(&fa);
        if (!xvfb) {
            how = "Xvfb did not start";
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        env.push_back("DISPLAY=" + display);
        how = "Xvfb " + display;
    } else {
        how = "the current display";
    }
    TempFolder data;
    std::vector<std::string> argv = {o.lanerush, "--quiet", "--data-dir",
                                     (data.path / "data").string()};
    // The window goes to the display, not to the offscreen driver this process may have
    // chosen for its own drawing, and it plays no sound.
    std::vector<std::string> extra = {"SDL_AUDIODRIVER=dummy"};
    extra.insert(extra.end(), env.begin(), env.end());
    std::optional<long> rss;
    if (const pid_t game =
            spawnChild(argv, extra, "/dev/null", {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER"})) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        int status = 0;
        if (waitpid(game, &status, WNOHANG) == 0) rss = rssOf(game);
        kill(game, SIGKILL);
        waitpid(game, &status, 0);
    }
    if (xvfb) {
        kill(xvfb, SIGTERM);
        int status = 0;
        waitpid(xvfb, &status, 0);
    }
    return rss;
}

struct Row {
    std::string figure, value, how;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == kRaceChildFlag) {
        engine::Log::initConsole();
        spdlog::set_level(spdlog::level::warn);
        const GameContent content = GameContent::load(GameContent::defaultFolder());
        raceFrameNs(content, std::atoi(argv[2]), kCountedFrames,
                    [](bool) { CALLGRIND_TOGGLE_COLLECT; });
        return 0;
    }
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") {
            o.quick = true;
        } else if (a == "--no-callgrind") {
            o.callgrind = false;
        } else if (a == "--lanerush" && i + 1 < argc) {
            o.lanerush = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: lanerush-bench [--quick] [--no-callgrind] [--lanerush PATH]\n");
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }
    engine::Log::initConsole();
    spdlog::set_level(spdlog::level::warn);
    std::vector<Row> rows;
    auto na = [](const std::string& why) { return "n/a (" + why + ")"; };

    const GameContent content = GameContent::load(GameContent::defaultFolder());
    const int frames = o.quick ? 600 : 3000;
    const double ns18 = raceFrameNs(content, 1, frames);
    const double ns72 = raceFrameNs(content, 4, frames);
    const double ns144 = raceFrameNs(content, 8, frames);
    rows.push_back({"race frame, 18 traffic", fixed(ns18 / 1000.0, 1) + " us",
                    "level 13, median of 5 batches"});
    rows.push_back({"race frame, 72 traffic", fixed(ns72 / 1000.0, 1) + " us", "same"});
    rows.push_back({"race frame, 144 traffic", fixed(ns144 / 1000.0, 1) + " us",
                    fixed(ns144 / ns72, 2) + "x the 72 figure"});

    if (o.callgrind && onPath("valgrind")) {
        const auto i72 = raceFrameInstructions(4), i144 = raceFrameInstructions(8);
        rows.push_back({"race frame instructions, 72 traffic",
                        i72 ? fixed(*i72 / 1000.0, 0) + " k" : na("callgrind run failed"),
                        "callgrind, level 13, " + std::to_string(kCountedFrames) + " frames"});
        rows.push_back({"race frame instructions, 144 traffic",
                        i144 ? fixed(*i144 / 1000.0, 0) + " k" : na("callgrind run failed"),
                        i72 && i144 ? fixed(*i144 / *i72, 2) + "x the 72 figure" : ""});
        // Seed 70 loses level 11 to a crash (the thrown bodies tumble on the road) and then
        // plays it again.
        auto calm = instructionsPerFrame(o, 1, 2);
        auto crash = instructionsPerFrame(o, 70, 2, 11);
        const auto k = [&](const std::optional<Instructions>& r, double Instructions::*field) {
            return r ? fixed(*r.*field / 1000.0, 0) + " k" : na("callgrind run failed");
        };
        const std::string crashHow = !crash           ? std::string()
                                     : crash->crashed ? ", a level ends in a crash"
                                                      : ", no crash in this run";
        rows.push_back({"instructions / simulated frame", k(calm, &Instructions::total),
                        "callgrind, 2 levels, seed 1, loads included"});
        rows.push_back({"  without the autopilot", k(calm, &Instructions::withoutAutopilot),
                        "same run, Autopilot::Update and its callees left out"});
        rows.push_back({"  with a crash", k(crash, &Instructions::total),
                        "callgrind, 2 levels from level 11, seed 70" + crashHow});
        rows.push_back({"  with a crash, without the autopilot",
                        k(crash, &Instructions::withoutAutopilot), "same run"});
    } else {
        rows.push_back({"instructions / simulated frame", na("skipped"), ""});
    }

    long headlessRss = 0;
    const int levels = o.quick ? 4 : 10;
    auto lps = levelsPerSecond(o, levels, o.quick ? 1 : 3, headlessRss);
    rows.push_back({"headless levels / second, one core",
                    lps ? fixed(*lps, 1) : na("headless run failed"),
                    std::to_string(levels) + " levels, seed 1, start to exit"});

    auto first = firstFrameMs(o, o.quick ? 1 : 3);
    rows.push_back({"start to first frame", first ? fixed(*first, 0) + " ms" : na("no GL context"),
                    "one-frame screenshot run, start to exit"});

    std::string glRenderer;
    render::FrameStats drawn;
    auto fps = offscreenFps(o.quick ? 1.0 : 3.0, glRenderer, drawn);
    rows.push_back({"offscreen race fps, 1280x720", fps ? fixed(*fps, 0) : na(glRenderer),
                    fps ? glRenderer + ", " + std::to_string(drawn.drawCalls) + " draws, " +
                              std::to_string(drawn.triangles) + " triangles"
                        : ""});

    double redrawn = 0;
    int tiles = 0;
    auto menuFps = offscreenMenuFps(o.quick ? 1.0 : 3.0, redrawn, tiles);
    rows.push_back({"offscreen menu fps, 1280x720",
                    menuFps ? fixed(*menuFps, 0) : na("no GL context"),
                    menuFps ? "3D view and UI, " + fixed(redrawn, 0) + " of " +
                                  std::to_string(tiles) + " UI tiles redrawn a frame"
                            : ""});

    std::string how;
    auto rss = windowedRssKiB(o, o.quick ? 3.0 : 20.0, how);
    rows.push_back({"RSS, window at the menu",
                    rss ? fixed(static_cast<double>(*rss) / 1024.0, 0) + " MiB" : na(how),
                    rss ? std::string(o.quick ? "after 3 s, " : "after 20 s, ") + how : ""});
    rows.push_back({"RSS, headless (peak)",
                    headlessRss ? fixed(static_cast<double>(headlessRss) / 1024.0, 0) + " MiB"
                                : na("headless run failed"),
                    std::to_string(levels) + " levels"});

    char date[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&now));
    size_t w0 = 6, w1 = 5;
    for (const Row& r : rows) {
        w0 = std::max(w0, r.figure.size());
        w1 = std::max(w1, r.value.size());
    }
    std::printf("lanerush-bench, %s, %u cores%s\n\n", date, std::thread::hardware_concurrency(),
                o.quick ? ", quick" : "");
    std::printf("| %-*s | %-*s | how |\n", static_cast<int>(w0), "figure", static_cast<int>(w1),
                "value");
    std::printf("|%s|%s|---|\n", std::string(w0 + 2, '-').c_str(),
                std::string(w1 + 2, '-').c_str());
    for (const Row& r : rows)
        std::printf("| %-*s | %-*s | %s |\n", static_cast<int>(w0), r.figure.c_str(),
                    static_cast<int>(w1), r.value.c_str(), r.how.c_str());
    return 0;
}
