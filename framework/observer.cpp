#include "framework/observer.hpp"

#include "framework/language_handler.hpp"

void Observer::OnEnable() {
    LanguageHandler::observers.push_back(this);
    // During a scene load the handler updates every observer in one pass once it is done.
    if (!LanguageHandler::isSceneLoading)
        OnLanguageChanged(LanguageHandler::GetCurrentLanguageText(key));
}

void Observer::OnDisable() {
    std::erase(LanguageHandler::observers, this);
}
