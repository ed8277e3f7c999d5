/*
 * Draws full-screen ads and banners on one canvas and runs their timing from Update.
 * showFullScreen opens a session, builds its panel and stops the game's clock; Update then counts
 * real time, pays the reward and refreshes the texts, and endSession tears everything down,
 * whether the close button or the unattended viewer asked for it. Banners take a separate path:
 * addBanner only records the shared state, and syncBanners creates, places, hides or destroys the
 * matching object each frame. Both paths draw their creatives from the same list through one
 * running index.
 */
#include "platform/ads/ad_overlay.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "platform/ads/ad_network.hpp"
#include "platform/ads/app_state_notifier.hpp"

namespace platform::ads {

namespace {

engine::Ref<AdOverlay>& instanceRef() {
    static engine::Ref<AdOverlay> ref;
    return ref;
}

// The list starts with one default ad and setHouseAds never leaves it empty, so taking the running
// index modulo its size cannot divide by zero.
std::vector<HouseAd>& houseAds() {
    static std::vector<HouseAd> ads{HouseAd{}};
    return ads;
}

constexpr int kSortingOrder = 1000;  // above every page of the game

engine::RectTransform* element(engine::GameObject* o) {
    return o->addComponent<engine::RectTransform>();
}

engine::GameObject* child(const char* name, engine::GameObject* parent) {
    return engine::GameObject::create(name, &parent->transform());
}

engine::Text* label(engine::GameObject* parent, const char* name, const std::string& text, int size,
                    engine::Vector2 pos, engine::Vector2 box) {
    engine::GameObject* o = child(name, parent);
    auto* rt = element(o);
    rt->sizeDelta = box;
    rt->setAnchoredPosition(pos);
    auto* t = o->addComponent<engine::Text>();
    t->text = text;
    t->fontSize = size;
    t->bold = true;
    t->outlineColor = engine::Color{0, 0, 0, 0.6f};
    return t;
}

}  // namespace

AdOverlay* AdOverlay::current() {
    return instanceRef().get();
}

// Returns null when no runtime is running, so callers must test the result.
AdOverlay* AdOverlay::ensure() {
    if (AdOverlay* o = current()) return o;
    if (!engine::Runtime::currentOrNull()) return nullptr;
    engine::GameObject* root = engine::GameObject::create("AdOverlay");
    engine::dontDestroyOnLoad(root);
    root->addComponent<engine::Canvas>()->sortingOrder = kSortingOrder;
    auto* rt = root->addComponent<engine::RectTransform>();
    rt->stretch();
    auto* overlay = root->addComponent<AdOverlay>();
    instanceRef() = overlay;
    return overlay;
}

void AdOverlay::setHouseAds(std::vector<HouseAd> ads) {
    if (ads.empty()) ads.push_back(HouseAd{});
    houseAds() = std::move(ads);
}

void AdOverlay::Awake() {
    instanceRef() = this;
}

bool AdOverlay::showFullScreen(Format format, Callbacks callbacks) {
    if (session_.active) return false;
    session_ = Session{};
    session_.active = true;
    session_.format = format;
    session_.callbacks = std::move(callbacks);
    const auto& ads = houseAds();
    buildPanel(ads[nextAd_++ % ads.size()]);
    updateTexts();
    // Saved before the clock is stopped, so that endSession can give it back; a game that was
    // already at 0 gets 0 again.
    heldScale_ = engine::Time::timeScale();
    engine::Time::setTimeScale(0);
    if (session_.callbacks.shown) session_.callbacks.shown();
    return true;
}

void AdOverlay::buildPanel(const HouseAd& ad) {
    if (panel_) engine::destroy(panel_);
    panel_ = child("FullScreenAd", gameObject());
    element(panel_)->stretch();
    auto* bg = panel_->addComponent<engine::Image>();
    bg->sprite = "white";
    bg->color = ad.background;  // takes the pointer: nothing under the ad is pressed

    engine::GameObject* pic = child("Picture", panel_);
    auto* prt = element(pic);
    prt->sizeDelta = {640, 400};
    prt->setAnchoredPosition({0, 20});
    auto* raw = pic->addComponent<engine::RawImage>();
    raw->texture = ad.picture;
    raw->raycastTarget = false;

    label(panel_, "Title", ad.title, 44, {0, 280}, {1100, 70});
    label(panel_, "Line", ad.line, 28, {0, -230}, {1100, 50});
    // The tag keeps a margin from the top-left corner on any screen width.
    const char* tag = session_.format == Format::Rewarded ? "REWARDED VIDEO" : "AD";
    engine::Text* tagText = label(panel_, "Tag", tag, 18, {0, 0}, {220, 40});
    tagText->alignment = engine::TextAnchor::MiddleLeft;
    auto* trt = tagText->gameObject()->getComponent<engine::RectTransform>();
    // Anchor and pivot both sit in the top-left corner and y grows upwards, so {24, -24} means 24
    // units in from the left and 24 down from the top.
    trt->anchorMin = trt->anchorMax = {0, 1};
    trt->pivot = {0, 1};
    trt->setAnchoredPosition({24, -24});
    countdown_ = label(panel_, "Countdown", "", 26, {0, -290}, {800, 50});

    engine::GameObject* closeObj = child("Close", panel_);
    auto* crt = element(closeObj);
    crt->anchorMin = crt->anchorMax = {1, 1};
    crt->pivot = {1, 1};
    crt->sizeDelta = {150, 64};
    crt->setAnchoredPosition({-24, -24});
    closeObj->addComponent<engine::Image>()->sprite = "button_grey";
    close_ = closeObj->addComponent<engine::Button>();
    close_->onClick.subscribe([this] { pressClose(); });
    closeLabel_ = label(closeObj, "Label", "", 24, {0, 0}, {150, 64});
}

bool AdOverlay::closeUnlocked() const {
    if (!session_.active) return false;
    if (session_.format == Format::Rewarded) return true;  // skipping is always possible
    const AdsPolicy p = AdNetwork::instance().policy();
    // With closeLockMs at 1500, an ad that has been up for 1.4 s is still locked and one up for
    // 1.6 s can be closed.
    return session_.elapsed * 1000.0f >= static_cast<float>(p.closeLockMs);
}

float AdOverlay::videoSecondsLeft() const {
    if (!session_.active || session_.format != Format::Rewarded) return 0;
    const AdsPolicy p = AdNetwork::instance().policy();
    return std::max(0.0f, static_cast<float>(p.videoSeconds) - session_.elapsed);
}

void AdOverlay::updateTexts() {
    if (!session_.active) return;
    if (session_.format == Format::Rewarded) {
        const float left = videoSecondsLeft();
        // The seconds are rounded up, so 4.2 s left reads as 5 and the text does not show 0 while
        // time remains.
        if (countdown_)
            countdown_->text =
                session_.rewardPaid
                    ? "Reward earned"
                    : "Reward in " + std::to_string(static_cast<int>(std::ceil(left))) + " s";
        if (closeLabel_) closeLabel_->text = session_.rewardPaid ? "CLOSE" : "SKIP";
    } else {
        const bool open = closeUnlocked();
        if (closeLabel_) closeLabel_->text = open ? "CLOSE" : "...";
        if (close_) close_->interactable = open;
        if (countdown_) countdown_->text.clear();
    }
}

// Tests the lock itself instead of relying on the button being disabled, because it can also be
// called directly.
void AdOverlay::pressClose() {
    if (!session_.active || !closeUnlocked()) return;
    endSession();
}

void AdOverlay::endSession() {
    // The callbacks are moved out and the session is cleared before closed runs, so closed may put
    // up the next ad at once. Clearing afterwards would wipe out that new session and its panel
    // pointers.
    Callbacks cb = std::move(session_.callbacks);
    session_ = Session{};
    if (engine::Time::timeScale() == 0.0f) engine::Time::setTimeScale(heldScale_);
    if (panel_) engine::destroy(panel_);
    panel_ = nullptr;
    countdown_ = nullptr;
    close_ = nullptr;
    closeLabel_ = nullptr;
    if (cb.closed) cb.closed();
}

void AdOverlay::Update() {
    syncBanners();
    if (!session_.active) return;
    // Must be unscaled: the time scale is 0 while the ad is up, so scaled time would stand still
    // and neither the lock nor the video would ever end.
    session_.elapsed += engine::Time::unscaledDeltaTime();
    const AdsPolicy p = AdNetwork::instance().policy();
    if (session_.format == Format::Rewarded && !session_.rewardPaid &&
        session_.elapsed >= static_cast<float>(p.videoSeconds)) {
        // Set before the callback and tested above, so the reward is paid once per session.
        session_.rewardPaid = true;
        if (session_.callbacks.rewarded) session_.callbacks.rewarded();
    }
    updateTexts();
    if (!p.autoClose) return;
    // The unattended viewer.
    if (session_.format == Format::Rewarded) {
        // A watched video closes in the frame that pays its reward. With watchVideos off,
        // skipAfterMs 2000 and a 5 s video, it closes after 2 s without a reward.
        if (session_.rewardPaid ||
            (!p.watchVideos && session_.elapsed * 1000.0f >= static_cast<float>(p.skipAfterMs)))
            endSession();
    } else if (closeUnlocked()) {
        endSession();
    }
}

engine::ScreenRect AdOverlay::bannerRect(const AdSize& size, AdPosition position,
                                         engine::Vector2 screen) {
    // Sizes are meant for a 1280x720 screen and scale with the tighter side. A 320x50 banner on
    // 1920x1080 gets factor 1.5 and becomes 480x75; at Bottom it sits at x 720, y 1005.
    const float factor = std::min(screen.x / 1280.0f, screen.y / 720.0f);
    float w = static_cast<float>(size.width) * factor;
    float h = static_cast<float>(size.height) * factor;
    if (size.adaptive) {
        w = screen.x;
        // Seven percent of the width, held between 50 and 90 pixels: a width of 600 gives 50, 1000
        // gives 70 and 1920 gives 90.
        h = std::clamp(std::round(screen.x * 0.07f), 50.0f, 90.0f);
    }
    float x = (screen.x - w) / 2, y = 0;
    switch (position) {
        case AdPosition::Top:
            break;
        case AdPosition::Bottom:
            y = screen.y - h;
            break;
        case AdPosition::TopLeft:
            x = 0;
            break;
        case AdPosition::TopRight:
            x = screen.x - w;
            break;
        case AdPosition::BottomLeft:
            x = 0;
            y = screen.y - h;
            break;
        case AdPosition::BottomRight:
            x = screen.x - w;
            y = screen.y - h;
            break;
        case AdPosition::Center:
            y = (screen.y - h) / 2;
            break;
    }
    return {x, y, w, h};
}

void AdOverlay::addBanner(std::shared_ptr<BannerState> banner) {
    // The entry holds the state weakly, so a banner also goes away at the next sync once the last
    // owner lets go of its state.
    banners_.push_back({banner, nullptr});
}

// Counts what the last syncBanners left active, so a change to a banner's state shows here only
// after the next Update.
int AdOverlay::bannersOnScreen() const {
    int n = 0;
    for (const auto& b : banners_)
        if (b.object && b.object->activeSelf()) ++n;
    return n;
}

void AdOverlay::syncBanners() {
    const engine::Vector2 screen = engine::UiSystem::screenSize();
    // The lower bound keeps the divisions below finite if the scale factor is 0.
    const float factor = std::max(0.0001f, engine::UiSystem::scaleFactor());
    for (auto& b : banners_) {
        std::shared_ptr<BannerState> s = b.state.lock();
        if (!s || s->destroyed) {
            if (b.object) engine::destroy(b.object);
            b.object = nullptr;
            continue;
        }
        // An unfilled banner gets no object and uses up no creative. Once the object exists, it
        // keeps the creative it was built with.
        if (!s->filled) continue;
        if (!b.object) {
            const auto& ads = houseAds();
            const HouseAd& ad = ads[nextAd_++ % ads.size()];
            b.object = child("Banner", gameObject());
            auto* rt = element(b.object);
            rt->anchorMin = rt->anchorMax = rt->pivot = {0, 1};
            auto* img = b.object->addComponent<engine::Image>();
            img->sprite = "panel_dark";
            img->color = ad.background;
            engine::GameObject* pic = child("Picture", b.object);
            auto* prt = element(pic);
            prt->anchorMin = {0, 0};
            prt->anchorMax = {0.35f, 1};
            prt->sizeDelta = {0, 0};
            auto* raw = pic->addComponent<engine::RawImage>();
            raw->texture = ad.picture;
            raw->raycastTarget = false;
            engine::GameObject* text = child("Title", b.object);
            auto* trt = element(text);
            trt->anchorMin = {0.35f, 0};
            trt->anchorMax = {1, 1};
            trt->sizeDelta = {0, 0};
            auto* t = text->addComponent<engine::Text>();
            t->text = ad.title;
            t->fontSize = 16;
            t->bold = true;
        }
        // Placed in window pixels, then back into the canvas's reference units.
        const engine::ScreenRect r = bannerRect(s->size, s->position, screen);
        auto* rt = b.object->getComponent<engine::RectTransform>();
        rt->sizeDelta = {r.w / factor, r.h / factor};
        // Window y runs down while canvas y runs up, hence the minus sign: y 1005 at a scale
        // factor of 1.5 becomes -670.
        rt->setAnchoredPosition({r.x / factor, -r.y / factor});
        b.object->setActive(s->visible);
    }
    // A state marked destroyed but still owned keeps its entry, without an object, until the owner
    // releases it.
    std::erase_if(banners_, [](const DrawnBanner& b) { return b.state.expired() && !b.object; });
}

void AdOverlay::OnApplicationPause(bool paused) {
    AppStateNotifier::report(paused);
}

}  // namespace platform::ads
