// Background traffic on the far carriageway: follows the uniform points one lane outside the
// player's road, all in one direction, jumping ahead when it falls behind the player.
#pragma once

#include "engine/engine.hpp"

class AITrack2 : public engine::Behaviour {
  public:
    engine::Transform* localcar = nullptr;
    int targetid = 0;
    float maxlen = 1;
    engine::Vector3 finalpos, targetpoint, targetdir;
    bool overtaken = false;
    float multiplier = 0.4f;

    static bool isrunning;
    static bool IsInPlayerDirection;
    static float trackdistance;
    static signed char trackside;

    void SetOnPoint(int id);
    void Simulate();

    void Awake() override;
    void Start() override;
};
