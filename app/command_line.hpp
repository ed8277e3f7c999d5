// The lanerush program's command line: what each flag sets, and the one table that reads them.
// A new flag is a field here and one entry in CommandLine::parse.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/headless.hpp"
#include "app/windowed.hpp"

namespace app {

struct CommandLine {
    // What the program was asked to do.
    enum class Mode { Window, Headless, Screenshot, Prefs, Help };

    Mode mode = Mode::Window;
    WindowOptions window;  // window.run holds the options every mode shares
    int autoplay = -1;     // levels the autopilot plays; -1: not asked for
    bool headless = false;
    bool help = false;
    // The framework's services: how dialogs are answered ("yes", "no"; empty: the window
    // waits for the player, a run without one answers "no"), the login scene, a framework
    // page opened once the menu is up.
    std::string dialogAnswer;
    bool login = false;
    std::string openPage;
    std::optional<std::filesystem::path> replay;  // --replay FILE

    // How parse() ended: 0 when the line is good, else 2 with the message in `error`.
    int exitCode = 0;
    std::string error;

    // Reads the arguments after the program name.
    static CommandLine parse(const std::vector<std::string>& args);
    // The usage text, every flag with its help.
    static std::string usage();
};

}  // namespace app
