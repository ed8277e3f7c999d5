// The ad network handler: wraps the advertising SDK. It initializes the SDK, owns one
// interstitial, one rewarded video and three banners, loads and shows them for the hub, and
// reports every load, failure, reward and close back into the hub's advertising state. The
// SDK's events arrive on its worker thread; each one reaches the hub through the main-thread
// queue.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "engine/engine.hpp"
#include "platform/ads/ad_types.hpp"

namespace platform::ads {
class InterstitialAd;
class RewardedAd;
class BannerView;
}  // namespace platform::ads

// Which interstitial request: the menu's (before the game) or a game page's.
enum class RequestPage { Menu_Page = 0, Game_Page = 1 };

class AdmobHandler_Vantrel : public engine::Behaviour {
  public:
    enum class BannerType { Banner = 0, MiniBanner = 1, AdaptiveBanner = 2 };
    // Where a banner is anchored on the screen.
    using AdPosition = platform::ads::AdPosition;
    static AdmobHandler_Vantrel* Instance;

    bool isIntialized = false;
    // Ad unit ids (scene data).
    std::string InterstitialAdID = "house-interstitial";
    std::string rewardedVideoAdID = "house-rewarded";
    std::string BannerAdId = "house-banner";
    std::string AppOpenAdId = "house-app-open";

    std::unique_ptr<platform::ads::InterstitialAd> interstitial;
    std::unique_ptr<platform::ads::RewardedAd> rewardBasedVideo;
    std::unique_ptr<platform::ads::BannerView> bannerView, MiniBannerView, AdaptiveBannerView;
    AdPosition PreviousBannerViewAdPosition = AdPosition::Bottom;
    AdPosition PreviousMiniBannerViewAdPosition = AdPosition::Bottom;
    AdPosition PreviousAdapterBannerViewAdPosition = AdPosition::Bottom;

    AdmobHandler_Vantrel();
    ~AdmobHandler_Vantrel() override;

    // Resumable routine, started on the hub: waits a frame, then asks for the interstitial.
    engine::Routine RequestInterstitial(RequestPage page);
    void ShowInterstialAd();
    // The interstitial object's loaded flag.
    bool IsInterstitialLoaded() const;
    void RequestRewardedVideo();
    void RequestRewardBasedVideo();
    void ShowRewardedVideo();
    bool IsRewardedVideoLoaded() const;

    void ShowBannerView(AdPosition position);
    void ShowMiniBannerView(AdPosition position);
    void ShowAdaptiveBannerView(AdPosition position);
    void HideBannerView();
    void HideMiniBannerView();
    void HideAdaptiveBannerView();
    bool IsBannerAdAvailable() const;
    bool IsMiniBannerAdAvailable() const;
    bool IsAdaptiveBannerAdAvailable() const;

    void Initialize();
    void OnAdCloseMainThread();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    void CreateAdObjects();
    void SubscribeInterstitialLoad();
    // The shared scheme of the three banner kinds.
    void ShowBannerKind(std::unique_ptr<platform::ads::BannerView>& view, AdPosition& previous,
                        bool allowed, platform::ads::AdSize size, AdPosition position);

    // Subscription tokens, shared with the handlers that run on the SDK's thread.
    struct Tokens {
        std::atomic<int> interstitialLoaded{0}, interstitialFailed{0}, interstitialClosed{0};
        std::atomic<int> rewardedLoaded{0}, rewardedFailed{0}, rewardedEarned{0}, rewardedClosed{0};
        // Interstitial requests failed since the last one that loaded (for the log's rate).
        std::atomic<int> interstitialFailures{0};
    };
    std::shared_ptr<Tokens> tokens_ = std::make_shared<Tokens>();
    int appState_ = 0;
};
