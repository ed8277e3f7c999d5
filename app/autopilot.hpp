// Drives the player's finger the way a player would: it holds the finger down (the overtaking
// lane, full speed) while the oncoming lane ahead is clear, and lifts it to drop back into its
// own lane when oncoming traffic (or a vehicle overtaking ahead) gets close. It only presses
// and lifts; it reads the traffic the way a player looks at the road.
#pragma once

#include "engine/engine.hpp"

class Autopilot : public engine::Behaviour {
  public:
    // Frames needed to get far enough back into the own lane once the finger is lifted.
    float framesToDuck = 22;
    // Frames of oncoming traffic kept spare when a pass is planned.
    float safetyFrames = 20;
    // Extra distance kept to everything (units).
    float margin = 6;

    bool holding() const { return holding_; }
    void Update() override;
    void OnDisable() override;

  private:
    void press(bool down);
    bool passFits(float myFactor, float gapToPass, float frontSpeed, float oncomingGap,
                  float oncomingSpeed) const;
    bool holding_ = false;
    bool tapping_ = false;
    int holdFrames_ = 0;
};
