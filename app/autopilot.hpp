// Drives the player's finger the way a player would, but with the whole race in view: it
// measures every vehicle along the road (distance, lane, speed, size) and plays a few futures
// forward with the player's own lane change and speed rules and the traffic driving on at its
// speed (plus the oncoming vehicles the respawner is about to send): "hold the finger k more
// frames, then lift it" for a ladder of k. The speed rule follows the vehicle the race's front
// search finds, and the overtake counter takes a vehicle on the frame the race's does (both run
// every second frame). It takes the plan that keeps the body clear of everything for the
// look-ahead and gets furthest down the road; when none stays clear, the one that hits latest.
// A chosen plan is followed for a few frames while the race matches what it foresaw (no
// vehicle appears, moves, changes lane or is overtaken otherwise, the player's own lane and
// speed are as foreseen) and its first contact stays beyond the frames it commits to; when the
// race drifts, the rest of the same plan is played again on what is measured and kept while it
// stays clear. Every few frames the futures are played again: all of them when the plan no
// longer holds, otherwise the holds near the plan's own. It only presses and lifts.
#pragma once

#include <vector>

#include "engine/engine.hpp"

class Autopilot : public engine::Behaviour {
  public:
    // Frames each plan is played forward.
    int horizon = 180;
    // Extra room kept to every body along the road and across it (units).
    float marginAlong = 1.0f;
    float marginAcross = 0.2f;
    // What a clear plan is worth besides the road it covers: each vehicle passed (the overtake
    // refills the fuel) and the speed kept at its end (units per unit of speed factor).
    float passValue = 300;
    float speedValue = 300;
    // A contact later than this many frames is left to a later plan to avoid (a later frame
    // can choose again); it costs the plan `lateHitCost` units.
    int commitFrames = 60;
    float lateHitCost = 150;
    // A plan is followed for at most this many frames before the futures are played again.
    int replanEvery = 8;
    // How far the race may drift from the chosen plan's foresight before it is played again:
    // a vehicle along the road and across it (units), the player's lane and speed factor.
    float driftAlong = 1.0f, driftAcross = 0.1f, driftLane = 0.02f, driftSpeed = 0.005f;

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
        int id = -1;             // the vehicle's index in the race (-1: one still to be sent)
        // Where its point count stands (see Self::count).
        float count = 0;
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
        // The road points are `spacing` apart. The overtake counter has a vehicle once the
        // player heads for a later point than it does; a body heads for point
        // floor((count + distance covered) / spacing).
        float spacing = 9;
        float count = 0;
        int countPhase = 0;  // the counter runs on the frames t with (countPhase + t) even
        int frontPhase = 0;  // and the front search on those with (frontPhase + t) even
    };
    // When the finger changes: it flips from its present state on frame `flip` of the
    // look-ahead and flips back on frame `back` (0: never).
    struct Plan {
        int flip = 0, back = 0;
        bool down(bool now, int t) const {
            return now != ((flip > 0 && t >= flip) != (back > 0 && t >= back));
        }
        // The rest of the plan as seen from its frame `age` (its frame age + t is frame t).
        Plan after(int age) const {
            const int f = flip > age ? flip - age : 0;
            const int b = back > age ? back - age : 0;
            if (flip > 0 && flip <= age) return {b, 0};
            return {f, b};
        }
    };
    struct Outcome {
        int firstHit = 0;    // first frame of contact (horizon + 1: none)
        float progress = 0;  // road covered over the look-ahead
        int passes = 0;      // same-direction bodies left behind
        int hitBody = -1;    // index of the body hit first
        float endSpeed = 0;  // the speed factor at the end of the look-ahead
    };
    // The player's way through the look-ahead under a plan: frame t's lane, speed factor and
    // road covered at index t (index 0: now).
    struct Track {
        std::vector<float> lat, speed, along;
    };
    // Plays `plan` from the present state; `track` receives the player's way when given.
    Outcome play(const Self& self, const std::vector<Body>& bodies, Plan plan,
                 Track* track = nullptr) const;
    // Plays every plan of `plans`, each one's outcome and way landing at its index, as play()
    // gives them one by one; the frames plans share are played once.
    void playAll(const Self& self, const std::vector<Body>& bodies, const std::vector<Plan>& plans,
                 std::vector<Track>& tracks, std::vector<Outcome>& outcomes) const;
    // Where body `b` is along the road on frame t of a look-ahead that covered `track`.
    static float alongAt(const Body& b, const Track& track, int t);
    // The first frame up to `last` on which the player on `track` comes within the margins of
    // body `b` (0: none). It steps over frames on which no contact can happen yet.
    int contact(const Self& self, const Body& b, const Track& track, int last) const;

    // A road segment from a uniform point to the next: its start and its run (x, z), the run's
    // squared length and length.
    struct Segment {
        float x = 0, z = 0, dx = 0, dz = 0, len2 = 0, len = 0;
    };

  private:
    // A same-direction body as the front search sees it, and the first frame it can count.
    struct Candidate {
        float s = 0, speed = 0;
        int body = 0, from = 0;
    };
    // Where a look-ahead stands after its frame `t`.
    struct State {
        int t = 0;
        float x = 0, v = 0, current = 0, target = 0, timer = 0, sp = 0;
        int glide = 0, ahead = -1, passes = 0;
        bool down = false;
        size_t joined = 0;
        std::vector<char> passed;  // by body: the overtake counter has it
    };
    void prepare(const Self& self, const std::vector<Body>& bodies, std::vector<Candidate>& joining,
                 State& first, Track& way) const;
    void startTrack(Track& way) const;
    void advance(const Self& self, const std::vector<Body>& bodies, Plan plan,
                 const std::vector<Candidate>& joining, State& st, Track& way, int last) const;
    Outcome finish(const Self& self, const std::vector<Body>& bodies, const State& st,
                   const Track& way) const;
    void press(bool down);
    float score(const Outcome& o) const;
    bool measure(Self& self, std::vector<Body>& bodies);
    // Whether the race still matches the chosen plan's foresight `age` frames after it.
    bool onPlan(const Self& self, const std::vector<Body>& bodies, int age) const;
    // Makes `plan` (chosen on this frame, its way `track`) the one followed.
    void keep(const Self& self, const std::vector<Body>& bodies, Plan plan, int firstHit,
              Track& track);

    bool holding_ = false;
    bool boxedIn_ = false;
    bool tapping_ = false;
    int holdFrames_ = 0;
    std::vector<float> along_;       // road length up to each uniform point
    std::vector<Segment> segments_;  // the road's segments, for locating bodies
    const void* roadOf_ = nullptr;
    size_t roadSize_ = 0;
    // The plan being followed: what it foresaw, when it was chosen and whether it was clear.
    bool havePlan_ = false;
    int planHit_ = 0;        // its first contact (horizon + 1: none; 0: not clear)
    bool planFrom_ = false;  // the finger when it was chosen
    int planAge_ = 0;
    Plan plan_;
    Track planTrack_;
    std::vector<Body> planBodies_;
    Self planSelf_;
    std::vector<int> planIndexOf_;  // vehicle index -> index in planBodies_ (-1: none)
    int sinceFutures_ = 0;          // frames since the futures were last played
    // The traffic's body sizes, by vehicle index (they do not change during a level).
    struct Size {
        const void* body = nullptr;
        float halfLength = 0, halfWidth = 0;
    };
    std::vector<Size> sizes_;
};
