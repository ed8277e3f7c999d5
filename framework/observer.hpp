// Base of the components that show a localized text, sprite or image: while enabled it is on
// the language handler's list and gets its key's text in the current language.
#pragma once

#include <string>

#include "engine/object.hpp"

class Observer : public engine::Behaviour {
  public:
    std::string key;  // the row key (the English text)

    virtual void OnLanguageChanged(const std::string& text) = 0;

    void OnEnable() override;
    void OnDisable() override;
};
