// One vehicle of the traffic on the player's road: follows the uniform points in the player's
// direction or towards the player, adapts to the vehicle ahead, may overtake, honks and flashes
// at a player in its lane, and can carry the level's key.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"

class AIVehicle : public engine::Behaviour {
  public:
    engine::Vector3 targetpoint, targetdir;
    bool isrunning = false;
    bool IsInPlayerDirection = true;
    int targetid = 0;
    float maxlen = 1;
    engine::Vector3 finalpos;
    engine::Transform* localcar = nullptr;  // the body, child 0
    int diff = 0;
    bool overtaken = false;
    bool iscollided = false;
    engine::AudioSource* audiosrc = nullptr;
    engine::GameObject* car_lights = nullptr;
    engine::GameObject* collectable = nullptr;  // child 0 fuel can, child 1 key
    bool holdingkey = false;
    std::uint8_t hornresetter = 0;
    std::uint8_t switchdiplight = 0;
    float lighttimer = 0;
    float multiplier = 0.4f;
    float origmultip = 0.4f;
    engine::Vector3 localcarpos;
    AIVehicle* oppositevehicle = nullptr;
    AIVehicle* nearestvehicle = nullptr;
    bool canovertake = false;
    float opprevvehicledist = -1;
    bool overtakeready = false;
    bool overtakevalue = false;
    float tempdist = 1;
    int playerdiff = 0;

    static std::vector<AIVehicle*> respawnpool;
    static float respawntimer;
    static float oppspeed;
    static float forwardleftdist;
    static float revleftdist;
    static bool AiOvertaking;

    void SetOnPoint(int id);
    void Simulate();
    void SpeedControl();
    void ShowKey();
    void ShowFuelCan();
    void DisableCollectable();
    static void AddToRespawnPool(AIVehicle* veh);
    void SetOppDirectionSpeed() { multiplier = oppspeed; }
    void SetPlayerDirSpeed() { multiplier = origmultip; }
    void StopRunning();
    void Reset();
    void SetRandomHorn();
    void HornCheckForOpp();
    void ResetHorn() { hornresetter = 0; }
    bool Run() const { return isrunning; }
    void setRun(bool r) { isrunning = r; }
    bool getovertakeval() const { return overtakevalue; }
    // The horn clip chosen by SetRandomHorn.
    engine::AudioClip hornclip;
    // The road side (playertrack) read before the first frame: 1 or 2.
    int trackSide = 1;

    AIVehicle();
    void Awake() override;
    void Start() override;
    // Rewrites references into the copied hierarchy when a vehicle is made from a template.
    void onCloned(const engine::CloneMap& map) override;

  private:
    // The player reached the vehicle carrying the key.
    void collectKey();
};
