// The in-game toast panel: the message slides in from below, stays, and slides out. The first
// panel becomes the one in use and its parent survives scene loads; any later one removes its
// own parent.
#pragma once

#include <string>

#include "engine/object.hpp"
#include "engine/ui.hpp"

class ToastPopupScript : public engine::Behaviour {
  public:
    static ToastPopupScript* Instance;

    engine::RectTransform* rectTransform = nullptr;

    // Puts the message into the panel's text (its "Text" child, or a Text on the panel).
    void SetMessage(const std::string& message);
    // Plays the slide: up to +250 over 0.5 s after 0.5 s (ease out-back), back to -250 over
    // 0.5 s after 2 s (ease in-back). Nothing when the hub has no toast panel.
    void ShowToast();
    void hidetoast();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};
