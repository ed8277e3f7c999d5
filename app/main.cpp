// lanerush: the game. With --headless it plays levels with the autopilot; `lanerush prefs`
// prints the stored progress.
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/headless.hpp"
#include "engine/engine.hpp"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: lanerush [--headless --autoplay N] [--seed S] [--data-dir DIR]\n"
                 "                [--pref KEY=INT]... [--pref-str KEY=TEXT]... [--report FILE]\n"
                 "       lanerush prefs [--data-dir DIR]\n");
}

bool splitKeyValue(const std::string& arg, std::string& key, std::string& value) {
    auto eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    key = arg.substr(0, eq);
    value = arg.substr(eq + 1);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    app::RunOptions options;
    bool headless = false;
    bool prefsCommand = false;
    int autoplay = -1;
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
    if (!headless) {
        std::fprintf(stderr,
                     "lanerush: no window support in this build; running the headless "
                     "autopilot instead\n");
        headless = true;
        if (autoplay < 0) autoplay = 3;
    }
    options.levels = autoplay < 0 ? 1 : autoplay;
    app::runAutoplay(options);
    return 0;
}
