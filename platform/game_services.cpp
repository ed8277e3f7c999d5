/*
 * Plays the part of an online games service with local JSON files: sign-in, leaderboards,
 * achievements and saved games. Each request does its work at once on the calling thread and posts
 * its callback, which runs only when pump() is called. Scores, achievements and commits are
 * written to a temporary file and then renamed into place. The mutex guards the settings and the
 * sign-in state, not the files, and it is not recursive, so methods that need folder() or
 * IsAuthenticated() call them without holding it.
 */
#include "platform/game_services.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <fstream>
#include <system_error>

#include "engine/app.hpp"
#include "engine/json_file.hpp"

namespace platform {

namespace {

constexpr const char* kScores = "scores.json";
constexpr const char* kAchievements = "achievements.json";

// Saved-game names become file names: letters, digits, '_', '-' and '.' only, never "." or "..".
bool validName(const std::string& name) {
    // No path separator is among the allowed characters, so a name that passes is a single file
    // name.
    if (name.empty() || name.size() > 100 || name == "." || name == "..") return false;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for non-ASCII bytes.
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.')
            return false;
    return true;
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Writes next to the target and renames over it, so a write that fails halfway leaves the previous
// file as it was. Returns false on failure.
bool writeAtomically(const std::filesystem::path& file, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const auto temp = file.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing first brings out errors from the final flush, and the file is no longer open
        // when it is renamed.
        out.close();
        if (!out) return false;
    }
    std::filesystem::rename(temp, file, ec);
    return !ec;
}

}  // namespace

GameServices& GameServices::instance() {
    static GameServices services;
    return services;
}

void GameServices::post(std::function<void()> fn) {
    callbacks_.post(std::move(fn));
}

void GameServices::pump() {
    callbacks_.pump();
}

std::filesystem::path GameServices::folder() const {
    // Takes the lock itself; calling this with `lock_` already held would deadlock.
    std::lock_guard<std::mutex> g(lock_);
    return folder_.empty() ? engine::Application::persistentDataPath() / "games" : folder_;
}

void GameServices::setFolder(std::filesystem::path folder) {
    std::lock_guard<std::mutex> g(lock_);
    folder_ = std::move(folder);
}

void GameServices::DebugLogEnabled(bool on) {
    std::lock_guard<std::mutex> g(lock_);
    debugLog_ = on;
}

void GameServices::Authenticate(std::function<void(SignInStatus)> callback) {
    SignInStatus answer;
    {
        std::lock_guard<std::mutex> g(lock_);
        answer = policy_;
        // Takes effect at once, before the callback is pumped. Any answer but Success also ends an
        // earlier sign-in.
        authenticated_ = answer == SignInStatus::Success;
    }
    post([callback, answer] {
        if (callback) callback(answer);
    });
}

bool GameServices::IsAuthenticated() const {
    std::lock_guard<std::mutex> g(lock_);
    return authenticated_;
}

nlohmann::json GameServices::readRecords(const std::string& file) const {
    const auto path = folder() / file;
    std::ifstream in(path);
    // No file yet is the normal first run and is not logged; damaged content is.
    if (!in) return nlohmann::json::object();
    try {
        auto doc = nlohmann::json::parse(in);
        // A document that parses but is not an object falls through to the same message as a
        // syntax error.
        if (doc.is_object()) return doc;
    } catch (const std::exception&) {
    }
    spdlog::error("game services: {} is unreadable; starting its records afresh", path.string());
    return nlohmann::json::object();
}

void GameServices::writeRecords(const std::string& file, const nlohmann::json& doc) const {
    if (!writeAtomically(folder() / file, doc.dump(2)))
        spdlog::error("game services: cannot write {}", (folder() / file).string());
}

nlohmann::json GameServices::scores() const {
    return readRecords(kScores);
}

nlohmann::json GameServices::achievements() const {
    return readRecords(kAchievements);
}

void GameServices::ShowLeaderboardUI(const std::string& leaderboardId) {
    // Built before the lock is taken, because scores() goes through folder(), which locks. A board
    // without scores gives a null value.
    PageContent page{"leaderboard", leaderboardId, scores().value(leaderboardId, nlohmann::json())};
    PagePresenter presenter;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Recorded whether or not a presenter is set, so shownPages() lists each request.
        shown_.push_back(page);
        // Copied under the lock: replacing the presenter later does not affect a page already
        // queued.
        presenter = presenter_;
    }
    if (presenter) post([presenter, page] { presenter(page); });
}

