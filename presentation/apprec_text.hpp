// A word of praise: picks one of four at random each time its object is shown.
#pragma once

#include "engine/components.hpp"
#include "engine/engine.hpp"

class ApprecText : public engine::Behaviour {
  public:
    ApprecText() { registerCall<&ApprecText::HideMe>("HideMe"); }

    engine::Text* displaytext = nullptr;

    // The words, by the random pick 0 to 3.
    static constexpr const char* kWords[4] = {"Fantastic!", "Excellent!", "Well Done!",
                                              "Good Job!"};

    // Hides the object (the scene's animation calls it when the word has been seen).
    void HideMe();

    void OnEnable() override;
};
