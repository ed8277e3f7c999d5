// The framework hub: the one place the game reaches ads, reports, toasts and sharing. It lives
// in the base scene; while it does not exist (Instance null) callers skip their calls and the
// game runs without ads or reports.
//
// The ad, share and toast services behind the hub are not wired in yet: each call records what
// was asked (`requests`, in order) so the screens' flows can be followed and checked, and a
// rewarded video stays pending until FinishRewardVideo says how it ended.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ads/admob_handler_vantrel.hpp"
#include "engine/engine.hpp"

using BannerType = AdmobHandler_Vantrel::BannerType;
using BannerPosition = AdmobHandler_Vantrel::AdPosition;

// Share targets of the hub's NativeShare; COMMON is the system share sheet.
enum class NativeShare { FACEBOOK = 0, TWITTER = 1, WHATSAPP = 2, INSTAGRAM = 3, COMMON = 4 };

class PluginManager : public engine::Behaviour {
  public:
    static PluginManager* Instance;

    // Called once with true when the user watched a rewarded video to the end (the reward is
    // earned), with false when it was closed early; never when no video was ready.
    using RewardVideoCallback = std::function<void(bool)>;

    void RequestRewardedVideoAd();
    void RequestInterstitial();
    void ShowBanner(BannerType type, BannerPosition position);
    void SetReachedPage(const std::string& page);

    // Page interstitials of the level-completed and level-failed pages.
    void ShowLevelCompletedInterstitialAd();
    void ShowLevelFailedInterstitialAd();
    // Remembers the callback (replacing any earlier one) and shows the ready rewarded video.
    void ShowRewardVideoWithCallback(RewardVideoCallback callback);
    // Opens the share sheet for a target.
    void NativeShare(::NativeShare target);
    // A short message over the game.
    void ShowToast(const std::string& message);

    // Ends the rewarded video being shown: hands `rewarded` to the waiting callback, once.
    // Returns false when no video was waiting.
    bool FinishRewardVideo(bool rewarded);
    bool rewardVideoShowing() const { return static_cast<bool>(RewardSuccessEvent); }

    // Page names reported so far (the analytics layer forwards them).
    std::vector<std::string> reachedPages;
    // Every ad, share and toast call so far, in order: "interstitial:level_completed",
    // "interstitial:level_failed", "reward_video", "share:<target number>",
    // "toast:<message>".
    std::vector<std::string> requests;
    std::vector<std::string> toasts;
    // The callback of the screen that asked for the current rewarded video, or empty.
    RewardVideoCallback RewardSuccessEvent;

    // How many of `requests` equal `what`.
    int requestCount(const std::string& what) const;

    void Awake() override;
    void OnDestroy() override;
};
