#include "framework/text_observer.hpp"

void TextObserver::OnLanguageChanged(const std::string& text) {
    if (textHolder) textHolder->text = text;
}
