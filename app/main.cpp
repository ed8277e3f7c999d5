// lanerush: the game in a window. With --headless it plays levels with the autopilot,
// --screenshot FILE draws a frame of the game into a PNG, and `lanerush prefs` prints the
// stored progress. The flags are read by CommandLine (app/command_line.cpp).
//
// Built twice. lanerush-window is the whole game. lanerush itself is the same program without
// the window, so a headless run, `prefs` and `balance` never load SDL, OpenGL, X11 and the
// sound and display libraries behind them; a window or screenshot run starts lanerush-window
// from the same folder in its place, with the same command line.
#if LANERUSH_WINDOW
#include <SDL.h>
#else
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/balance_report.hpp"
#include "app/command_line.hpp"
#include "app/headless.hpp"
#include "app/replay_player.hpp"
#include "app/script_runner.hpp"
#include "app/service_pages.hpp"
#include "engine/data_folder_lock.hpp"
#include "engine/engine.hpp"
#include "render/window.hpp"
#if LANERUSH_WINDOW
#include "app/windowed.hpp"
#endif

namespace {

// Exit codes: 0 done, 1 the requested output was not produced, 2 a bad command line.
constexpr int kFailed = 1;

// Whether a window can be opened: a display, or a video driver named outright (the offscreen
// driver draws without one).
bool canOpenWindow() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return render::Window::hasDisplay() || (driver && *driver);
}

#if !LANERUSH_WINDOW
// Runs lanerush-window from this program's folder in place of this process, with the same
// command line; returns only when it could not be started, with the reason.
std::string runWindowProgram(int argc, char** argv) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "cannot find this program's folder (" + ec.message() + ")";
    const std::string program = (self.parent_path() / "lanerush-window").string();
    std::vector<char*> args(argv, argv + std::max(argc, 1));
    args[0] = const_cast<char*>(program.c_str());
    args.push_back(nullptr);
    execv(program.c_str(), args.data());
    return "cannot start " + program + " (" + std::strerror(errno) + ")";
}
#endif

// Ends a run whose progress lived in memory only: the store could not be written.
int storeResult() {
    const engine::Store& store = engine::Prefs::store();
    if (store.persistent()) return 0;
    std::fprintf(stderr, "lanerush: progress was not saved: %s\n", store.problem().c_str());
    return kFailed;
}

// A script step failed (or the script could not be read).
constexpr int kScriptFailed = 3;
// A replay that did not play as recorded.
constexpr int kReplayDiffers = 4;

// The exit code of a run that ended with `result`: a replay that differs, then a failed
// script, come first.
int outcome(int result) {
    if (const long long frame = app::lastReplayDifference()) {
        std::fprintf(stderr, "lanerush: the replay differs from the recording from frame %lld\n",
                     frame);
        return kReplayDiffers;
    }
    if (ScriptRunner::lastResult().failedStep > 0) return kScriptFailed;
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "balance") {
        engine::Log::initConsole();
        return app::BalanceReport::command(std::vector<std::string>(argv + 2, argv + argc),
                                           std::filesystem::read_symlink("/proc/self/exe"));
    }
    app::CommandLine cl = app::CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (cl.exitCode != 0) {
        std::fprintf(stderr, "lanerush: %s\n(see lanerush --help)\n", cl.error.c_str());
        return cl.exitCode;
    }
    using Mode = app::CommandLine::Mode;
    if (cl.mode == Mode::Help) {
        std::cout << app::CommandLine::usage();
        return 0;
    }
#if !LANERUSH_WINDOW
    if (cl.mode == Mode::Screenshot || (cl.mode == Mode::Window && canOpenWindow())) {
        const std::string error = runWindowProgram(argc, argv);
        if (cl.mode == Mode::Screenshot) {
            std::fprintf(stderr, "lanerush: no screenshot: %s\n", error.c_str());
            return kFailed;
        }
        std::fprintf(stderr, "lanerush: no window: %s; running the headless autopilot instead\n",
                     error.c_str());
        cl.mode = Mode::Headless;
        if (cl.autoplay < 0) cl.autoplay = 3;
    }
