#include "platform/ads/rewarded_ad.hpp"

#include "platform/ads/ad_overlay.hpp"

namespace platform::ads {

struct RewardedAd::State {
    std::string unit;
    std::atomic<bool> isLoaded{false};
    AdEvent<> loaded, opened, closed;
    AdEvent<const AdError&> failedToLoad, failedToShow;
    AdEvent<const Reward&> earnedReward;
};

RewardedAd::RewardedAd(std::string adUnitId) : state_(std::make_shared<State>()) {
    state_->unit = std::move(adUnitId);
}
RewardedAd::~RewardedAd() = default;

void RewardedAd::load(const AdRequest&) {
    AdNetwork& net = AdNetwork::instance();
    net.attachToRuntime();
    std::shared_ptr<State> s = state_;
    net.answerLoad(
        AdKind::Rewarded,
        [s] {
            s->isLoaded = true;
            s->loaded();
        },
        [s](const AdError& e) { s->failedToLoad(e); });
}

bool RewardedAd::isLoaded() const {
    return state_->isLoaded;
}

const std::string& RewardedAd::adUnitId() const {
    return state_->unit;
}

void RewardedAd::show() {
    std::shared_ptr<State> s = state_;
    AdNetwork& net = AdNetwork::instance();
    AdOverlay* overlay = AdOverlay::ensure();
    if (!s->isLoaded || !overlay) {
        net.post(0, [s] { s->failedToShow(AdError{3, "The video is not ready"}); });
        return;
    }
    const bool twice = net.policy().rewarded.answerTwice;
    AdOverlay::Callbacks cb;
    cb.shown = [s] { AdNetwork::instance().post(0, [s] { s->opened(); }); };
    cb.rewarded = [s, twice] {
        for (int i = 0; i < (twice ? 2 : 1); ++i)
            AdNetwork::instance().post(0, [s] { s->earnedReward(Reward{}); });
    };
    cb.closed = [s] { AdNetwork::instance().post(0, [s] { s->closed(); }); };
    if (!overlay->showFullScreen(AdOverlay::Format::Rewarded, std::move(cb))) {
        net.post(0, [s] { s->failedToShow(AdError{4, "Another ad is on the screen"}); });
        return;
    }
    s->isLoaded = false;
}

AdEvent<>& RewardedAd::loaded() {
    return state_->loaded;
}
AdEvent<const AdError&>& RewardedAd::failedToLoad() {
    return state_->failedToLoad;
}
AdEvent<>& RewardedAd::opened() {
    return state_->opened;
}
AdEvent<const AdError&>& RewardedAd::failedToShow() {
    return state_->failedToShow;
}
AdEvent<const Reward&>& RewardedAd::earnedReward() {
    return state_->earnedReward;
}
AdEvent<>& RewardedAd::closed() {
    return state_->closed;
}

}  // namespace platform::ads
