// The player's vehicle: runs along the uniform points, changes lane while the finger is down,
// follows the vehicle ahead when it is up, and publishes its progress.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"

class Player : public engine::Behaviour {
  public:
    bool running = false;
    bool usecontrols = true;
    int syncid = 0;
    engine::Vector3 targetvec0, targetvec1, direction;
    float maxdist = 1;
    engine::Vector3 finalpos;
    engine::Transform* car = nullptr;  // the selected body
    static int currentid;
    engine::Vector3 localpos;
    float targetval = 0;
    float cdist = 0;
    engine::Transform* oppvehicle = nullptr;  // the traffic vehicle ahead (set by the controller)
    float timer = 0;
    float currentval = 0;
    float distfromfrontveh = 0;
    static std::uint8_t playerdirection;
    static float maxspeed;
    engine::AudioSource* source1 = nullptr;
    engine::AudioSource* source2 = nullptr;
    std::vector<engine::Transform*> smokeemitters;
    engine::Transform* mainsmoke = nullptr;
    engine::ParticleSystem* smokesystm = nullptr;
    float lefttargetval = -4.2f;
    float righttargetval = 0;
    std::uint8_t horizsimulation = 0;
    float vertmultiplier = 0.25f;

    bool IsRunning() const { return running; }
    void StartRunning();
    void StopRunning();
    void ContinueAfterComplete();
    void Reset();
    void Init();
    void SyncIdUpdate();
    void SlowDown(float dst);
    static float EvaluateEaseOut(float v) { return 1 - (1 - v) * (1 - v); }
    static float EvaluateEaseIn(float v) { return v * v; }
    static float EvaluateEaseInOut(float v) { return v * v / (2 * (v * v - v) + 1); }

    Player();
    void Start() override;
    void Update() override;
};
