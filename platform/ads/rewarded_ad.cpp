/*
 * Adds a reward event to the shared full-screen cycle; the overlay's reward callback posts it to
 * the network.
 */
#include "platform/ads/rewarded_ad.hpp"

namespace platform::ads {

RewardedAd::RewardedAd(std::string adUnitId)
    : FullScreenAd(AdKind::Rewarded, std::move(adUnitId)),
      earnedReward_(std::make_shared<AdEvent<const Reward&>>()) {}

void RewardedAd::show() {
    // Read when the video is shown, so a policy changed while it runs does not alter its reward.
    const bool twice = AdNetwork::instance().policy().rewarded.answerTwice;
    AdOverlay::Callbacks cb;
    // Holds the event itself instead of the ad, which may be gone when the reward is delivered.
    cb.rewarded = [earned = earnedReward_, twice] {
        for (int i = 0; i < (twice ? 2 : 1); ++i)
            AdNetwork::instance().post(0, [earned] { (*earned)(Reward{}); });
    };
    showAs(AdOverlay::Format::Rewarded, std::move(cb), "The video is not ready");
}

AdEvent<const Reward&>& RewardedAd::earnedReward() {
    return *earnedReward_;
}

}  // namespace platform::ads
