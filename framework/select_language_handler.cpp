/*
 * Keeps the language drop-down and the selected language in step, passing the caption text as the
 * language name.
 */
#include "framework/select_language_handler.hpp"

#include "framework/language_handler.hpp"

void SelectLanguageHandler::Start() {
    if (!dropDownListMultiLanguage) return;
    // Set before subscribing, so showing the current language does not itself trigger
    // SelectLanguage.
    dropDownListMultiLanguage->setValue(LanguageHandler::currentLanguageIndex());
    dropDownListMultiLanguage->onValueChanged.subscribe([this](int) { SelectLanguage(); });
}

void SelectLanguageHandler::SelectLanguage() {
    if (!dropDownListMultiLanguage || !dropDownListMultiLanguage->captionText) return;
    LanguageHandler::SetLanguageIndex(dropDownListMultiLanguage->captionText->text);
}
