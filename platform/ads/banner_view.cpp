/*
 * Keeps a banner's size, place and flags in a state object shared with the overlay. The view only
 * changes flags there; it never draws or removes anything itself. Loads in flight hold the state
 * and the events, not the view, so a view may be deleted before its answer comes.
 */
#include "platform/ads/banner_view.hpp"

#include "platform/ads/ad_overlay.hpp"

namespace platform::ads {

BannerView::BannerView(std::string, AdSize size, AdPosition position)
    : state_(std::make_shared<BannerState>()),
      loaded_(std::make_shared<AdEvent<>>()),
      failed_(std::make_shared<AdEvent<const AdError&>>()) {
    state_->size = size;
    state_->position = position;
    if (AdOverlay* o = AdOverlay::ensure()) o->addBanner(state_);
}

BannerView::~BannerView() {
    destroy();
}

void BannerView::load(const AdRequest&) {
    // A destroyed banner stays so: nothing here clears the flag, and later loads are ignored
    // without an event.
    if (state_->destroyed) return;
    AdNetwork& net = AdNetwork::instance();
    net.attachToRuntime();
    auto s = state_;
    auto ok = loaded_;
    auto bad = failed_;
    net.answerLoad(
        AdKind::Banner,
        [s, ok] {
            // The banner may have been destroyed between the load and its answer; the fill is then
            // dropped and `loaded` stays silent.
            if (s->destroyed) return;
            // Set before the event, so a handler asking isFilled() gets true. A later failed load
            // does not clear it.
            s->filled = true;
            (*ok)();
        },
        [bad](const AdError& e) { (*bad)(e); });
}

void BannerView::show() {
    state_->visible = true;
}
void BannerView::hide() {
    state_->visible = false;
}
void BannerView::destroy() {
    state_->destroyed = true;
}
bool BannerView::isFilled() const {
    return state_->filled;
}
bool BannerView::isVisible() const {
    // Tells whether the banner is wanted on screen, not whether it has a creative; isFilled()
    // answers that.
    return state_->visible && !state_->destroyed;
}
bool BannerView::isDestroyed() const {
    return state_->destroyed;
}
AdSize BannerView::size() const {
    return state_->size;
}
AdPosition BannerView::position() const {
    return state_->position;
}
AdEvent<>& BannerView::loaded() {
    return *loaded_;
}
AdEvent<const AdError&>& BannerView::failedToLoad() {
    return *failed_;
}

}  // namespace platform::ads
