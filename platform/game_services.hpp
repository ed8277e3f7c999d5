// Our stand-in for the game-services SDK: sign-in, the leaderboard and achievements pages
// (panels over the local records), score and achievement reports, and saved games kept in a
// "cloud" folder of the data directory (data/games/cloud/<name>.json), so a second data
// folder pointed at the same cloud folder sees the same saves, as a second device would.
//
// Every callback is handed back on the main thread by pump(), which the game-services handler
// calls every frame. Headless runs answer the sign-in by policy (signed in unless told).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/callback_queue.hpp"

namespace platform {

class GameServices {
  public:
    enum class SignInStatus { Success, Canceled, NetworkError };
    enum class SavedGameStatus { Success, BadInputError, InternalError, TimeoutError };
    enum class DataSource { ReadCacheOrNetwork, ReadNetworkOnly };
    enum class ConflictStrategy { UseMostRecentlySaved, UseLongestPlaytime };

    struct SavedGameMetadata {
        std::string filename;
        bool isOpen = false;
        std::int64_t lastModified = 0;  // milliseconds since 1970
    };
    // What a page shows: the leaderboard's scores or the achievements with their progress.
    struct PageContent {
        std::string kind;  // "leaderboard" or "achievements"
        std::string leaderboardId;
        nlohmann::json records;
    };
    using PagePresenter = std::function<void(const PageContent&)>;

    static GameServices& instance();

    void DebugLogEnabled(bool on);
    void Authenticate(std::function<void(SignInStatus)> callback);
    bool IsAuthenticated() const;
    void ShowLeaderboardUI(const std::string& leaderboardId);
    void ShowAchievementsUI();
    // Keeps the best score per leaderboard.
    void ReportScore(std::int64_t score, const std::string& leaderboardId,
                     std::function<void(bool)> callback);
    // Progress 0..100; 100 unlocks. Progress never goes down.
    void ReportProgress(const std::string& achievementId, double progress,
                        std::function<void(bool)> callback);
    void IncrementAchievement(const std::string& achievementId, int steps,
                              std::function<void(bool)> callback);
    void OpenWithAutomaticConflictResolution(
        const std::string& filename, DataSource source, ConflictStrategy strategy,
        std::function<void(SavedGameStatus, const SavedGameMetadata&)> callback);
    void ReadBinaryData(const SavedGameMetadata& game,
                        std::function<void(SavedGameStatus, std::vector<std::uint8_t>)> callback);
    void CommitUpdate(const SavedGameMetadata& game, const std::vector<std::uint8_t>& data,
                      std::function<void(SavedGameStatus, const SavedGameMetadata&)> callback);

    // Local records (what the pages show).
    nlohmann::json scores() const;
    nlohmann::json achievements() const;

    void pump();

    // Settings.
    void setSignInPolicy(SignInStatus answer);  // what Authenticate answers
    void setPagePresenter(PagePresenter presenter);
    // The folder of the records and of the cloud saves; default <data folder>/games.
    void setFolder(std::filesystem::path folder);
    std::filesystem::path folder() const;
    // The pages shown so far (headless runs and tests read them).
    std::vector<PageContent> shownPages() const;
    void reset();

  private:
    GameServices() = default;
    void post(std::function<void()> fn);
    nlohmann::json readRecords(const std::string& file) const;
    void writeRecords(const std::string& file, const nlohmann::json& doc) const;
    std::filesystem::path cloudFile(const std::string& filename) const;

    mutable std::mutex lock_;
    CallbackQueue callbacks_;
    bool authenticated_ = false;
    bool debugLog_ = false;
    SignInStatus policy_ = SignInStatus::Success;
    PagePresenter presenter_;
    std::filesystem::path folder_;
    std::vector<PageContent> shown_;
};

}  // namespace platform
