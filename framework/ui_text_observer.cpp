#include "framework/ui_text_observer.hpp"

void UITextObserver::OnLanguageChanged(const std::string& text) {
    textHolder = gameObject()->getComponent<engine::Text>();
    if (textHolder) {
        textHolder->text = text;
    } else if (auto* mesh = gameObject()->getComponent<engine::TextMesh>()) {
        mesh->text = text;
    }
}
