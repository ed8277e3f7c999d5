// The language page: one button per language under `Board`, in language order. The current
// language's button shows `hilighttx`, the others `normaltx`. While open, a back press closes
// it.
#pragma once

#include <string>

#include "engine/object.hpp"
#include "engine/ui.hpp"

class LanguageSelection : public engine::Behaviour {
  public:
    engine::Transform* Board = nullptr;
    std::string normaltx = "button_grey";
    std::string hilighttx = "button_green";

    void OnLanguageSelect(int index);
    void OnCloseClick();
    void Highlight();

    void OnEnable() override;
};
