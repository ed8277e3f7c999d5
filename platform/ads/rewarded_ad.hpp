// A rewarded video of the stand-in network: the viewer earns the reward by watching it to its
// end; closing it before is "closed early" (a close without a reward). Events arrive on the
// network's worker thread; with the policy's answer_twice the reward is reported twice.
#pragma once

#include <memory>
#include <string>

#include "platform/ads/ad_event.hpp"
#include "platform/ads/ad_network.hpp"
#include "platform/ads/ad_types.hpp"

namespace platform::ads {

class RewardedAd {
  public:
    explicit RewardedAd(std::string adUnitId);
    ~RewardedAd();
    RewardedAd(const RewardedAd&) = delete;
    RewardedAd& operator=(const RewardedAd&) = delete;

    void load(const AdRequest& request);
    bool isLoaded() const;
    void show();
    const std::string& adUnitId() const;

    AdEvent<>& loaded();
    AdEvent<const AdError&>& failedToLoad();
    AdEvent<>& opened();
    AdEvent<const AdError&>& failedToShow();
    AdEvent<const Reward&>& earnedReward();
    AdEvent<>& closed();

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace platform::ads
