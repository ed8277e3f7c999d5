/*
 * Ties the shared full-screen cycle to the interstitial kind and format, with no reward callback.
 */
#include "platform/ads/interstitial_ad.hpp"

namespace platform::ads {

InterstitialAd::InterstitialAd(std::string adUnitId)
    : FullScreenAd(AdKind::Interstitial, std::move(adUnitId)) {}

void InterstitialAd::show() {
    showAs(AdOverlay::Format::Interstitial, {}, "The ad is not ready");
}

}  // namespace platform::ads
