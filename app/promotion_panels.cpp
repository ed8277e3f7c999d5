/*
 * Hangs the promotion video, the slider panel and their buttons onto a menu page that is already
 * built. Paths from the settings are looked up under that page; where the video or icon path finds
 * nothing, a warning is logged and that piece is left out. The button callbacks hold plain
 * pointers to the handlers made here. A flag on each shared download handler keeps a rebuilt menu
 * from starting its check twice.
 */
#include "app/promotion_panels.hpp"

#include <spdlog/spdlog.h>

#include "ads/gif_ad_loading_handler.hpp"
#include "ads/gif_ad_showing_handler.hpp"
#include "ads/slider_menu_ad_handler.hpp"
#include "ads/slider_view_vantrel.hpp"
#include "ads/vantrel_ad_handler_vantrel.hpp"
#include "engine/engine.hpp"
#include "engine/json_file.hpp"
#include "engine/ui.hpp"
#include "engine/ui_document.hpp"
#include "engine/video_player.hpp"
#include "framework/plugin_manager.hpp"
#include "platform/network_reachability.hpp"

namespace app {
namespace {
constexpr const char* kSource = "ads/promotions.json";
}  // namespace

// Starts from the defaults of VideoLimits and passes each one as the fallback for its own key. The
// two numbers after the fallback are the smallest and largest value asked for.
engine::VideoLimits videoLimitsOf(const nlohmann::json& video, const char* source) {
    const engine::JsonFields f(video, source);
    engine::VideoLimits l;
    // Read as an int and widened on the next line; the upper bound 64 << 20 is 67108864, which
    // fits a 32-bit int.
    const int bytes = f.integer("max_file_bytes", static_cast<int>(l.maxFileBytes), 1024, 64 << 20);
    l.maxFileBytes = static_cast<std::uintmax_t>(bytes);
    l.maxWidth = f.integer("max_width", l.maxWidth, 16, 4096);
    l.maxHeight = f.integer("max_height", l.maxHeight, 16, 4096);
    l.maxSeconds = f.number("max_seconds", static_cast<float>(l.maxSeconds), 0.1f, 600.0f);
    l.maxFrames = f.integer("max_frames", l.maxFrames, 1, 36000);
    l.outputWidth = f.integer("output_width", l.outputWidth, 16, 1920);
    l.outputHeight = f.integer("output_height", l.outputHeight, 16, 1080);
    std::vector<std::string> decoders;
    for (const auto& d : f.array("decoders"))
        if (d.is_string()) decoders.push_back(d.get<std::string>());
    // Entries that are not strings were skipped above, so a list such as [1, 2] leaves nothing and
    // the default decoders stay.
    if (!decoders.empty()) l.decoders = decoders;
    return l;
}

void attachPromotionVideo(engine::GameObject* menuPage, const nlohmann::json& promotions) {
    if (!menuPage) return;
    const engine::JsonFields doc(promotions, kSource);
    const nlohmann::json& video = doc.object("video");
    const engine::JsonFields f(video, kSource);
    const std::string handlerPath = f.text("handler", "");
    // An empty path is not looked up and ends in the same warning as a path that finds nothing.
    // Both cases return before the download checks below.
    engine::Transform* at = handlerPath.empty() ? nullptr : menuPage->transform().find(handlerPath);
    if (!at || !at->parent()) {
        spdlog::warn("{}: the menu has no '{}' with a panel around it; no promotion video", kSource,
                     handlerPath);
        return;
    }
    engine::GameObject* obj = at->gameObject();
    auto* player = obj->addComponent<engine::VideoPlayer>();
    player->isLooping = f.flag("looping", true);
    player->limits = videoLimitsOf(video, kSource);
    player->pictureName = "promotion_video";
    auto* handler = obj->addComponent<GifAdShowingHandler>();
    handler->videoPlayer = player;
    handler->board = obj->getComponent<engine::RawImage>();
    handler->GameName = engine::ui::find<engine::Text>(menuPage, f.text("name", ""));
    if (auto* b = engine::ui::find<engine::Button>(menuPage, f.text("button", "")))
        b->onClick.subscribe([handler] { handler->onClick(); });

    // The check runs once per run. It fetches only with a configuration server; offline it
    // marks the stored video ready. Online without a server it does not run at all, so the
    // built-in address is never asked for.
    GifAdLoadingHandler* loading = GifAdLoadingHandler::Instance;
    PluginManager* hub = PluginManager::Instance;
    // With a server address a check starts whether or not the network is up; without one it starts
    // only when the network is unreachable. Otherwise checkStarted stays false, so a later menu
    // page tests again.
    const bool server = hub && !hub->BaseDataURL.empty();
    if (loading && hub && !loading->checkStarted &&
        (server || !platform::NetworkReachability::IsReachable())) {
        // Set before the coroutine starts, so a second call cannot start another one while this
        // one is under way.
        loading->checkStarted = true;
        loading->startCoroutine(loading->DownloadGifAd());
    }
    // The menu promotion picture is checked the same way, once per run; what it fetches shows at
    // the next start.
    VantrelAdHandler_Vantrel* picture = VantrelAdHandler_Vantrel::Instance;
    if (picture && hub && !picture->checkStarted &&
        (server || !platform::NetworkReachability::IsReachable())) {
        picture->checkStarted = true;
        picture->startCoroutine(picture->Initialize());
    }
}

void attachSlider(engine::GameObject* menuPage, const nlohmann::json& promotions,
                  const nlohmann::json& sliderTree) {
    if (!menuPage || sliderTree.is_null()) return;
    const engine::JsonFields doc(promotions, kSource);
    const engine::JsonFields f(doc.object("slider"), kSource);
    engine::GameObject* panel = engine::ui::build(sliderTree, nullptr, "ads/slider.json");
    if (!panel) return;
    panel->setActive(false);
    // The handler sits on an object of its own, so switching the panel off leaves the handler's
    // object active.
    auto* handler =
        engine::GameObject::create("SliderMenuAdHandler")->addComponent<SliderMenuAdHandler>();
    handler->SliderMenuAd = panel;
    if (engine::Transform* icon = menuPage->transform().find(f.text("icon", ""))) {
        handler->SliderMenuAdIcon = icon->gameObject();
        handler->iconImage = icon->gameObject()->getComponent<engine::RawImage>();
        icon->gameObject()->setActive(false);  // until a cached icon is on it
        if (auto* b = icon->gameObject()->getComponent<engine::Button>())
            b->onClick.subscribe([handler] { handler->OnIconClick(); });
    } else {
        spdlog::warn("{}: the menu has no slider icon '{}'", kSource, f.text("icon", ""));
    }

    auto* slider = panel->addComponent<SliderView_Vantrel>();
    slider->ScrollView = engine::ui::find<engine::RectTransform>(panel, "ScrollView");
    slider->Content = engine::ui::find<engine::RectTransform>(panel, "ScrollView/Content");
    // The item pattern is a child of the panel itself, so it is switched off to keep it from
    // showing there.
    if (engine::Transform* item = panel->transform().find("Item")) {
        slider->ItemPrefab = item->gameObject();
        item->gameObject()->setActive(false);
    }
    slider->referenceWidth = f.number("reference_width", 1280, 1, 10000);
    // Dots are numbered from 0 without gaps: with Dot0, Dot1 and Dot3 the loop ends at the missing
    // Dot2 and keeps two. A dot without an Image ends it too.
    for (int i = 0;; ++i) {
        engine::Transform* at = panel->transform().find("Dots/Dot" + std::to_string(i));
        auto* dot = at ? at->gameObject()->getComponent<engine::Image>() : nullptr;
        if (!dot) break;
        slider->Dots.push_back(dot);
    }
    if (!slider->ScrollView || !slider->Content || !slider->ItemPrefab)
        spdlog::warn(
            "ads/slider.json: ScrollView, ScrollView/Content or Item is missing; the "
            "slider stays empty");
    if (auto* b = engine::ui::find<engine::Button>(panel, "Left"))
        b->onClick.subscribe([slider] { slider->Arrow("Left"); });
    if (auto* b = engine::ui::find<engine::Button>(panel, "Right"))
        b->onClick.subscribe([slider] { slider->Arrow("Right"); });
    if (auto* b = engine::ui::find<engine::Button>(panel, "Close"))
        b->onClick.subscribe([handler] { handler->OnSliderAdClose(); });
    // Called last, once the panel and any icon found are set on the handler.
    handler->ShowMenuAdIcon();
}

}  // namespace app
