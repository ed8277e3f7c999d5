// The framework hub: created in the base scene and kept across every scene load. It runs the
// start-up (connectivity probe, server time, local data file, configuration, version gate) and
// then loads `NextScene`; afterwards it is the one place the game screens reach framework
// services through. Every service behind it is reached through its own Instance and skipped
// when that does not exist, so a scene without the service still runs.
//
// Its advertising half decides which source is asked for the next interstitial and rewarded
// video (normal, rotational and backup-rotational walks over the configuration's lists), keeps
// one state for each kind, spaces interstitials by `lastShown`, shows the page interstitials
// after their delays and hands rewarded outcomes to the asking screen's one-shot callback and
// to the reward bridge; the ad network handler loads and shows. Ad, share, toast and store
// calls are also recorded (`requests`, in order) for diagnostics and tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ads/admob_handler_vantrel.hpp"
#include "analytics/analytics_handler_vantrel.hpp"
#include "engine/engine.hpp"
#include "engine/net.hpp"
#include "framework/ad_types.hpp"
#include "framework/native_bridge.hpp"

using BannerType = AdmobHandler_Vantrel::BannerType;
using BannerPosition = AdmobHandler_Vantrel::AdPosition;

// A date and time without a time zone, to the second.
using DateTime = std::chrono::sys_seconds;

class PluginManager : public engine::Behaviour {
  public:
    static PluginManager* Instance;

    // ---- scene data ----
    // Address of the configuration document; empty when the game has no server.
    std::string BaseDataURL;
    bool isPotraitGame = false;
    // The scene loaded when start-up ends; empty: start-up stays in the current scene.
    std::string NextScene;
    // Scene data: where start-up goes instead of NextScene when the device is online (the
    // scene that may show a menu ad and then loads NextScene); empty: always NextScene.
    std::string MenuAdScene;
    // The in-game toast panel; when set, toasts show in it instead of as native toasts.
    engine::Ref<engine::GameObject> toastPopUp;
    // Store pages: a package id is appended to the first, a publisher name to the second.
    std::string storeDetailsLink = "market://details?id=";
    std::string storeSearchLink = "market://search?q=pub:";

    // ---- state ----
    // The interstitial timer: grows by the frame's game-time step every frame.
    float lastShown = 0;
    // The probe's outcome at start-up; every service that needs to know reads this flag.
    bool isInternetAvailable = false;
    // The server's (or the device's) time at start-up; the minimum date until it is known.
    DateTime currentDateTime = kMinDateTime();
    // "passed", "dialog" or "skipped" once the version gate ran; empty before.
    std::string versionGate;
    // The picture of the game promoted on the exit page, once downloaded.
    engine::net::Picture gameExitTexture;
    // Unscaled seconds at which LoadNextScene first ran; negative before.
    float nextSceneAt = -1;

    static DateTime kMinDateTime();

    // ---- the native bridge on the hub's object ----
    static void SetNativeBridge(NativeBridge* bridge);
    static NativeBridge* Bridge();

    // ---- start-up and scene flow ----
    engine::Routine HitServer();
    DateTime CurrentDateTime() const;
    // "day-month-year#hour:minute:second" to a date and time; nothing when the text does not
    // split and parse that way or names no real date.
    static std::optional<DateTime> StringToDateTime(const std::string& text);
    static std::string FormatDateTime(DateTime t);
    void RequestingServerData();
    void OnServerDataLoaded();
    void StartupInitializeTasks();
    void CheckGameUpdatedVersion();
    void ShowUpdateVersionDailog();
    void OnUpdateVersionCancel();
    void ContinueToGame();
    void OnAdmobInitialized();
    void OnVantrelAdLoaded();
    void LoadNextScene();

    // ---- services for the game screens ----
    void ShowToast(const std::string& message);
    engine::Routine ShowDelayToast(float delay, std::string message);
    void ShowLoading();
    void DismissLoading();
    void NativeShare(::NativeShare target);
    void ShowSharePopUp();
    void ShowSharePopUp(int levelNumber);
    void ShowRatePopUp();
    void ShowRatePopUp(int levelNumber);
    bool IsRated() const;
    void MoreGames();
    void RateUS();
    // Downloads the picture at the configuration's ExitGame.gameLink into gameExitTexture.
    engine::Routine loadExitGameTexture();
    // ---- game services (each does nothing without the game-services handler) ----
    void ShowLeaderboard();
    void ShowAcheivments();
    void UnlockAchievment(const std::string& achievementId);
    void PushScoreToLeaderboard(const std::string& leaderboardId, std::int64_t score);
    // Signs out when signed in, else signs in silently.
    void GoogleSignIn();
    void GoogleSignInOnStart();
    // The game-services handler after a sign-in and a sign-out.
    void OnSignIn(bool signedIn);
    void OnSignOut(bool signedIn);
    // The game scene after the cloud copy was synchronised.
    void LoadGameSceneAfterCloud();

