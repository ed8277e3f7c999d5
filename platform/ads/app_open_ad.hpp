// The app-open ad of the stand-in network: loaded with a completion, shown once, full screen,
// when the application comes back to the foreground. Its events arrive on the worker thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ads/ad_event.hpp"
#include "platform/ads/ad_network.hpp"
#include "platform/ads/ad_types.hpp"

namespace platform::ads {

class AppOpenAd {
  public:
    // `completion` gets the loaded ad, or null and the error.
    using LoadCompletion = std::function<void(std::shared_ptr<AppOpenAd>, const AdError*)>;
    static void load(const std::string& adUnitId, ScreenOrientation orientation,
                     const AdRequest& request, LoadCompletion completion);

    // Puts the ad up (main thread); an ad shown before, or another full-screen ad up, fails to
    // present.
    void show();

    AdEvent<>& dismissed() { return dismissed_; }
    AdEvent<const AdError&>& failedToPresent() { return failedToPresent_; }
    AdEvent<>& presented() { return presented_; }
    AdEvent<>& impressionRecorded() { return impression_; }
    AdEvent<const AdValue&>& paid() { return paid_; }

  private:
    std::weak_ptr<AppOpenAd> self_;
    bool shown_ = false;
    AdEvent<> dismissed_, presented_, impression_;
    AdEvent<const AdError&> failedToPresent_;
    AdEvent<const AdValue&> paid_;
};

}  // namespace platform::ads
