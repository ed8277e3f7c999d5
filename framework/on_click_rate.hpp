// One star of the rate page. Its object is named by its zero-based index ("0" to "4"); a
// click selects that many stars plus one.
#pragma once

#include "engine/object.hpp"
#include "engine/ui.hpp"

class OnClickRate : public engine::Behaviour {
  public:
    engine::Button* button = nullptr;  // found on the own object at start
    void Start() override;
    void OnClick();
};
