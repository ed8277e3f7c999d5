// Sits on every vehicle body. While driving, bodies are kinematic triggers; when a traffic body
// enters the player's trigger, both become physical, are thrown, and the level is lost (or a
// bonus level ends).
#pragma once

#include "engine/engine.hpp"
#include "engine/physics.hpp"

class CollisionDetector : public engine::Behaviour {
  public:
    engine::Rigidbody* rb = nullptr;
    bool collisionactivate = true;

    void Reset();
    void StopCollision();
    void ShowFailUi();

    CollisionDetector();
    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;

  private:
    // Sparks and debris where the two bodies meet, the screen's flash, the tutorial gone.
    void showImpact(const engine::Collider& other);
    static engine::Vector3 boxCentre(const engine::Collider& c);
};
