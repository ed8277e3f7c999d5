/*
 * Runs the game-services sign-in and what follows from it. SignIn remembers a purpose, and
 * OnAuthenticated then opens the leaderboard, the achievements or the saved game. The cloud
 * purpose continues through a chain of callbacks: the save is opened, its bytes are read, the
 * cloud and local records are compared, and FinishCloudStep moves on to the game scene. Update
 * must keep pumping the services, because it delivers these callbacks. They reach the object
 * through Instance and do nothing once it is destroyed.
 */
#include "social/google_play_games_handler.hpp"

#include <spdlog/spdlog.h>

#include "framework/game_constants_vantrel.hpp"
#include "framework/game_data_handler.hpp"
#include "framework/language_handler.hpp"
#include "framework/plugin_manager.hpp"
#include "social/gpgs_ids.hpp"

GooglePlayGamesHandler* GooglePlayGamesHandler::Instance = nullptr;

namespace {
using Services = platform::GameServices;
// The name under which the cloud save is opened. With another name, existing saves would no longer
// be found.
constexpr const char* kSavedGame = "GameName";
}  // namespace

void GooglePlayGamesHandler::Awake() {
    Instance = this;
}

void GooglePlayGamesHandler::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

// The services hand their callbacks back here every frame.
void GooglePlayGamesHandler::Update() {
    Services::instance().pump();
}

bool GooglePlayGamesHandler::online() {
    return PluginManager::Instance && PluginManager::Instance->isInternetAvailable;
}

void GooglePlayGamesHandler::Initialize(SignInType type) {
    SignIn(type);
}

void GooglePlayGamesHandler::SignIn(SignInType type) {
    if (online()) {
        // Set before Authenticate, because OnAuthenticated reads it to choose what to do.
        signInType = type;
        Services& s = Services::instance();
        s.DebugLogEnabled(true);
        s.Authenticate([](Services::SignInStatus status) {
            if (Instance) Instance->OnAuthenticated(status == Services::SignInStatus::Success, "");
        });
        return;
    }
    // NONE marks a sign-in without a chosen action, so being offline is then passed over without a
    // toast.
    if (type != SignInType::NONE && PluginManager::Instance)
        PluginManager::Instance->ShowToast(
            LanguageHandler::GetCurrentLanguageText("Internet Not Available"));
}

void GooglePlayGamesHandler::OnAuthenticated(bool isSuccess, const std::string& message) {
    // The flag and PluginManager are updated for failures too; the switch below is for successful
    // sign-ins.
    isSignIn = isSuccess;
    if (PluginManager::Instance) PluginManager::Instance->OnSignIn(isSuccess);
    spdlog::error("Authentication::::{}{}", isSuccess ? "True" : "False", message);
    if (!isSuccess) return;
    switch (signInType) {
        case SignInType::LEADERBOARD:
            Services::instance().ShowLeaderboardUI(GPGSIds::leaderboard_best_score);
            break;
        case SignInType::ACHEIVMENTS:
            Services::instance().ShowAchievementsUI();
            break;
        case SignInType::CLOUD_DATA:
            OpenSavedGames(kSavedGame);
            spdlog::info("Login Success");
            break;
        case SignInType::NONE:
            break;
    }
}

void GooglePlayGamesHandler::ReportScore(const std::string& leaderboardID, std::int64_t score) {
    // Offline, the score is dropped, not queued. The null callback means the outcome is not looked
    // at; the two achievement reports work the same way.
    if (online()) Services::instance().ReportScore(score, leaderboardID, nullptr);
}

void GooglePlayGamesHandler::ReportProgress(const std::string& achievmentID, double progress) {
    if (online()) Services::instance().ReportProgress(achievmentID, progress, nullptr);
}

void GooglePlayGamesHandler::IncrementAchievement(const std::string& achievmentID, int steps) {
    if (online()) Services::instance().IncrementAchievement(achievmentID, steps, nullptr);
}

// Changes the game's own state and tells PluginManager; the services themselves are not called.
void GooglePlayGamesHandler::Logout() {
    isSignIn = false;
    if (PluginManager::Instance) PluginManager::Instance->OnSignOut(false);
}

