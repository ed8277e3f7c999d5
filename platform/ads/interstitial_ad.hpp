// A full-screen ad of the stand-in network: created once for an ad unit, loaded and shown
// again and again. Its events arrive on the network's worker thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/ads/ad_event.hpp"
#include "platform/ads/ad_network.hpp"

namespace platform::ads {

class InterstitialAd {
  public:
    explicit InterstitialAd(std::string adUnitId);
    ~InterstitialAd();
    InterstitialAd(const InterstitialAd&) = delete;
    InterstitialAd& operator=(const InterstitialAd&) = delete;

    void load(const AdRequest& request);
    bool isLoaded() const;
    // Puts the loaded ad on the screen (main thread). Not loaded, or another full-screen ad
    // up: failedToShow.
    void show();
    const std::string& adUnitId() const;

    AdEvent<>& loaded();
    AdEvent<const AdError&>& failedToLoad();
    AdEvent<>& opened();
    AdEvent<const AdError&>& failedToShow();
    AdEvent<>& closed();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace platform::ads
