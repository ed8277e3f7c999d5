// What the stand-in network's full-screen formats share: created once for an ad unit, loaded
// and shown again and again, one show per load. Events arrive on the network's worker thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/ads/ad_event.hpp"
#include "platform/ads/ad_network.hpp"
#include "platform/ads/ad_overlay.hpp"

namespace platform::ads {

class FullScreenAd {
  public:
    FullScreenAd(const FullScreenAd&) = delete;
    FullScreenAd& operator=(const FullScreenAd&) = delete;

    void load(const AdRequest& request);
    bool isLoaded() const;
    const std::string& adUnitId() const;

    AdEvent<>& loaded();
    AdEvent<const AdError&>& failedToLoad();
    AdEvent<>& opened();
    AdEvent<const AdError&>& failedToShow();
    AdEvent<>& closed();

    struct State;

  protected:
    FullScreenAd(AdKind kind, std::string adUnitId);
    ~FullScreenAd();

    // Puts the loaded ad on the screen (main thread) in the given format, with `callbacks.rewarded`
    // as the format's own answer. Not loaded (failedToShow says `notReady`), or another
    // full-screen ad up: failedToShow.
    void showAs(AdOverlay::Format format, AdOverlay::Callbacks callbacks, const char* notReady);

  private:
    AdKind kind_;
    std::shared_ptr<State> state_;
};

}  // namespace platform::ads