// If devices have saved different versions, the services settle it themselves in favour of the
// most recent save, so one version reaches the callback.
void GooglePlayGamesHandler::OpenSavedGames(const std::string& filename) {
    Services::instance().OpenWithAutomaticConflictResolution(
        filename, Services::DataSource::ReadCacheOrNetwork,
        Services::ConflictStrategy::UseMostRecentlySaved,
        [](Services::SavedGameStatus status, const Services::SavedGameMetadata& meta) {
            if (Instance) Instance->OnSavedGameOpened(status, meta);
        });
}

void GooglePlayGamesHandler::OnSavedGameOpened(Services::SavedGameStatus status,
                                               const Services::SavedGameMetadata& meta) {
    if (status != Services::SavedGameStatus::Success) {
        FinishCloudStep();
        return;
    }
    // Kept before the read starts, since Upload later commits to this same saved game.
    game = meta;
    Services::instance().ReadBinaryData(
        meta, [](Services::SavedGameStatus s, std::vector<std::uint8_t> bytes) {
            if (Instance) Instance->OnSavedGameRead(s, bytes);
        });
}

void GooglePlayGamesHandler::OnSavedGameRead(Services::SavedGameStatus status,
                                             const std::vector<std::uint8_t>& bytes) {
    auto* data = GameDataHandler::Instance;
    if (status != Services::SavedGameStatus::Success || !data) {
        FinishCloudStep();
        return;
    }
    // The save holds ASCII; anything else is not a record of ours.
    std::string cloud;
    for (std::uint8_t b : bytes) cloud += b < 0x80 ? static_cast<char>(b) : '?';
    const std::string local = data->getLocalGameData(GameConstants_Vantrel::LocalGameDataPath());

    // A text that does not parse counts as empty, so a broken copy never replaces a good one.
    auto parse = [](const std::string& text) -> std::optional<::GameData> {
        // An empty text means there is no copy yet, which is normal on a first start and so is not
        // logged as an error.
        if (text.empty()) return std::nullopt;
        try {
            return ::GameData::FromJsonText(text);
        } catch (const std::exception& e) {
            spdlog::error("cloud sync: a copy of the local data does not parse ({})", e.what());
            return std::nullopt;
        }
    };
    const auto cloudRecord = parse(cloud);
    const auto localRecord = parse(local);
    if (!cloudRecord && !localRecord) {
        // No usable copy on either side: a fresh record is created, written to the local file and
        // uploaded, so both sides start out equal.
        data->InitGameData();
        data->SetLocalData(GameConstants_Vantrel::LocalGameDataPath(), *data->GameData);
        Upload(data->GameData->ToJsonText());
        spdlog::info("Local Data::::New Data");
        spdlog::info("Cloud Data::::New Data");
    } else if (!cloudRecord) {
        data->GameData = *localRecord;
        data->CheckInItSave();
        // Uploads the text as it was read above, not a new serialisation of the record.
        Upload(local);
        spdlog::info("Local Data::::{}", local);
    } else if (!localRecord) {
        // Just the cloud has a usable record, for example after a reinstall. It becomes the
        // current one, and no upload is needed.
        data->GameData = *cloudRecord;
        data->CheckInItSave();
        spdlog::info("Cloud Data::::{}", cloud);
    } else {
        // The local copy wins and replaces the cloud's.
        data->GameData = *localRecord;
        // No times or progress are compared here: a local copy that parses wins even over a newer
        // cloud save.
        data->CheckInItSave();
        Upload(local);
        spdlog::info("Local Data::::{}", local);
        spdlog::info("Cloud Data::::{}", cloud);
    }
    FinishCloudStep();
}

void GooglePlayGamesHandler::Upload(const std::string& text) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // Needs `game` from a successful open. No callback is passed, so FinishCloudStep follows
    // without waiting for the commit to end.
    Services::instance().CommitUpdate(game, bytes, nullptr);
}

// The cloud step ends by loading the game scene, whatever became of the sync.
void GooglePlayGamesHandler::FinishCloudStep() {
    isInitialized = true;
    if (PluginManager::Instance) PluginManager::Instance->LoadGameSceneAfterCloud();
}
