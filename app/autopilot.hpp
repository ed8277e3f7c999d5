// Drives the player's finger the way a player would, but with the whole race in view: every
// frame it measures every vehicle along the road (distance, lane, speed, size), and plays a few
// futures forward: "hold the finger k more frames, then lift it" for a ladder of k, with the
// player's own lane change and speed rules and the traffic driving on at its speed (plus the
// oncoming vehicle the respawner is about to send). It takes the plan that keeps the body clear
// of everything for the whole look-ahead and gets furthest down the road; when none stays clear
// it takes the one that hits latest. It only presses and lifts.
#pragma once

#include <vector>

#include "engine/engine.hpp"

class Autopilot : public engine::Behaviour {
  public:
    // Frames each plan is played forward.
    int horizon = 180;
    // Latest frame a plan lifts the finger (the rest of the look-ahead checks the way back).
    int longestHold = 110;
    // Extra room kept to every body along the road and across it (units).
    float marginAlong = 2.0f;
    float marginAcross = 0.35f;
    // What a clear plan is worth besides the road it covers: each vehicle passed (the overtake
    // refills the fuel) and the speed kept at its end (units per unit of speed factor).
    float passValue = 300;
    float speedValue = 300;
    // A contact later than this many frames is left to a later plan to avoid (the plans only
    // lift once, a later frame can choose again); it costs the plan `lateHitCost` units.
    int commitFrames = 60;
    float lateHitCost = 150;

    bool holding() const { return holding_; }
    // Whether some frame of this level found no plan clear of contact (the traffic closed
    // every way through before the autopilot could get out of it).
    bool boxedIn() const { return boxedIn_; }
    void Update() override;
    void OnDisable() override;

    // One body on the road, in road coordinates relative to the player's road position.
    struct Body {
        float s = 0;      // along the road, ahead positive (units)
        float lat = 0;    // across the road, in the player's lane coordinate (units)
        float speed = 0;  // along the road per frame (oncoming negative)
        float halfLength = 2.5f, halfWidth = 1.0f;
        bool sameDirection = true;
        bool overtaken = false;  // the overtake counter already has it
        bool pullsOut = false;   // may pull out to overtake (its lane is not fixed)
        bool followed = false;   // the one the player's speed follows with the finger up
        int appearsAt = 0;       // the frame of the look-ahead it appears on the road
    };
    // The player's own state as the lane change and speed rules see it.
    struct Self {
        float lat = 0;        // body lane coordinate
        float speed = 0.25f;  // vertmultiplier
        float current = 0, target = 0, timer = 0;
        int glide = 0;  // horizsimulation
        bool fingerDown = false;
        float laneOvertake = -4.2f, laneOwn = 0;
        float halfLength = 2.0f, halfWidth = 1.0f;
        float maxspeed = 2;
    };
    struct Outcome {
        int firstHit = 0;    // first frame of contact (horizon + 1: none)
        float progress = 0;  // road covered over the look-ahead
        int passes = 0;      // same-direction bodies left behind
        int hitBody = -1;    // index of the body hit first
        float endSpeed = 0;  // the speed factor at the end of the look-ahead
    };
    // Plays "hold `hold` frames from the next one, then lift" (0: lift now or stay lifted).
    Outcome play(const Self& self, const std::vector<Body>& bodies, int hold) const;

  private:
    void press(bool down);
    float score(const Outcome& o) const;
    bool measure(Self& self, std::vector<Body>& bodies);

    bool holding_ = false;
    bool boxedIn_ = false;
    bool tapping_ = false;
    int holdFrames_ = 0;
    std::vector<float> along_;  // road length up to each uniform point
    const void* roadOf_ = nullptr;
    size_t roadSize_ = 0;
};
