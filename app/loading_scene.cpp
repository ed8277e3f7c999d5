/*
 * Builds the loading scene out of parsed content: first the optional framework tree, then a
 * menu-ad handler set up from the "loading" settings, then the optional UI tree. The handler is
 * created before the UI because the UI's parts are stored in it and its buttons call back into it.
 */
#include "app/loading_scene.hpp"

#include <spdlog/spdlog.h>

#include "ads/menu_ad_handler_vantrel.hpp"
#include "app/game_content.hpp"
#include "engine/engine.hpp"
#include "engine/json_file.hpp"
#include "engine/ui.hpp"
#include "engine/ui_document.hpp"
#include "framework/plugin_manager.hpp"

namespace app {
namespace {
constexpr const char* kSettings = "ads/promotions.json";

// Returns the fallback unless the setting holds exactly two numbers above 0. An empty array counts
// as not set and passes silently, while a wrong one such as [640, 0] is logged first.
engine::Vector2 boxOf(const engine::JsonFields& f, const char* key, engine::Vector2 fallback) {
    const nlohmann::json& a = f.array(key);
    // The size test comes first so that both elements exist, and the type tests come before get,
    // which throws on a non-number.
    if (a.size() == 2 && a[0].is_number() && a[1].is_number() && a[0].get<float>() > 0 &&
        a[1].get<float>() > 0)
        return {a[0].get<float>(), a[1].get<float>()};
    if (!a.empty())
        spdlog::error("{}: loading.{} must be two sizes above 0; using {}x{}", kSettings, key,
                      fallback.x, fallback.y);
    return fallback;
}
}  // namespace

void buildLoadingScene(const GameContent& content) {
    if (!content.framework.loading.is_null()) engine::ui::build(content.framework.loading, nullptr);
    const engine::JsonFields doc(content.ui.promotions, kSettings);
    const engine::JsonFields f(doc.object("loading"), kSettings);
    // The hub's next scene from here on is the game: the menu-ad handler, the menu
    // interstitial's close and the cloud load all go on into it.
    if (PluginManager* hub = PluginManager::Instance)
        hub->NextScene = f.text("next_scene", "GameScene");

    auto* handler =
        engine::GameObject::create("MenuAdHandler_Vantrel")->addComponent<MenuAdHandler_Vantrel>();
    // The handler's current size is the fallback, so a missing or bad setting leaves it unchanged.
    handler->landscapePicture = boxOf(f, "picture_landscape", handler->landscapePicture);
    handler->portraitPicture = boxOf(f, "picture_portrait", handler->portraitPicture);
    engine::GameObject* ui =
        content.ui.loadingScene.is_null()
            ? nullptr
            : engine::ui::build(content.ui.loadingScene, nullptr, "ads/loading_scene.json");
    // Without the UI tree the handler stays in the scene with its picture sizes set, but nothing
    // below is connected.
    if (!ui) {
        spdlog::warn("loading scene: no ads/loading_scene.json; no progress bar or menu picture");
        return;
    }
    handler->progressBar = engine::ui::find<engine::Image>(ui, "Progress/Fill");
    handler->progressText = engine::ui::find<engine::Text>(ui, "Progress/Text");
    if (engine::Transform* panel = ui->transform().find("MenuAd")) {
        handler->MenuAd = panel->gameObject();
        panel->gameObject()->setActive(false);
    }
    // The panel is already inactive here, so this lookup and the ones below depend on find
    // reaching inactive objects.
    handler->menuAd = engine::ui::find<engine::RawImage>(ui, "MenuAd/Picture");
    // The picture's object carries both the image and the button. The callbacks keep a plain
    // pointer, so the handler must outlive these buttons.
    if (auto* b = engine::ui::find<engine::Button>(ui, "MenuAd/Picture"))
        b->onClick.subscribe([handler] { handler->OnAdClick(); });
    if (auto* b = engine::ui::find<engine::Button>(ui, "MenuAd/Close"))
        b->onClick.subscribe([handler] { handler->Close(); });
}

}  // namespace app
