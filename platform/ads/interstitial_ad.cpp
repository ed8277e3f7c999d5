#include "platform/ads/interstitial_ad.hpp"

#include "platform/ads/ad_overlay.hpp"

namespace platform::ads {

// Shared with the answers and events in flight, so an ad dropped meanwhile is never touched.
struct InterstitialAd::State {
    std::string unit;
    std::atomic<bool> isLoaded{false};
    AdEvent<> loaded, opened, closed;
    AdEvent<const AdError&> failedToLoad, failedToShow;
};

InterstitialAd::InterstitialAd(std::string adUnitId) : state_(std::make_shared<State>()) {
    state_->unit = std::move(adUnitId);
}
InterstitialAd::~InterstitialAd() = default;

void InterstitialAd::load(const AdRequest&) {
    AdNetwork& net = AdNetwork::instance();
    net.attachToRuntime();
    std::shared_ptr<State> s = state_;
    net.answerLoad(
        AdKind::Interstitial,
        [s] {
            s->isLoaded = true;
            s->loaded();
        },
        [s](const AdError& e) { s->failedToLoad(e); });
}

bool InterstitialAd::isLoaded() const {
    return state_->isLoaded;
}

const std::string& InterstitialAd::adUnitId() const {
    return state_->unit;
}

void InterstitialAd::show() {
    std::shared_ptr<State> s = state_;
    AdNetwork& net = AdNetwork::instance();
    AdOverlay* overlay = AdOverlay::ensure();
    if (!s->isLoaded || !overlay) {
        net.post(0, [s] { s->failedToShow(AdError{3, "The ad is not ready"}); });
        return;
    }
    AdOverlay::Callbacks cb;
    cb.shown = [s] { AdNetwork::instance().post(0, [s] { s->opened(); }); };
    cb.closed = [s] { AdNetwork::instance().post(0, [s] { s->closed(); }); };
    if (!overlay->showFullScreen(AdOverlay::Format::Interstitial, std::move(cb))) {
        net.post(0, [s] { s->failedToShow(AdError{4, "Another ad is on the screen"}); });
        return;
    }
    s->isLoaded = false;  // one load, one show
}

AdEvent<>& InterstitialAd::loaded() {
    return state_->loaded;
}
AdEvent<const AdError&>& InterstitialAd::failedToLoad() {
    return state_->failedToLoad;
}
AdEvent<>& InterstitialAd::opened() {
    return state_->opened;
}
AdEvent<const AdError&>& InterstitialAd::failedToShow() {
    return state_->failedToShow;
}
AdEvent<>& InterstitialAd::closed() {
    return state_->closed;
}

}  // namespace platform::ads
