/*
 * Carries the load and show cycle common to the full-screen formats. A filled load sets the loaded
 * flag, showAs() spends it when the overlay takes the ad, and each outcome is posted to the
 * network as an event. Answers and callbacks hold the shared state, never the ad object.
 */
#include "platform/ads/full_screen_ad.hpp"

namespace platform::ads {

// Shared with the answers and events in flight, so an ad dropped meanwhile is never touched.
struct FullScreenAd::State {
    std::string unit;
    // Atomic because the network's answer sets it while the game reads and clears it from its own
    // thread.
    std::atomic<bool> isLoaded{false};
    AdEvent<> loaded, opened, closed;
    AdEvent<const AdError&> failedToLoad, failedToShow;
};

FullScreenAd::FullScreenAd(AdKind kind, std::string adUnitId)
    : kind_(kind), state_(std::make_shared<State>()) {
    state_->unit = std::move(adUnitId);
}
FullScreenAd::~FullScreenAd() = default;

void FullScreenAd::load(const AdRequest&) {
    AdNetwork& net = AdNetwork::instance();
    net.attachToRuntime();
    std::shared_ptr<State> s = state_;
    net.answerLoad(
        kind_,
        [s] {
            // Raised before the event, so a `loaded` handler already finds isLoaded() true.
            s->isLoaded = true;
            s->loaded();
        },
        [s](const AdError& e) { s->failedToLoad(e); });
}

bool FullScreenAd::isLoaded() const {
    return state_->isLoaded;
}

const std::string& FullScreenAd::adUnitId() const {
    return state_->unit;
}

void FullScreenAd::showAs(AdOverlay::Format format, AdOverlay::Callbacks callbacks,
                          const char* notReady) {
    std::shared_ptr<State> s = state_;
    AdNetwork& net = AdNetwork::instance();
    AdOverlay* overlay = AdOverlay::ensure();
    if (!s->isLoaded || !overlay) {
        // Copied, so the posted event does not depend on the caller's pointer.
        std::string message = notReady;
        net.post(0, [s, message] { s->failedToShow(AdError{3, message}); });
        return;
    }
    // Overwrites any `shown` or `closed` the caller passed; only `rewarded` comes through from the
    // format.
    callbacks.shown = [s] { AdNetwork::instance().post(0, [s] { s->opened(); }); };
    callbacks.closed = [s] { AdNetwork::instance().post(0, [s] { s->closed(); }); };
    if (!overlay->showFullScreen(format, std::move(callbacks))) {
        net.post(0, [s] { s->failedToShow(AdError{4, "Another ad is on the screen"}); });
        return;
    }
    // Cleared only after the overlay accepted the ad. When another ad is up, the load is kept and
    // a later show can use it without loading again.
    s->isLoaded = false;  // one load, one show
}

AdEvent<>& FullScreenAd::loaded() {
    return state_->loaded;
}
AdEvent<const AdError&>& FullScreenAd::failedToLoad() {
    return state_->failedToLoad;
}
AdEvent<>& FullScreenAd::opened() {
    return state_->opened;
}
AdEvent<const AdError&>& FullScreenAd::failedToShow() {
    return state_->failedToShow;
}
AdEvent<>& FullScreenAd::closed() {
    return state_->closed;
}

}  // namespace platform::ads