    // The back key's exit hook (exitPageAdType 2): opens the game's exit page.
    void ExitPage();
    // Writes the default configuration records as JSON text to the log (a developer tool).
    void CreateDefaultServerJSON();

    // Reached-page events go to the analytics dispatcher only while the network is up.
    void SetReachedPage(const std::string& page);
    void SetReachedPage(const std::string& page, int levelNo);
    void SetReachedPage(AnalyticsHandler_Vantrel::Page page);
    void SetReachedPage(AnalyticsHandler_Vantrel::Page page, int levelNo);

    // ---- ads ----
    // Called once with true when the user watched a rewarded video to the end (the reward is
    // earned), with false when it was closed early; never when no video was ready.
    using RewardVideoCallback = std::function<void(bool)>;

    // Interstitial state and the source being asked.
    ADS LoadedAd = ADS::NONE;
    int RequestInterstitialIndex = 0;
    int BackupRotationalInterstitialAdsCountInGame = 0;
    // Rewarded-video state and the source being asked or ready.
    ADS LoadedRewardedAd = ADS::NONE;
    int RewardedVideoAdIndex = 0;
    int BackupRotationalRewardedAdsCountInGame = 0;
    // The callback of the screen that asked for the current rewarded video, or empty.
    RewardVideoCallback RewardSuccessEvent;
    // Rotation cursors and the level-failure count: one per process.
    static int RotationInterstitialAdsPreference;
    static int RotationRewardedAdsPreference;
    static int LevelFailCount;
    // Back to the values of a fresh process (tests, a new headless run).
    static void ResetAdStatics();

    void RequestInterstitial();
    void RequestRotationInterstitialAd();
    void RequestInterstitial(int index);
    // After a failed load or a request held back by the spacing: the next source.
    void InterstitialAdvanceStep();
    void ShowInterstialAd();
    // Page interstitials of the level-completed, level-failed and pause-to-home moments.
    void ShowLevelCompletedInterstitialAd();
    void ShowLevelFailedInterstitialAd();
    void ShowPauseToHomeInterstitalAd();

    void RequestRewardedVideoAd();
    void RequestRotationRewardedAd();
    void RequestRewardedVideoAd(int index);
    // After a failed rewarded load: the next source.
    void RewardedAdvanceStep();
    // Remembers the callback (replacing any earlier one) and shows the ready rewarded video.
    void ShowRewardVideoWithCallback(RewardVideoCallback callback);
    void ShowRewardedVideoAd();
    void OnRewardedVideoFinished();
    void OnRewardVideoMiddleClosed();
    void VideoWatchedSuccessfully(bool isRewarded);

    void ShowBanner(BannerType type, BannerPosition position);
    void HideBanner(BannerType type);
    void OnNoAdsFound();
    // The promotion video is on the device (or cannot be fetched): its panels may play it.
    void OnGifAdLoaded();

    // Hands `rewarded` to the waiting callback, once (as a finished or interrupted video
    // would). Returns false when no callback was waiting.
    bool FinishRewardVideo(bool rewarded);
    bool rewardVideoShowing() const { return static_cast<bool>(RewardSuccessEvent); }

    // Page names reported so far, sent or not (the analytics dispatcher gets them while the
    // network is up).
    std::vector<std::string> reachedPages;
    // Every ad, share, toast and store call so far, in order: "interstitial:level_completed",
    // "interstitial:level_failed", "interstitial:pause_to_home", "interstitial:shown",
    // "reward_video", "reward_video:shown", "reward_video:paid" (a reward handed to the asking
    // screen's callback), "share:<target number>", "toast:<message>",
    // "open:<address>".
    std::vector<std::string> requests;
    std::vector<std::string> toasts;

    // How many of `requests` equal `what`.
    int requestCount(const std::string& what) const;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

  private:
    engine::Routine LevelCompletedRoutine();
    engine::Routine LevelFailedRoutine();
    void OnConnectivityKnown(bool connected);
    void OpenStore(const std::string& url);
};
