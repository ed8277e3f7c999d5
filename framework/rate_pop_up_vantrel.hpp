// The five-star rate page: four or five stars lead to the store, one to three end with a
// thank-you; the "later" button (when the configuration allows it) closes the page without
// rating. A back press closes it like "later".
#pragma once

#include <vector>

#include "engine/object.hpp"
#include "engine/ui.hpp"
#include "framework/call_method.hpp"

class RatePopUp_Vantrel : public engine::Behaviour {
  public:
    static RatePopUp_Vantrel* Instance;

    int selectedStars = 0;
    // The five star buttons in order; each one's first child is its "filled" image.
    std::vector<engine::Button*> Stars;
    engine::GameObject* RateButton = nullptr;
    engine::GameObject* ThankYouButton = nullptr;
    engine::GameObject* LaterButton = nullptr;

    void EnableThankYou();
    void EnableRate();
    // A click on the star with this zero-based index.
    void OnStarClicked(int index);
    void RateButtonClicked(engine::GameObject* page);
    void ThankYouButtonClicked(engine::GameObject* page);
    void CloseButton(engine::GameObject* page);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void ShowStars(int count);
};