void GameServices::ShowAchievementsUI() {
    PageContent page{"achievements", "", achievements()};
    PagePresenter presenter;
    {
        std::lock_guard<std::mutex> g(lock_);
        shown_.push_back(page);
        presenter = presenter_;
    }
    if (presenter) post([presenter, page] { presenter(page); });
}

void GameServices::ReportScore(std::int64_t score, const std::string& leaderboardId,
                               std::function<void(bool)> callback) {
    // Signed out or without an id, nothing is written and the callback gets false.
    bool ok = IsAuthenticated() && !leaderboardId.empty();
    if (ok) {
        auto doc = scores();
        auto& board = doc[leaderboardId];
        // Indexing an absent id has just created a null entry, which becomes an object here.
        if (!board.is_object()) board = nlohmann::json::object();
        // "best" only rises while "last" follows each report: 500 and then 300 leave best 500 and
        // last 300. The first score becomes the best even when it is negative.
        if (!board.contains("best") || board["best"].get<std::int64_t>() < score)
            board["best"] = score;
        board["last"] = score;
        writeRecords(kScores, doc);
    }
    post([callback, ok] {
        if (callback) callback(ok);
    });
}

void GameServices::ReportProgress(const std::string& achievementId, double progress,
                                  std::function<void(bool)> callback) {
    bool ok = IsAuthenticated() && !achievementId.empty();
    if (ok) {
        auto doc = achievements();
        auto& a = doc[achievementId];
        if (!a.is_object()) a = {{"progress", 0.0}, {"steps", 0}, {"unlocked", false}};
        // Values outside 0 to 100 are pulled to the nearer end, so 150 counts as 100 and unlocks.
        const double p = std::clamp(progress, 0.0, 100.0);
        // A stored value of another type counts as no progress yet (logged).
        const engine::JsonFields stored(a, "game services: achievements", achievementId + ".");
        const nlohmann::json* kept = stored.find("progress");
        const bool usable = kept && kept->is_number() && std::isfinite(kept->get<double>());
        if (kept && !usable) stored.refuse("progress", "a number from 0 to 100");
        // Progress never goes down: with 40 stored, a report of 25 changes nothing. `usable` has
        // to be tested first, as `kept` is null when the key is absent.
        if (!usable || p > kept->get<double>()) a["progress"] = p;
        // Tests the stored value, not the reported one, and nothing here sets "unlocked" back to
        // false.
        if (a["progress"].get<double>() >= 100.0) a["unlocked"] = true;
        writeRecords(kAchievements, doc);
    }
    post([callback, ok] {
        if (callback) callback(ok);
    });
}

void GameServices::IncrementAchievement(const std::string& achievementId, int steps,
                                        std::function<void(bool)> callback) {
    // A step count of zero or less is refused, which also keeps the subtraction in the cap below
    // from overflowing.
    bool ok = IsAuthenticated() && !achievementId.empty() && steps > 0;
    if (ok) {
        auto doc = achievements();
        auto& a = doc[achievementId];
        if (!a.is_object()) a = {{"progress", 0.0}, {"steps", 0}, {"unlocked", false}};
        const std::int64_t before =
            engine::JsonFields(a, "game services: achievements", achievementId + ".")
                .integer("steps", 0, 0);
        // Stops at INT32_MAX: with 2147483640 stored and 10 steps added, the limit is 2147483637,
        // so 2147483647 is kept.
        a["steps"] = before > INT32_MAX - steps ? std::int64_t{INT32_MAX} : before + steps;
        writeRecords(kAchievements, doc);
    }
    post([callback, ok] {
        if (callback) callback(ok);
    });
}

// Does not check the name; callers run validName() first.
std::filesystem::path GameServices::cloudFile(const std::string& filename) const {
    return folder() / "cloud" / (filename + ".json");
}

