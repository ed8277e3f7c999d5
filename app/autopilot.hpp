// Drives the player's finger the way a player would: it holds the finger down (the overtaking
// lane) to pass the vehicle ahead while the oncoming lane ahead is clear, and lifts it to stay
// in its own lane otherwise. It only presses and lifts; it never touches the simulation.
#pragma once

#include "engine/engine.hpp"

class Autopilot : public engine::Behaviour {
public:
    // Points of clear oncoming lane needed ahead before pulling out, and the margin at which a
    // running overtake is abandoned.
    int clearAheadToPullOut = 70;
    int abortMargin = 22;
    int frontWindow = 14;  // pull out for a same-direction vehicle up to this many points ahead

    bool holding() const { return holding_; }
    void Update() override;
    void OnDisable() override;

private:
    void press(bool down);
    bool holding_ = false;
};
