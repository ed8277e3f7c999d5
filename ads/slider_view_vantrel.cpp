/*
 * Lays out one page for each cached game that is not installed, side by side in Content, and
 * glides that strip to the page on show. Start builds the pages once; Update then passes the
 * pointer to Page, which turns a finished drag into Back or Forward and lets Glide and DrawDots
 * follow. ShowingItem is the shared state: drags, arrows and the icon button change only this
 * index, and the strip and dots catch up with it.
 */
#include "ads/slider_view_vantrel.hpp"

#include <spdlog/spdlog.h>

#include <cmath>

#include "ads/slider_menu_ad_handler.hpp"
#include "ads/slider_view_item_vantrel.hpp"
#include "engine/app.hpp"
#include "engine/picture_store.hpp"
#include "framework/game_data_handler.hpp"

SliderView_Vantrel* SliderView_Vantrel::Instance = nullptr;

void SliderView_Vantrel::Awake() {
    Instance = this;
}

void SliderView_Vantrel::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void SliderView_Vantrel::Start() {
    BuildItems();
}

void SliderView_Vantrel::BuildItems() {
    if (built_) return;
    // Set before the checks below, so a call that finds no cache to show also counts as the one
    // build.
    built_ = true;
    const auto cached = SliderMenuAdHandler::ShownCache();
    if (!Content || !ItemPrefab || !cached) {
        childCount = 0;
        return;
    }
    for (size_t i = 0; i < cached->size(); ++i) {
        if (SliderMenuAdHandler::Installed((*cached)[i])) continue;
        engine::GameObject* item = engine::instantiate(*ItemPrefab, &Content->transform());
        item->name = "Item" + std::to_string(i);
        item->setActive(true);
        auto* page = item->getComponent<SliderView_Item_vantrel>();
        if (!page) page = item->addComponent<SliderView_Item_vantrel>();
        page->MainView = ScrollView ? &ScrollView->transform() : nullptr;
        // The callback holds a plain pointer to page; both belong to the same item.
        if (auto* button = item->getComponentInChildren<engine::Button>())
            button->onClick.subscribe([page] { page->DownloadNow(); });
        item->transform().localScale = engine::Vector3::one();
        // The offset counts pages built so far, not list positions, so an installed game leaves no
        // gap. With game 1 of 0 to 2 installed, "Item2" sits one referenceWidth along, but still
        // loads AD2.jpg through its list index.
        if (auto* rect = item->getComponent<engine::RectTransform>())
            rect->setAnchoredPosition({referenceWidth * static_cast<float>(items.size()), 0});
        items.push_back(&item->transform());
        startCoroutine(LoadItem(&item->transform(), static_cast<int>(i)));
    }
    childCount = static_cast<int>(items.size());
    // One dot per page, so the page on show always has its dot.
    for (size_t k = 0; k < Dots.size(); ++k)
        if (Dots[k]) Dots[k]->gameObject()->setActive(static_cast<int>(k) < childCount);
    Content->sizeDelta = {referenceWidth * static_cast<float>(childCount), 0};
    // An index chosen before the build is kept when a page exists for it.
    if (ShowingItem >= childCount) ShowingItem = 0;
    // No page has index -1, so the next DrawDots call repaints.
    PreviousItem = -1;
}

engine::Routine SliderView_Vantrel::LoadItem(engine::Transform* item, int index) {
    co_await engine::wait::nextFrame();
    // The list index in the name keeps the pages' pictures apart in the store.
    const std::string name = "slider_" + std::to_string(index);
    const auto file =
        engine::Application::persistentDataPath() / ("AD" + std::to_string(index) + ".jpg");
    std::string why;
    if (!engine::PictureStore::load(name, file, &why)) {
        // A missing or damaged cache file leaves the page empty.
        spdlog::warn("slider: page {} has no picture ({})", index, why);
        co_return;
    }
    if (auto* raw = item->gameObject()->getComponentInChildren<engine::RawImage>(true))
        raw->texture = engine::PictureStore::textureName(name);
}