void GameServices::OpenWithAutomaticConflictResolution(
    const std::string& filename, DataSource, ConflictStrategy,
    std::function<void(SavedGameStatus, const SavedGameMetadata&)> callback) {
    // Starts closed with time 0, and this is what a failed open hands to the callback.
    SavedGameMetadata meta{filename, false, 0};
    SavedGameStatus status = SavedGameStatus::Success;
    if (!IsAuthenticated()) {
        status = SavedGameStatus::InternalError;
    } else if (!validName(filename)) {
        status = SavedGameStatus::BadInputError;
    } else {
        // Reading and committing both require this flag, so they need metadata from a successful
        // open.
        meta.isOpen = true;
        std::error_code ec;
        // Opening creates no file. For a name never committed the time lookup fails,
        // `lastModified` stays 0 and the open still succeeds.
        const auto t = std::filesystem::last_write_time(cloudFile(filename), ec);
        if (!ec)
            meta.lastModified = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::file_clock::to_sys(t).time_since_epoch())
                                    .count();
    }
    post([callback, status, meta] {
        if (callback) callback(status, meta);
    });
}

void GameServices::ReadBinaryData(
    const SavedGameMetadata& game,
    std::function<void(SavedGameStatus, std::vector<std::uint8_t>)> callback) {
    SavedGameStatus status = SavedGameStatus::Success;
    std::vector<std::uint8_t> bytes;
    if (!game.isOpen || !validName(game.filename)) {
        status = SavedGameStatus::BadInputError;
    } else {
        // A save that was never written reads as empty.
        std::ifstream in(cloudFile(game.filename), std::ios::binary);
        if (in) {
            try {
                const auto doc = nlohmann::json::parse(in);
                for (const auto& b : doc.at("bytes")) bytes.push_back(b.get<std::uint8_t>());
            } catch (const std::exception& e) {
                spdlog::error("game services: the cloud save '{}' is unreadable ({})",
                              game.filename, e.what());
                status = SavedGameStatus::InternalError;
                // Drops the bytes read before the error, so the callback never gets part of a
                // save.
                bytes.clear();
            }
        }
    }
    // Mutable so that the bytes can be moved on into the callback instead of copied.
    post([callback, status, bytes = std::move(bytes)]() mutable {
        if (callback) callback(status, std::move(bytes));
    });
}

// Replaces the whole save with `data`; nothing of the earlier content is merged.
void GameServices::CommitUpdate(
    const SavedGameMetadata& game, const std::vector<std::uint8_t>& data,
    std::function<void(SavedGameStatus, const SavedGameMetadata&)> callback) {
    SavedGameStatus status = SavedGameStatus::Success;
    SavedGameMetadata meta = game;
    if (!game.isOpen || !validName(game.filename)) {
        status = SavedGameStatus::BadInputError;
    } else {
        // The bytes become a JSON array of numbers, the form ReadBinaryData expects under "bytes".
        nlohmann::json doc = {{"name", game.filename}, {"saved_ms", nowMs()}, {"bytes", data}};
        if (!writeAtomically(cloudFile(game.filename), doc.dump())) {
            spdlog::error("game services: cannot write the cloud save '{}'", game.filename);
            status = SavedGameStatus::InternalError;
        } else {
            // Taken from the document, so the metadata carries the very time that was saved. After
            // a failed write it keeps the old one.
            meta.lastModified = doc["saved_ms"].get<std::int64_t>();
        }
    }
    post([callback, status, meta] {
        if (callback) callback(status, meta);
    });
}

void GameServices::setSignInPolicy(SignInStatus answer) {
    std::lock_guard<std::mutex> g(lock_);
    // Used by the next Authenticate(); the current sign-in state is left alone.
    policy_ = answer;
}

void GameServices::setPagePresenter(PagePresenter presenter) {
    std::lock_guard<std::mutex> g(lock_);
    presenter_ = std::move(presenter);
}

std::vector<GameServices::PageContent> GameServices::shownPages() const {
    std::lock_guard<std::mutex> g(lock_);
    return shown_;
}

void GameServices::reset() {
    std::lock_guard<std::mutex> g(lock_);
    // Callbacks still waiting are dropped, so their requests are never answered.
    callbacks_.clear();
    authenticated_ = false;
    debugLog_ = false;
    policy_ = SignInStatus::Success;
    presenter_ = nullptr;
    // An empty path sends folder() back to the default place. Files already written stay on disk.
    folder_.clear();
    shown_.clear();
}

}  // namespace platform
