// The game-services connection: sign-in, the leaderboard and achievements pages, score and
// achievement reports, and the cloud copy of the local data file. Every action signs in again
// first and then acts in the sign-in callback, chosen by the remembered purpose.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine.hpp"
#include "platform/game_services.hpp"

class GooglePlayGamesHandler : public engine::Behaviour {
  public:
    enum class SignInType { LEADERBOARD = 0, ACHEIVMENTS = 1, CLOUD_DATA = 2, NONE = 3 };

    static GooglePlayGamesHandler* Instance;

    bool isInitialized = false;
    SignInType signInType = SignInType::NONE;
    bool isSignIn = false;
    platform::GameServices::SavedGameMetadata game;

    void Initialize(SignInType type);
    void SignIn(SignInType type);
    void OnAuthenticated(bool isSuccess, const std::string& message);
    void ReportScore(const std::string& leaderboardID, std::int64_t score);
    void ReportProgress(const std::string& achievmentID, double progress);
    void IncrementAchievement(const std::string& achievmentID, int steps);
    void OpenSavedGames(const std::string& filename);
    void Logout();

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

  private:
    void OnSavedGameOpened(platform::GameServices::SavedGameStatus status,
                           const platform::GameServices::SavedGameMetadata& meta);
    void OnSavedGameRead(platform::GameServices::SavedGameStatus status,
                         const std::vector<std::uint8_t>& bytes);
    void Upload(const std::string& text);
    void FinishCloudStep();
    static bool online();
};
