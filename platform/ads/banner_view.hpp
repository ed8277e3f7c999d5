// A banner of the stand-in network, anchored at a screen position with a size. Loading fills
// it (it shows by itself once filled, unless hidden); destroy() takes it off the screen for good.
#pragma once

#include <memory>
#include <string>

#include "platform/ads/ad_event.hpp"
#include "platform/ads/ad_network.hpp"
#include "platform/ads/ad_types.hpp"

namespace platform::ads {

struct BannerState;

class BannerView {
  public:
    BannerView(std::string adUnitId, AdSize size, AdPosition position);
    ~BannerView();  // destroys the banner
    BannerView(const BannerView&) = delete;
    BannerView& operator=(const BannerView&) = delete;

    void load(const AdRequest& request);
    void show();
    void hide();
    void destroy();

    bool isFilled() const;
    bool isVisible() const;
    bool isDestroyed() const;
    AdSize size() const;
    AdPosition position() const;

    AdEvent<>& loaded();
    AdEvent<const AdError&>& failedToLoad();

  private:
    std::shared_ptr<BannerState> state_;
    std::shared_ptr<AdEvent<>> loaded_;
    std::shared_ptr<AdEvent<const AdError&>> failed_;
};

}  // namespace platform::ads
