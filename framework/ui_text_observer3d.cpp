#include "framework/ui_text_observer3d.hpp"

void UITextObserver3D::OnLanguageChanged(const std::string& text) {
    if (textHolder) textHolder->text = text;
}
