// Application facts (data folder, identifier, version, product name, system language), quit
// requests, and the log.
#pragma once

#include <filesystem>
#include <string>

#include <spdlog/spdlog.h>

namespace engine {

class Application {
  public:
    // The persistent data folder: the one set with setPersistentDataPath (the --data-dir flag),
    // else $XDG_DATA_HOME/lanerush, else ~/.local/share/lanerush. Created when first asked for.
    static std::filesystem::path persistentDataPath();
    // Uses `folder` as the persistent data folder from now on; an empty path goes back to the
    // default one.
    static void setPersistentDataPath(const std::filesystem::path& folder);

    // The reverse-domain application identifier.
    static std::string identifier() { return "com.lanerush.game"; }
    // The game's version, "major.minor.patch".
    static std::string version();
    // The name shown to players.
    static std::string productName() { return "Lane Rush"; }
    // The system language's English name ("English", "French", "German", ...) from the locale
    // variables LC_ALL, LC_MESSAGES and LANG, in that order; "English" when none is set or the
    // language is not known.
    static std::string systemLanguage();
    // Maps a locale text such as "fr_FR.UTF-8" to its language name, as systemLanguage does.
    static std::string languageFromLocale(const std::string& locale);

    // Asks the frame loop to finish the current frame and stop.
    static void quit();
    // Whether quit() was called since the last clearQuitRequest(); safe from any thread.
    static bool isQuitRequested();
    // Forgets an earlier quit request.
    static void clearQuitRequest();
};

// The log and error log: spdlog's default logger, writing to the console and to "lanerush.log"
// in the data folder. Game code logs with spdlog::info / spdlog::error directly.
class Log {
  public:
    // Sets up the console and file sinks; safe to call again after the data folder changed.
    static void init(const std::filesystem::path& folder, bool console = true);
    // Console only (tests).
    static void initConsole();
    // Sends the console lines of later init/initConsole calls to stderr instead of stdout (for
    // commands whose stdout is a document).
    static void useStderr(bool onStderr);
};

}  // namespace engine
