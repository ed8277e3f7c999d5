// Shows its key's text in the current language on the UI text of its own object, or on its
// object's 3D text when it has no UI text.
#pragma once

#include "engine/ui.hpp"
#include "framework/observer.hpp"

class UITextObserver : public Observer {
  public:
    engine::Text* textHolder = nullptr;  // found on the own object at the first change
    void OnLanguageChanged(const std::string& text) override;
};
