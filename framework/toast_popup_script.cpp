#include "framework/toast_popup_script.hpp"

#include "engine/runtime.hpp"
#include "engine/tween.hpp"
#include "framework/plugin_manager.hpp"

ToastPopupScript* ToastPopupScript::Instance = nullptr;

void ToastPopupScript::Awake() {
    engine::Transform* parent = transform().parent();
    if (Instance && Instance != this) {
        engine::destroy(parent ? parent->gameObject() : gameObject());
        return;
    }
    Instance = this;
    engine::dontDestroyOnLoad(parent ? parent->root()->gameObject() : gameObject());
}

void ToastPopupScript::Start() {
    rectTransform = gameObject()->getComponent<engine::RectTransform>();
}

void ToastPopupScript::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void ToastPopupScript::SetMessage(const std::string& message) {
    engine::Text* text = nullptr;
    if (engine::Transform* child = transform().find("Text"))
        text = child->gameObject()->getComponent<engine::Text>();
    if (!text) text = gameObject()->getComponent<engine::Text>();
    if (text) text->text = message;
}

void ToastPopupScript::ShowToast() {
    PluginManager* hub = PluginManager::Instance;
    if (!hub || !hub->toastPopUp) return;
    engine::GameObject* panel = hub->toastPopUp.get();
    engine::TweenArgs in;
    in.y = 250;
    in.time = 0.5f;
    in.delay = 0.5f;
    in.ease = engine::EaseType::easeOutBack;
    in.isLocal = true;
    engine::Tween::moveTo(panel, in);
    engine::TweenArgs out = in;
    out.y = -250;
    out.delay = 2.0f;
    out.ease = engine::EaseType::easeInBack;
    engine::Tween::moveTo(panel, out);
}

void ToastPopupScript::hidetoast() {
    gameObject()->setActive(false);
}
