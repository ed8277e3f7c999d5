// lanerush: the game in a window. With --headless it plays levels with the autopilot,
// --screenshot FILE draws a frame of the game into a PNG, and `lanerush prefs` prints the
// stored progress.
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

#include "app/headless.hpp"
#include "app/windowed.hpp"
#include "engine/engine.hpp"
#include "render/window.hpp"

namespace {

void usage() {
    std::fprintf(
        stderr,
        "usage: lanerush [--autoplay N] [--size WxH] [--inspector] [--no-vsync]\n"
        "       lanerush --screenshot FILE [--frames N] [--autoplay N] [--size WxH]\n"
        "       lanerush --headless [--autoplay N] [--report FILE] [--quiet]\n"
        "  common: [--seed S] [--data-dir DIR] [--pref KEY=INT]... [--pref-str KEY=TEXT]...\n"
        "       lanerush prefs [--data-dir DIR]\n");
}

bool splitKeyValue(const std::string& arg, std::string& key, std::string& value) {
    auto eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    key = arg.substr(0, eq);
    value = arg.substr(eq + 1);
    return true;
}

bool parseSize(const std::string& arg, int& w, int& h) {
    auto x = arg.find('x');
    if (x == std::string::npos) return false;
    w = std::stoi(arg.substr(0, x));
    h = std::stoi(arg.substr(x + 1));
    return w > 0 && h > 0 && w <= 8192 && h <= 8192;
}

}  // namespace

int main(int argc, char** argv) {
    app::RunOptions options;
    bool headless = false;
    bool prefsCommand = false;
    int autoplay = -1;
    app::WindowOptions window;
    bool screenshot = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "lanerush: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        try {
            if (a == "prefs" && i == 1) {
                prefsCommand = true;
            } else if (a == "--headless") {
                headless = true;
            } else if (a == "--autoplay") {
                autoplay = std::stoi(next());
            } else if (a == "--seed") {
                options.seed = static_cast<std::uint32_t>(std::stoul(next()));
            } else if (a == "--data-dir") {
                options.dataDir = next();
            } else if (a == "--report") {
                options.report = next();
            } else if (a == "--screenshot") {
                screenshot = true;
                window.screenshot = next();
            } else if (a == "--frames") {
                window.frames = std::stoi(next());
                if (window.frames < 1) throw std::invalid_argument("frames");
            } else if (a == "--size") {
                if (!parseSize(next(), window.width, window.height))
                    throw std::invalid_argument("size");
            } else if (a == "--inspector") {
                window.inspector = true;
            } else if (a == "--no-vsync") {
                window.vsync = false;
            } else if (a == "--quiet") {
                options.quiet = true;
            } else if (a == "--pref" || a == "--pref-str") {
                std::string key, value;
                if (!splitKeyValue(next(), key, value)) {
                    std::fprintf(stderr, "lanerush: %s needs KEY=VALUE\n", a.c_str());
                    return 2;
                }
                if (a == "--pref") {
                    options.intPrefs.emplace_back(key, std::stoi(value));
                } else {
                    options.stringPrefs.emplace_back(key, value);
                }
            } else if (a == "--help" || a == "-h") {
                usage();
                return 0;
            } else {
                std::fprintf(stderr, "lanerush: unknown argument '%s'\n", a.c_str());
                usage();
                return 2;
            }
        } catch (const std::exception&) {
            std::fprintf(stderr, "lanerush: bad value for %s\n", a.c_str());
            return 2;
        }
    }

    if (!options.dataDir.empty()) engine::Application::setPersistentDataPath(options.dataDir);
    const auto folder = engine::Application::persistentDataPath();
    engine::Log::init(folder, /*console=*/!prefsCommand);
    engine::Prefs::open(folder);

    if (prefsCommand) {
        std::cout << app::storeAsJson().dump(2) << std::endl;
        return 0;
    }
    window.run = options;
    window.autoplay = autoplay;
    if (screenshot) {
        app::ScreenshotResult r = app::takeScreenshot(window);
        if (!r.context || !r.written) {
            std::fprintf(stderr, "lanerush: no screenshot: %s\n", r.error.c_str());
            return 1;
        }
        spdlog::info("screenshot {}x{} after {} frames written to {} ({})", r.image.width,
                     r.image.height, window.frames, window.screenshot.string(), r.glRenderer);
        return 0;
    }
    if (!headless) {
        std::string error;
        if (!render::Window::hasDisplay()) {
            error = "no display (DISPLAY and WAYLAND_DISPLAY are unset)";
        } else if (app::runWindowed(window, error)) {
            return 0;
        }
        std::fprintf(stderr, "lanerush: %s; running the headless autopilot instead\n",
                     error.c_str());
        headless = true;
        if (autoplay < 0) autoplay = 3;
    }
    options.levels = autoplay < 0 ? 1 : autoplay;
    app::runAutoplay(options);
    return 0;
}
