/*
 * Passes the overlay's pause and resume reports on to subscribers. watch() makes sure the overlay
 * exists and the network is attached to the runtime; report() then posts each change to the
 * network, which raises the shared event.
 */
#include "platform/ads/app_state_notifier.hpp"

#include "platform/ads/ad_network.hpp"
#include "platform/ads/ad_overlay.hpp"

namespace platform::ads {

const char* appStateName(AppState s) {
    return s == AppState::Foreground ? "Foreground" : "Background";
}

AdEvent<AppState>& AppStateNotifier::stateChanged() {
    // One event for the whole process, made on first use, so subscribing may come before watch().
    static AdEvent<AppState> event;
    return event;
}

void AppStateNotifier::watch() {
    AdOverlay::ensure();
    AdNetwork::instance().attachToRuntime();
}

void AppStateNotifier::report(bool paused) {
    const AppState s = paused ? AppState::Background : AppState::Foreground;
    AdNetwork::instance().post(0, [s] { stateChanged()(s); });
}

}  // namespace platform::ads
