// The gift box's reveal: when shown, the box flies in from the chest that was opened while it
// grows, shakes for a while, then disappears and a coin burst plays once.
#pragma once

#include <vector>

#include "engine/engine.hpp"

class ShakeObject : public engine::Behaviour {
  public:
    ShakeObject();

    float power = 0.7f;  // shake radius
    float duration = 1;  // shake length, used up at slowdownAmunt per second
    float slowdownAmunt = 1;
    bool shouldShake = false;
    engine::Vector3 startPosition;
    float initialDuration = 0;
    std::vector<engine::GameObject*> positions;  // one per chest
    engine::GameObject* giftBoxShake = nullptr;  // the box that flies in and shakes
    engine::GameObject* CoinParticles = nullptr;
    bool callParticles = false;
    // The chest the gift box page opened (index into positions).
    static int openedGift;

    static constexpr float kFlyInSeconds = 0.5f;
    static constexpr float kStartScale = 0.25f;
    static constexpr float kHideAfterBurstSeconds = 2.5f;

    void tweenComplete();
    void hideAnimation();

    void OnEnable() override;
    void Update() override;
};
