// The coins on the road: 50 particles of one system, laid in batches of 20 along a weaving
// line, picked up within 2 units of the player's body, then flown up towards the camera.
// Particles no batch has laid wait parked far above the road.
#pragma once

#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"

class GameCoins : public engine::Behaviour {
  public:
    engine::ParticleSystem* ps = nullptr;
    std::vector<engine::ParticleSystem::Particle> particles;
    int index = 0;
    bool startcheck = false;
    engine::Transform* player = nullptr;  // the selected body
    int coinslap = 0;
    engine::GameObject* cam = nullptr;
    std::vector<int> animid;
    // Per particle: picked up since its batch laid it. A collected coin is skipped by the
    // pickup until a batch lays it again, so each laid coin pays once.
    std::vector<bool> collected;
    int laidcount = 0;                           // coins laid on the road since the scene started
    engine::GameObject* playerObject = nullptr;  // the Player object (scene reference)

    void CreateParticles(int count);
    engine::Routine CreateCoins(int id, float dst);
    void SetCoinsFromId(int id, float distfromcenter);
    void Simulate();

    void Awake() override;

  private:
    // Particle i was laid by a batch: it can be picked up again and no longer flies.
    void relaid(int i);
    // The selected body of the Player object (or of the controller's player).
    void resolvePlayer();
    // The particle system on this object, added when missing.
    engine::ParticleSystem& system();
};
