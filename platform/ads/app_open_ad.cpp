/*
 * Loads an app-open ad through the network and puts it on the overlay once, turning the overlay's
 * callbacks into the ad's events. Each event is posted to the network instead of being raised
 * inside show() or the overlay's call. The posted work holds a shared pointer to the ad, so the ad
 * outlives its last event even if the caller lets go of it.
 */
#include "platform/ads/app_open_ad.hpp"

#include "platform/ads/ad_overlay.hpp"

namespace platform::ads {

void AppOpenAd::load(const std::string&, ScreenOrientation, const AdRequest&,
                     LoadCompletion completion) {
    AdNetwork& net = AdNetwork::instance();
    net.attachToRuntime();
    net.answerLoad(
        AdKind::AppOpen,
        [completion] {
            auto ad = std::make_shared<AppOpenAd>();
            // Weak on purpose: a strong pointer to itself would keep the ad alive forever. show()
            // locks it to get an owner for its callbacks, and does nothing on an ad that load()
            // did not make.
            ad->self_ = ad;
            if (completion) completion(ad, nullptr);
        },
        [completion](const AdError& e) {
            if (completion) completion(nullptr, &e);
        });
}

void AppOpenAd::show() {
    std::shared_ptr<AppOpenAd> self = self_.lock();
    AdNetwork& net = AdNetwork::instance();
    AdOverlay* overlay = AdOverlay::ensure();
    if (!self) return;
    if (shown_ || !overlay) {
        net.post(0, [self] { self->failedToPresent_(AdError{3, "The ad was shown before"}); });
        return;
    }
    AdOverlay::Callbacks cb;
    cb.shown = [self] {
        AdNetwork::instance().post(0, [self] {
            self->presented_();
            self->impression_();
            // 1200 micros are 0.0012 USD.
            self->paid_(AdValue{"USD", 1200});
        });
    };
    cb.closed = [self] { AdNetwork::instance().post(0, [self] { self->dismissed_(); }); };
    if (!overlay->showFullScreen(AdOverlay::Format::AppOpen, std::move(cb))) {
        net.post(0, [self] { self->failedToPresent_(AdError{4, "Another ad is on the screen"}); });
        return;
    }
    // Set only once the overlay has taken the ad, so one refused because another was up can be
    // shown later.
    shown_ = true;
}

}  // namespace platform::ads
