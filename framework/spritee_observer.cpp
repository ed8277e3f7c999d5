#include "framework/spritee_observer.hpp"

#include "framework/language_handler.hpp"

void SpriteeObserver::OnLanguageChanged(const std::string&) {
    const int index = LanguageHandler::currentLanguageIndex();
    if (targetImg && index >= 0 && index < static_cast<int>(sourceSprites.size()))
        targetImg->sprite = sourceSprites[static_cast<size_t>(index)];
}
