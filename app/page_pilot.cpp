#include "app/page_pilot.hpp"

#include <spdlog/spdlog.h>

#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "platform/ads/ad_overlay.hpp"
#include "screens/ui_manager.hpp"

namespace {

// The page on show: the first active page root (-1 when none is).
int shownPage(const UIManager& ui) {
    for (size_t i = 0; i < ui.Screens.size(); ++i)
        if (ui.Screens[i] && ui.Screens[i]->activeSelf()) return static_cast<int>(i);
    return -1;
}

engine::GameObject* partOf(const UIManager& ui, int page, const std::string& path) {
    if (page < 0 || page >= static_cast<int>(ui.Screens.size()) || !ui.Screens[page])
        return nullptr;
    engine::Transform* t = ui.Screens[static_cast<size_t>(page)]->transform().find(path);
    return t ? t->gameObject() : nullptr;
}

bool showing(const UIManager& ui, int page, const std::string& path) {
    engine::GameObject* o = partOf(ui, page, path);
    return o && o->activeInHierarchy();
}

}  // namespace

bool PagePilot::tap(UIManager& ui, int page, const std::string& path) {
    engine::GameObject* o = partOf(ui, page, path);
    auto* button = o ? o->getComponent<engine::Button>() : nullptr;
    if (!button) {
        spdlog::warn("page pilot: page {} has no button '{}'", page, path);
        return false;
    }
    if (!button->interactable || !o->activeInHierarchy()) return false;
    taps_.push_back(ui.Screens[static_cast<size_t>(page)]->name + "/" + path);
    frames_ = 0;
    // As a finger would: press and release at the middle of the button, when it is the top
    // element there; otherwise the button's own click.
    if (auto* rect = o->getComponent<engine::RectTransform>()) {
        const engine::ScreenRect r = engine::UiSystem::screenRect(*rect);
        const engine::Vector2 centre{r.x + r.w / 2, r.y + r.h / 2};
        if (r.w > 0 && r.h > 0 && engine::UiSystem::hit(centre) == button) {
            ++fingerTaps_;
            engine::UiSystem::pointerDown(centre);
            engine::UiSystem::pointerUp(centre);
            return true;
        }
    }
    spdlog::warn("page pilot: '{}' is not under the finger at its own rect; clicking it",
                 taps_.back());
    return button->click();
}

bool PagePilot::step(UIManager& ui) {
    // Nothing under a full-screen ad can be tapped; the page is read again once it closed.
    if (platform::ads::AdOverlay* ad = platform::ads::AdOverlay::current();
        ad && ad->fullScreenShowing()) {
        frames_ = 0;
        return false;
    }
    const int page = shownPage(ui);
    if (page != page_) {
        page_ = page;
        frames_ = 0;
    }
    ++frames_;
    const int wait = page == UIManager::kRank ? rankReadFrames : readFrames;
    if (frames_ < wait) return false;

    switch (page) {
        case UIManager::kGiftBox: {
            // Keys first: the first unopened chest in page order; then leave.
            if (showing(ui, page, "Panel/Keys")) {
                for (engine::GameObject* chest : ui.chests) {
                    engine::Transform* opened = chest->transform().childCount() > 1
                                                    ? chest->transform().getChild(1)
                                                    : nullptr;
                    if (opened && !opened->gameObject()->activeSelf())
                        return tap(ui, page, "Panel/Chests/" + chest->name);
                }
            }
            if (watchVideos && !keysVideoTaken_ && showing(ui, page, "Panel/WatchVideo")) {
                keysVideoTaken_ = true;
                return tap(ui, page, "Panel/WatchVideo");
            }
            if (showing(ui, page, "Panel/NoThanks")) return tap(ui, page, "Panel/NoThanks");
            return false;
        }
        case UIManager::kLevelComplete:
            // The doubled payout when videos are taken (a video that is not ready leaves the
            // plain one), else the plain payout; the page moves on by itself afterwards.
            if (watchVideos && !doubleTaken_ && !ui.islcclick) {
                doubleTaken_ = true;
                return tap(ui, page, "Panel/Double");
            }
            if (!ui.islcclick) return tap(ui, page, "Panel/Collect");
            return false;
        case UIManager::kLevelFailed:
            // The second chance when videos are taken; otherwise the countdown runs out.
            if (watchVideos && !secondChanceTaken_ && ui.SecondChanceOpen()) {
                secondChanceTaken_ = true;
                return tap(ui, page, "Panel/Continue");
            }
            return false;
        case UIManager::kRank:
            return tap(ui, page, "Panel/Close");
        case UIManager::kRankUp:
            return tap(ui, page, "Panel/Continue");
        case UIManager::kVehicleUnlock:
            if (showing(ui, page, "Panel/Claim")) return tap(ui, page, "Panel/Claim");
            // Continue pops in a second after the claim; tap it once it is full size.
            if (engine::GameObject* c = partOf(ui, page, "Panel/Continue");
                c && c->activeInHierarchy() && c->transform().localScale.x >= 0.99f)
                return tap(ui, page, "Panel/Continue");
            return false;
        case UIManager::kSpecialOffer:
            return tap(ui, page, "Panel/Close");
        default:
            // The failed page's countdown runs out by itself; other pages need nothing.
            return false;
    }
}
