// Shows an object a fixed delay (game time) after its page becomes active; hides it again
// when the page goes away.
#pragma once

#include "engine/object.hpp"

class LazyLoad : public engine::Behaviour {
  public:
    engine::GameObject* GO = nullptr;
    float TimeDelay = 0;

    LazyLoad();
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    void ShowObject();
};
