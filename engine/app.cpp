/*
 * Answers process-wide questions for the engine: where data is kept, which language the user's
 * environment asks for, whether a quit was requested, and where log lines go. State lives in
 * file-level variables, with atomics for the flags and a mutex for the data path override. Log
 * setup builds a list of sinks and swaps in a new default spdlog logger, so the choice between
 * stdout and stderr has to be made before the logger is installed.
 */
#include "engine/app.hpp"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace engine {

namespace {

// Appended to whichever base folder is chosen, so changing it makes existing installs look for
// their data in a new place.
constexpr const char* kFolderName = "lanerush";
constexpr const char* kLoggerName = "lanerush";
constexpr const char* kLogFileName = "lanerush.log";
constexpr const char* kConsolePattern = "[%H:%M:%S.%e] [%^%l%$] %v";
// The file outlives a session, so its lines carry the date too.
constexpr const char* kFilePattern = "[%Y-%m-%d %H:%M:%S.%e] [%l] %v";

std::atomic<bool> quitRequested{false};

std::mutex dataPathMutex;
std::filesystem::path dataPathOverride;  // Guarded by dataPathMutex; empty means the default.

// ISO 639-1 codes and the English names of their languages.
constexpr std::pair<std::string_view, std::string_view> kLanguages[] = {
    {"af", "Afrikaans"},  {"am", "Amharic"},    {"ar", "Arabic"},     {"az", "Azerbaijani"},
    {"be", "Belarusian"}, {"bg", "Bulgarian"},  {"bn", "Bengali"},    {"bs", "Bosnian"},
    {"ca", "Catalan"},    {"cs", "Czech"},      {"cy", "Welsh"},      {"da", "Danish"},
    {"de", "German"},     {"el", "Greek"},      {"en", "English"},    {"eo", "Esperanto"},
    {"es", "Spanish"},    {"et", "Estonian"},   {"eu", "Basque"},     {"fa", "Persian"},
    {"fi", "Finnish"},    {"fo", "Faroese"},    {"fr", "French"},     {"ga", "Irish"},
    {"gl", "Galician"},   {"gu", "Gujarati"},   {"he", "Hebrew"},     {"hi", "Hindi"},
    {"hr", "Croatian"},   {"hu", "Hungarian"},  {"hy", "Armenian"},   {"id", "Indonesian"},
    {"is", "Icelandic"},  {"it", "Italian"},    {"ja", "Japanese"},   {"ka", "Georgian"},
    {"kk", "Kazakh"},     {"km", "Khmer"},      {"kn", "Kannada"},    {"ko", "Korean"},
    {"ky", "Kyrgyz"},     {"lo", "Lao"},        {"lt", "Lithuanian"}, {"lv", "Latvian"},
    {"mk", "Macedonian"}, {"ml", "Malayalam"},  {"mn", "Mongolian"},  {"mr", "Marathi"},
    {"ms", "Malay"},      {"my", "Burmese"},    {"nb", "Norwegian"},  {"ne", "Nepali"},
    {"nl", "Dutch"},      {"nn", "Norwegian"},  {"no", "Norwegian"},  {"pa", "Punjabi"},
    {"pl", "Polish"},     {"pt", "Portuguese"}, {"ro", "Romanian"},   {"ru", "Russian"},
    {"si", "Sinhala"},    {"sk", "Slovak"},     {"sl", "Slovenian"},  {"sq", "Albanian"},
    {"sr", "Serbian"},    {"sv", "Swedish"},    {"sw", "Swahili"},    {"ta", "Tamil"},
    {"te", "Telugu"},     {"th", "Thai"},       {"tl", "Tagalog"},    {"tr", "Turkish"},
    {"uk", "Ukrainian"},  {"ur", "Urdu"},       {"uz", "Uzbek"},      {"vi", "Vietnamese"},
    {"zh", "Chinese"},    {"zu", "Zulu"},
};

// The language part of a locale text: "pt" for "pt_BR.UTF-8", "sr" for "sr@latin".
std::string_view languagePart(std::string_view locale) {
    // With no separator the search gives npos and substr keeps the whole text, so "en" stays "en".
    // The result is a view into the caller's text and must not outlive it.
    return locale.substr(0, locale.find_first_of("_-.@"));
}

// Whether a locale variable names the C/POSIX locale, which says nothing about the language.
bool isNeutralLocale(std::string_view locale) {
    // Comparing only the language part lets "C.UTF-8" count as neutral too.
    const std::string_view language = languagePart(locale);
    return language == "C" || language == "POSIX";
}

// A non-empty environment variable's value.
std::optional<std::string> environment(const char* name) {
    // The value is copied because a later change to the environment may invalidate getenv's
    // pointer. A variable set to nothing counts as unset.
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

// The user's home folder: $HOME when it is an absolute path, else the password database's.
std::optional<std::filesystem::path> homeFolder() {
    if (auto home = environment("HOME"); home && std::filesystem::path(*home).is_absolute()) {
        return std::filesystem::path(*home);
    }
    // sysconf returns -1 when it has no fixed limit to report, hence the fallback size.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A user without an entry gives a return of 0 with found left null, so both are checked. The
    // entry's strings point into buffer, so the path is built before buffer goes away.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir) {
        return std::filesystem::path(found->pw_dir);
    }
    return std::nullopt;
}

// Tries $XDG_DATA_HOME, then the home folder, then the temporary folder. With XDG_DATA_HOME=/data
// the result is /data/lanerush; with only HOME=/srv/me it is /srv/me/.local/share/lanerush.
std::filesystem::path defaultDataPath() {
    if (auto xdg = environment("XDG_DATA_HOME")) {
        // Relative values are invalid for this variable and are ignored.
        if (std::filesystem::path folder(*xdg); folder.is_absolute()) return folder / kFolderName;
    }
    if (auto home = homeFolder()) return *home / ".local" / "share" / kFolderName;
    std::error_code ec;
    const auto temp = std::filesystem::temp_directory_path(ec);
    spdlog::warn("no home folder found; keeping data in {}", (temp / kFolderName).string());
    return temp / kFolderName;
}

void installLogger(std::vector<spdlog::sink_ptr> sinks) {
    auto logger = std::make_shared<spdlog::logger>(kLoggerName, sinks.begin(), sinks.end());
    // A new logger starts at spdlog's default level, so the level set earlier is carried over.
    if (auto previous = spdlog::default_logger()) logger->set_level(previous->level());
    // Warnings and worse reach the sinks' output at once; lower levels may wait in a buffer.
    logger->flush_on(spdlog::level::warn);
    spdlog::set_default_logger(std::move(logger));
}

// Read only when a console sink is created, so a change leaves existing sinks as they are.
std::atomic<bool> consoleOnStderr{false};

spdlog::sink_ptr consoleSink() {
    spdlog::sink_ptr sink;
    if (consoleOnStderr.load()) {
        sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    } else {
        sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>();
    }
    sink->set_pattern(kConsolePattern);
    return sink;
}

}  // namespace

