// What the stand-in network puts on the screen: the full-screen interstitial (a house ad with a
// close button that unlocks after a short lock), the rewarded video (a countdown panel; skipping
// closes it early, the end pays the reward), the app-open ad, and banners at their anchors.
// One persistent canvas above every game canvas; it also passes the application's pause and
// resume on to the app-state notifier.
//
// A full-screen ad covers the game as another activity would: the game's clock is held (time
// scale 0) while it is up and given back when it closes, unless the game set its own scale
// meanwhile. Ads run on real (unscaled) time. With the policy's unattended viewer a full-screen
// ad ends by itself, so a headless run never waits on one.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "platform/ads/ad_types.hpp"
#include "platform/ads/house_ad.hpp"

namespace platform::ads {

// A banner view's state as the overlay draws it; written by the view (any thread), read by the
// overlay every frame.
struct BannerState {
    AdSize size;
    AdPosition position = AdPosition::Bottom;
    std::atomic<bool> filled{false};
    std::atomic<bool> visible{true};
    std::atomic<bool> destroyed{false};
};

class AdOverlay : public engine::Behaviour {
  public:
    enum class Format { Interstitial, Rewarded, AppOpen };
    // Main-thread callbacks of one full-screen ad.
    struct Callbacks {
        std::function<void()> shown;
        std::function<void()> rewarded;  // the video ran to its end
        std::function<void()> closed;
    };

    // The overlay of the running runtime, created (and kept across scene loads) on first use.
    static AdOverlay* ensure();
    static AdOverlay* current();
    // The creatives shown, in turn.
    static void setHouseAds(std::vector<HouseAd> ads);

    // Puts a full-screen ad up; false (and nothing shown) while another one is up.
    bool showFullScreen(Format format, Callbacks callbacks);
    bool fullScreenShowing() const { return session_.active; }
    Format fullScreenFormat() const { return session_.format; }
    // The close or skip button, as the viewer presses it: an interstitial or app-open ad closes
    // once unlocked; a video before its end is closed early, after its end it closes.
    void pressClose();
    bool closeUnlocked() const;
    // Seconds of video left (rewarded), 0 otherwise.
    float videoSecondsLeft() const;

    // Banners drawn from now on, until their state says destroyed.
    void addBanner(std::shared_ptr<BannerState> banner);
    int bannersOnScreen() const;
    // Where a banner of this size sits on a screen of this size (window pixels, y down).
    static engine::ScreenRect bannerRect(const AdSize& size, AdPosition position,
                                         engine::Vector2 screen);

    void Awake() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;

  private:
    struct Session {
        bool active = false;
        Format format = Format::Interstitial;
        Callbacks callbacks;
        float elapsed = 0;  // real seconds on screen
        bool rewardPaid = false;
    };
    void buildPanel(const HouseAd& ad);
    void endSession();
    void syncBanners();
    void updateTexts();

    Session session_;
    float heldScale_ = 1;  // the game's time scale when the full-screen ad came up
    engine::GameObject* panel_ = nullptr;
    engine::Text* countdown_ = nullptr;
    engine::Button* close_ = nullptr;
    engine::Text* closeLabel_ = nullptr;
    struct DrawnBanner {
        std::weak_ptr<BannerState> state;
        engine::GameObject* object = nullptr;
    };
    std::vector<DrawnBanner> banners_;
    size_t nextAd_ = 0;
};

}  // namespace platform::ads
