// Opens the five-star rate page after the levels the configuration lists, until the player
// has rated (or thanked).
#pragma once

#include "engine/object.hpp"

class RatePopHandler : public engine::Behaviour {
  public:
    static RatePopHandler* Instance;
    engine::GameObject* RatePopObj = nullptr;  // the rate page

    // Opens the page when the configuration enables it for this level and the local data
    // record says the game is not rated yet.
    void ShowRatePopUp(int levelNumber);

    void Awake() override;
    void OnDestroy() override;
};