#endif
    const bool prefsCommand = cl.mode == Mode::Prefs;
    // The store dump's stdout is a JSON document; every log line goes to stderr.
    if (prefsCommand) {
        engine::Log::useStderr(true);
        engine::Log::initConsole();
    }

    app::RunOptions& options = cl.window.run;
    // A replay plays on a store of its own, so it never touches stored progress.
    std::filesystem::path replayFolder;
    if (cl.replay) {
        nlohmann::json doc;
        std::string error;
        if (!ReplayPlayer::load(*cl.replay, doc, error)) {
            std::fprintf(stderr, "lanerush: %s\n", error.c_str());
            return 2;
        }
        char folder[] = "/tmp/lanerush-replay-XXXXXX";
        if (!mkdtemp(folder)) {
            std::fprintf(stderr, "lanerush: cannot make a folder for the replay's store\n");
            return kFailed;
        }
        replayFolder = folder;
        options.dataDir = replayFolder;
        options.seed = doc["seed"].get<std::uint32_t>();
        options.intPrefs.clear();
        options.stringPrefs.clear();
        for (const auto& [k, v] : doc["prefs"].items()) {
            if (v.is_string()) {
                options.stringPrefs.emplace_back(k, v.get<std::string>());
            } else {
                options.intPrefs.emplace_back(k, v.get<int>());
            }
        }
        options.script.reset();
        options.record.reset();
        if (doc.contains("screen") && doc["screen"].is_array() && doc["screen"].size() == 2) {
            cl.window.width = std::clamp(doc["screen"][0].get<int>(), 1, 8192);
            cl.window.height = std::clamp(doc["screen"][1].get<int>(), 1, 8192);
        }
        options.replay = std::move(doc);
    }
    struct RemoveReplayFolder {
        const std::filesystem::path& folder;
        ~RemoveReplayFolder() {
            std::error_code ec;
            if (!folder.empty()) std::filesystem::remove_all(folder, ec);
        }
    } removeReplayFolder{replayFolder};
    if (!options.dataDir.empty()) engine::Application::setPersistentDataPath(options.dataDir);
    const auto folder = engine::Application::persistentDataPath();
    engine::Log::init(folder, /*console=*/true);
    // A game holds its data folder for as long as it runs; the store dump only reads.
    engine::DataFolderLock lock;
    if (!prefsCommand && !lock.acquire(folder)) {
        if (lock.busy()) {
            spdlog::error("{}", lock.error());
            std::fprintf(stderr, "lanerush: %s\n", lock.error().c_str());
#if LANERUSH_WINDOW
            if (cl.mode == Mode::Window && canOpenWindow()) {
                SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Lane Rush", lock.error().c_str(),
                                         nullptr);
            }
#endif
            return kFailed;
        }
        spdlog::warn("{}; running without the data folder lock", lock.error());
    }
    // A window run opens the store while its window opens (see WindowOptions::openStore).
    if (cl.mode == Mode::Window && canOpenWindow())
        cl.window.openStore = [folder] { engine::Prefs::open(folder); };
    else
        engine::Prefs::open(folder);

    if (prefsCommand) {
        if (int failed = storeResult()) return failed;
        std::cout << app::dumpJson(app::storeAsJson()) << std::endl;
        return std::cout.good() ? 0 : kFailed;
    }
    cl.window.autoplay = cl.autoplay;
    // A window waits for the player's answer to a dialog; a run without one answers by policy.
    using Policy = platform::NativeFunctionalities::DialogPolicy;
    const Policy asked = cl.dialogAnswer == "yes" ? Policy::AnswerYes : Policy::AnswerNo;
    app::ServiceOptions& services = app::serviceOptions();
    services.dialogs = cl.dialogAnswer.empty() ? Policy::Interactive : asked;
    services.login = cl.login;
    services.openPage = cl.openPage;
#if LANERUSH_WINDOW
    if (cl.mode == Mode::Screenshot) {
        app::ScreenshotResult r = app::takeScreenshot(cl.window);
        if (!r.context || !r.written) {
            std::fprintf(stderr, "lanerush: no screenshot: %s\n", r.error.c_str());
            return kFailed;
        }
        spdlog::info("screenshot {}x{} after {} frames written to {} ({})", r.image.width,
                     r.image.height, cl.window.frames, cl.window.screenshot.string(), r.glRenderer);
        return 0;
    }
    if (cl.mode == Mode::Window) {
        std::string error;
        if (!canOpenWindow()) {
            error = "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
        } else if (app::runWindowed(cl.window, error)) {
            const int result = storeResult();
            engine::Prefs::close();
            spdlog::info("quit: the store is closed");
            return outcome(result);
        }
        std::fprintf(stderr, "lanerush: %s; running the headless autopilot instead\n",
                     error.c_str());
        if (cl.autoplay < 0) cl.autoplay = 3;
    }
#else
    if (cl.mode == Mode::Window) {
        std::fprintf(stderr,
                     "lanerush: no display (DISPLAY and WAYLAND_DISPLAY are unset); running the "
                     "headless autopilot instead\n");
        if (cl.autoplay < 0) cl.autoplay = 3;
    }
#endif
    // With a script and no --autoplay the script alone plays.
    options.levels = cl.autoplay < 0 ? (options.script ? 0 : 1) : cl.autoplay;
    services.dialogs = asked;
    // The report is written here, so a file that cannot be written fails the run.
    const auto reportFile = options.report;
    options.report.reset();
    const nlohmann::json report = app::runAutoplay(options);
    int result = storeResult();
    if (reportFile && !app::writeReport(report, *reportFile)) {
        std::fprintf(stderr, "lanerush: cannot write the report to %s\n",
                     reportFile->string().c_str());
        result = kFailed;
    }
    return outcome(result);
}
