/*
 * Reacts to framework events on behalf of the game, reaching the hub through
 * PluginManager::Instance and doing without it when there is none. The object registers itself in
 * Instance on Awake and withdraws on OnDestroy.
 */
#include "framework/bridge_manager_vantrel.hpp"

#include "engine/ui.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/services_hooks.hpp"

BridgeManager_Vantrel* BridgeManager_Vantrel::Instance = nullptr;

namespace {
engine::Text* firstText(engine::GameObject* o) {
    // The object's own text wins, then each child's whole subtree in order, so a text deep in the
    // first child comes before one directly on the second.
    if (auto* t = o->getComponent<engine::Text>()) return t;
    for (int i = 0; i < o->transform().childCount(); ++i)
        if (auto* t = firstText(o->transform().getChild(i)->gameObject())) return t;
    return nullptr;
}
}  // namespace

void BridgeManager_Vantrel::Awake() {
    Instance = this;
}

void BridgeManager_Vantrel::OnDestroy() {
    // A newer object may have taken the slot, and its registration must survive this one's end.
    if (Instance == this) Instance = nullptr;
}

void BridgeManager_Vantrel::MainThreadOnRewardedFinished() {
    // Only a fully stopped clock is reset; a slowed one, such as 0.5, is left alone.
    if (engine::Time::timeScale() == 0.0f) engine::Time::setTimeScale(1);
    if (PluginManager::Instance) PluginManager::Instance->RequestRewardedVideoAd();
}

void BridgeManager_Vantrel::OnRewardVideoMiddleClosed() {
    if (PluginManager::Instance) PluginManager::Instance->RequestRewardedVideoAd();
}

void BridgeManager_Vantrel::OnNoRewardedVideoAdsFound() {}
void BridgeManager_Vantrel::OnSignInEvent(bool) {}
void BridgeManager_Vantrel::OnFacebookShare(bool) {}
void BridgeManager_Vantrel::ShowExitPage() {
    // This game's exit page (the framework page the scene assembly names in the hook).
    if (ServicesHooks::showExitPage) ServicesHooks::showExitPage();
}

void BridgeManager_Vantrel::ToastContent(const std::string& message) {
    PluginManager* hub = PluginManager::Instance;
    engine::GameObject* panel = hub ? hub->toastPopUp.get() : nullptr;
    if (!panel) return;
    if (engine::Text* t = firstText(panel)) t->text = message;
}
