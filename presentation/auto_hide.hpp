// The end of a shown element's animation: a set time after the object is shown it runs the
// praise word's HideMe when the object carries one, else it hides the object itself.
#pragma once

#include "engine/engine.hpp"

class AutoHide : public engine::Behaviour {
  public:
    AutoHide() { registerCall<&AutoHide::Hide>("Hide"); }

    float seconds = 1.2f;  // how long the element stays up

    void Hide();
    void OnEnable() override;
};