void SliderView_Vantrel::SnapTo(engine::Transform* target) {
    if (!Content || !ScrollView || !target) return;
    auto* targetRect = target->gameObject()->getComponent<engine::RectTransform>();
    if (!targetRect) return;
    // x of an element's pivot in the window's own reference units.
    const engine::ScreenRect window = engine::UiSystem::screenRect(*ScrollView);
    const float scale = engine::UiSystem::scaleFactor();
    // Takes the distance between the two pivots on screen and divides by the scale. With the
    // window's pivot at 500, an element at x 500, 400 wide with pivot 0.5, has its own at 700; at
    // scale 2 the result is 100.
    const auto localX = [&](const engine::RectTransform& rt) {
        const engine::ScreenRect r = engine::UiSystem::screenRect(rt);
        return (r.x + r.w * rt.pivot.x - (window.x + window.w * ScrollView->pivot.x)) / scale;
    };
    const float stripX = localX(*Content);
    const float targetX = localX(*targetRect);
    const float half = static_cast<float>(static_cast<int>(engine::UiSystem::screenSize().x / 2));
    Content->setAnchoredPosition({stripX - targetX - half, 0});
}

void SliderView_Vantrel::OnEnable() {
    // The first glide after enabling moves 100 units a step, the highest speed a release can
    // leave.
    delta.x = 100;
}

void SliderView_Vantrel::Back() {
    // Wraps round: with 3 pages, going back from 0 gives 2. With no pages it would give -1, so
    // callers check childCount first.
    ShowingItem = ShowingItem - 1 < 0 ? childCount - 1 : ShowingItem - 1;
}

void SliderView_Vantrel::Forward() {
    ShowingItem = ShowingItem + 1 >= childCount ? 0 : ShowingItem + 1;
}

void SliderView_Vantrel::Arrow(const std::string& arrowType) {
    if (childCount <= 0) return;
    if (arrowType == "Left") {
        Back();
    } else if (arrowType == "Right") {
        Forward();
    }
}

// Handles one frame of input. During a drag delta is the latest movement; after a release its size
// becomes the glide speed. A release with no pages leaves isDragging set.
void SliderView_Vantrel::Page(bool pressed, bool held, bool released, engine::Vector2 pointer,
                              float screenWidth) {
    if (pressed) {
        lastPos = firstPos = pointer;
        isDragging = true;
    } else if (held && isDragging) {
        delta = {pointer.x - lastPos.x, pointer.y - lastPos.y};
        spdlog::debug("delta X : {}", delta.x);
        spdlog::debug("delta Y : {}", delta.y);
        lastPos = pointer;
    }
    if (released && isDragging && childCount > 0) {
        float d = delta.x;
        // Movement to the right brings the previous page, to the left the next one.
        if (d > 0) {
            Back();
        } else if (d < 0) {
            Forward();
        } else {
            // No movement in the last frame: the whole drag decides.
            const float whole = pointer.x - firstPos.x;
            // The drag must exceed a quarter of the screen: at width 1080 the limit is 270, so 300
            // to the right goes back and 270 stays on the page.
            if (std::fabs(whole) > static_cast<float>(static_cast<int>(screenWidth / 4))) {
                if (whole > 0) {
                    Back();
                } else {
                    Forward();
                }
            }
            delta.x = d = 50;
        }
        // Keeps the glide speed between 30 and 100: 12 becomes 50, 70 stays and 240 becomes 100.
        // The sign no longer matters, since Glide takes the absolute value.
        if (std::fabs(d) < 30) {
            delta.x = 50;
        } else if (std::fabs(d) > 100) {
            delta.x = 100;
        }
        isDragging = false;
    }
    if (!isDragging) Glide();
    DrawDots();
}

void SliderView_Vantrel::Glide() {
    if (!Content) return;
    float x = Content->anchoredPosition().x;
    const float target = -(referenceWidth * static_cast<float>(ShowingItem));
    const float speed = std::fabs(delta.x);
    // The last step lands exactly on the target instead of swinging around it. With referenceWidth
    // 800, page 2 and speed 50, x goes from -1480 to -1530, -1580 and then -1600.
    if (std::fabs(target - x) > speed) {
        x += target > x ? speed : -speed;
    } else {
        x = target;
    }
    Content->setAnchoredPosition({x, 0});
}

void SliderView_Vantrel::DrawDots() {
    // Called every frame, so the sprites are touched only when the page has changed.
    if (ShowingItem == PreviousItem) return;
    PreviousItem = ShowingItem;
    for (size_t k = 0; k < Dots.size(); ++k)
        if (Dots[k])
            Dots[k]->sprite = static_cast<int>(k) == ShowingItem ? CheckedImage : UnCheckedImage;
}

void SliderView_Vantrel::Update() {
    Page(engine::Input::fingerPressed(), engine::Input::fingerHeld(), engine::Input::fingerLifted(),
         engine::Input::pointer(), engine::UiSystem::screenSize().x);
}
