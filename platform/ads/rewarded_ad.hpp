// A rewarded video of the stand-in network: the viewer earns the reward by watching it to its
// end; closing it before is "closed early" (a close without a reward). Events arrive on the
// network's worker thread; with the policy's answer_twice the reward is reported twice.
#pragma once

#include <memory>
#include <string>

#include "platform/ads/ad_types.hpp"
#include "platform/ads/full_screen_ad.hpp"

namespace platform::ads {

class RewardedAd : public FullScreenAd {
  public:
    explicit RewardedAd(std::string adUnitId);

    void show();

    AdEvent<const Reward&>& earnedReward();

  private:
    // Shared with the rewards in flight, like the rest of the ad's state.
    std::shared_ptr<AdEvent<const Reward&>> earnedReward_;
};

}  // namespace platform::ads
