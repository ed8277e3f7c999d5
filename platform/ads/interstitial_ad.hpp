// A full-screen ad of the stand-in network: created once for an ad unit, loaded and shown
// again and again. Its events arrive on the network's worker thread.
#pragma once

#include <string>

#include "platform/ads/full_screen_ad.hpp"

namespace platform::ads {

class InterstitialAd : public FullScreenAd {
  public:
    explicit InterstitialAd(std::string adUnitId);

    // Puts the loaded ad on the screen (main thread). Not loaded, or another full-screen ad
    // up: failedToShow.
    void show();
};

}  // namespace platform::ads
