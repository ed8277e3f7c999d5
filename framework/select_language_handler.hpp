// The language drop-down: its options are the language names; picking one selects that
// language by name.
#pragma once

#include "engine/object.hpp"
#include "engine/ui.hpp"

class SelectLanguageHandler : public engine::Behaviour {
  public:
    engine::Dropdown* dropDownListMultiLanguage = nullptr;

    void SelectLanguage();
    void Start() override;
};