std::filesystem::path Application::persistentDataPath() {
    std::filesystem::path folder;
    {
        // The lock covers just the copy; looking up the default and creating the folder happen
        // without it.
        std::lock_guard lock(dataPathMutex);
        folder = dataPathOverride;
    }
    if (folder.empty()) folder = defaultDataPath();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // A failure is only logged: the path is still returned, so callers can't take it as proof that
    // the folder exists.
    if (ec) spdlog::error("cannot create data folder {} ({})", folder.string(), ec.message());
    return folder;
}

void Application::setPersistentDataPath(const std::filesystem::path& folder) {
    std::lock_guard lock(dataPathMutex);
    // An empty path brings the default back. The folder itself is created on the next
    // persistentDataPath call.
    dataPathOverride = folder;
}

std::string Application::version() {
    return "1.0.0";
}

std::string Application::systemLanguage() {
    // The first variable that names a real language decides. Neutral values are passed over, so
    // LC_ALL=C with LANG=de_DE.UTF-8 gives "German".
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const auto value = environment(name);
        if (value && !isNeutralLocale(*value)) return languageFromLocale(*value);
    }
    return "English";
}

std::string Application::languageFromLocale(const std::string& locale) {
    std::string code(languagePart(locale));
    for (char& c : code) {
        // The table's codes are lower case, so "PT-BR" becomes "pt" and matches Portuguese. Codes
        // missing from the table end up as "English".
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const auto& [iso, name] : kLanguages) {
        if (iso == code) return std::string(name);
    }
    return "English";
}

void Application::quit() {
    // Only raises the flag; whoever polls isQuitRequested has to do the stopping.
    quitRequested.store(true);
}

bool Application::isQuitRequested() {
    return quitRequested.load();
}

void Application::clearQuitRequest() {
    quitRequested.store(false);
}

void Log::init(const std::filesystem::path& folder, bool console) {
    std::vector<spdlog::sink_ptr> sinks;
    if (console) sinks.push_back(consoleSink());

    const std::filesystem::path file = folder / kLogFileName;
    std::string fileError;
    std::error_code ec;
    // The error is not checked here, since a folder that can't be used shows up when opening the
    // file throws.
    std::filesystem::create_directories(folder, ec);
    try {
        // The false means append, which keeps the lines of earlier sessions.
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file.string(), false);
        sink->set_pattern(kFilePattern);
        sinks.push_back(std::move(sink));
    } catch (const spdlog::spdlog_ex& e) {
        fileError = e.what();
        // Errors must show somewhere, so the console takes over from the file.
        if (!console) sinks.push_back(consoleSink());
    }

    // Installed before the failure is reported, so that the message goes through the new sinks.
    installLogger(std::move(sinks));
    if (!fileError.empty()) {
        spdlog::error("cannot write the log file {} ({}); logging to the console only",
                      file.string(), fileError);
    }
}

void Log::initConsole() {
    // Replaces the whole logger, so a file sink set up by an earlier init no longer receives
    // default log lines.
    installLogger({consoleSink()});
}

void Log::useStderr(bool onStderr) {
    consoleOnStderr.store(onStderr);
}

}  // namespace engine
