// The autopilot's look-ahead: when the finger is down under a plan (and under the rest of it,
// seen from a later frame), the look-ahead against the rules played frame by frame, the contact
// search that steps over frames on which nothing can touch yet, and the plans of one frame
// played together as each is played alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/autopilot.hpp"
#include "race/player.hpp"

namespace {

using Body = Autopilot::Body;
using Plan = Autopilot::Plan;

TEST(Autopilot, PlanFlipsTheFingerAndBack) {
    struct Case {
        bool now;
        Plan plan;
        std::vector<int> downFrames;  // frames 1..8 with the finger down
    };
    const Case cases[] = {
        {true, {4, 0}, {1, 2, 3}},                // hold three more frames, then lift
        {true, {1, 0}, {}},                       // lift now
        {false, {0, 0}, {}},                      // stay lifted
        {false, {1, 3}, {1, 2}},                  // press for two frames
        {false, {3, 0}, {3, 4, 5, 6, 7, 8}},      // wait two frames, then press
        {true, {2, 5}, {1, 5, 6, 7, 8}},          // lift for three frames, then press again
        {true, {0, 0}, {1, 2, 3, 4, 5, 6, 7, 8}}  // keep holding
    };
    for (const Case& c : cases) {
        std::vector<int> down;
        for (int t = 1; t <= 8; ++t)
            if (c.plan.down(c.now, t)) down.push_back(t);
        EXPECT_EQ(down, c.downFrames) << "flip " << c.plan.flip << " back " << c.plan.back;
        // The rest of the plan seen from a later frame is the same finger on the same frames.
        for (int age = 1; age <= 6; ++age) {
            const Plan rest = c.plan.after(age);
            const bool then = c.plan.down(c.now, age);
            for (int t = 1; t <= 6; ++t)
                EXPECT_EQ(rest.down(then, t), c.plan.down(c.now, age + t))
                    << "flip " << c.plan.flip << " back " << c.plan.back << " from frame " << age
                    << ", frame " << t;
        }
    }
}

// Every frame checked in turn: the reference the stepping search must agree with.
int contactFrameByFrame(const Autopilot& pilot, const Autopilot::Self& self, const Body& b,
                        const Autopilot::Track& track) {
    for (int t = std::max(1, b.appearsAt); t <= pilot.horizon; ++t) {
        const size_t k = static_cast<size_t>(t);
        const float along = std::fabs(Autopilot::alongAt(b, track, t) - track.along[k]);
        const float across = std::fabs(track.lat[k] - b.lat);
        if (along < self.halfLength + b.halfLength + pilot.marginAlong &&
            across < self.halfWidth + b.halfWidth + pilot.marginAcross)
            return t;
    }
    return 0;
}

// The player in its own lane on the side where the oncoming traffic drives in the overtaking
// lane, among traffic ahead, behind and oncoming.
struct Road {
    Autopilot::Self self;
    std::vector<Body> bodies;

    Road() {
        self.laneOvertake = 0;
        self.laneOwn = 4.5f;
        self.lat = self.current = self.target = 4.5f;
        self.speed = 0.8f;
        self.timer = 1;
        bodies = {
            body(300, 0, -1.6f, 2.3f),      // oncoming, fast
            body(120, 0, -0.5f, 5.0f),      // oncoming bus, slow
            body(537, 0, -1.0f, 2.3f, 20),  // oncoming, still to be sent
            body(40, 5.2f, 0.8f, 2.3f),     // same direction ahead, as fast as the player
            body(15, 5.2f, 0.6f, 4.5f),     // same direction ahead, slower (a truck)
            body(-30, 5.2f, 1.3f, 2.3f),    // same direction behind, faster
            body(-5, 2.6f, 0.9f, 2.3f),     // pulling out between the lanes
            body(2000, 5.2f, 0.7f, 2.3f),   // far ahead
        };
    }
    static Body body(float s, float lat, float speed, float halfLength, int appearsAt = 0) {
        Body b;
        b.s = s;
        b.lat = lat;
        b.speed = speed;
        b.halfLength = halfLength;
        b.sameDirection = speed > 0;
        b.appearsAt = appearsAt;
        return b;
    }
};

// The look-ahead's rules written out plainly, frame by frame: every front search looks at every
// same-direction body on the road, every overtake check works out both floors, and the finger
// is read from the plan on every frame. `ties` counts the front searches that met two bodies
// at the same nearest gap.
struct PlainLookAhead {
    Autopilot::Outcome outcome;
    Autopilot::Track track;
    int ties = 0;
};

PlainLookAhead playPlainly(const Autopilot& pilot, const Autopilot::Self& self,
                           const std::vector<Body>& bodies, Plan plan) {
    const auto overtakes = [&](const Body& b, float covered, float t) {
        return std::floor((self.count + covered) / self.spacing) >
               std::floor((b.count + b.speed * t) / self.spacing);
    };
    PlainLookAhead r;
    const size_t frames = static_cast<size_t>(pilot.horizon) + 1;
    r.track.lat.assign(frames, 0);
    r.track.speed.assign(frames, 0);
    r.track.along.assign(frames, 0);
    std::vector<char> passed(bodies.size(), 0);
    int ahead = -1, passes = 0;
    for (size_t i = 0; i < bodies.size(); ++i) {
        if (bodies[i].followed) ahead = static_cast<int>(i);
        passed[i] = bodies[i].sameDirection && bodies[i].appearsAt == 0 && bodies[i].overtaken;
    }
    float x = self.lat, v = self.speed, current = self.current, target = self.target;
    float timer = self.timer, sp = 0;
    int glide = self.glide;
    bool down = self.fingerDown;
    const float lo = std::min(self.laneOvertake, self.laneOwn);
    const float hi = std::max(self.laneOvertake, self.laneOwn);
    r.track.lat[0] = x;
    r.track.speed[0] = v;
    for (int t = 1; t <= pilot.horizon; ++t) {
        const size_t k = static_cast<size_t>(t);
        const float now = static_cast<float>(t);
        if (plan.down(self.fingerDown, t) != down) {
            down = !down;
            current = x;
            target = down ? self.laneOvertake : self.laneOwn;
            if (!down) timer = 0;
            glide = 1;
        }
        if (glide == 1) {
            timer = 0;
            glide = 2;
        } else if (glide == 2) {
            x = std::clamp(current + (target - current) * Player::EvaluateEaseOut(timer), lo, hi);
            timer += 0.015f;
            if (timer > 1) {
                timer = 1;
                glide = 0;
            }
        }
        if ((self.countPhase + t) % 2 == 0 && ahead >= 0 && !passed[static_cast<size_t>(ahead)]) {
            const Body& a = bodies[static_cast<size_t>(ahead)];
            const float twoBack = t >= 2 ? r.track.along[k - 2] : -self.speed * self.maxspeed;
            if (a.sameDirection && overtakes(a, twoBack, now - 1)) {
                passed[static_cast<size_t>(ahead)] = 1;
                ++passes;
            }
        }
        if ((self.frontPhase + t) % 2 == 0) {
            int nearest = -1, alsoNearest = 0;
            float nearestGap = 100;
            for (size_t i = 0; i < bodies.size(); ++i) {
                const Body& b = bodies[i];
                if (!b.sameDirection || b.appearsAt != 0) continue;
                const float gap = b.s + b.speed * now - sp;
                if (gap <= 0 || gap >= 100) continue;
                if (gap < nearestGap) {
                    nearest = static_cast<int>(i);
                    nearestGap = gap;
                    alsoNearest = 0;
                } else if (gap == nearestGap) {
                    ++alsoNearest;  // the lower index, met first, keeps it
                }
            }
            r.ties += alsoNearest;
            if (nearest >= 0) ahead = nearest;
        }
        if (down) {
            v += (1 - v) * 0.01f;
        } else if (ahead >= 0) {
            const Body& a = bodies[static_cast<size_t>(ahead)];
            if (a.pullsOut) {
                v = 0.75f;
            } else if (!passed[static_cast<size_t>(ahead)]) {
                const float back = a.sameDirection ? 20.0f : -20.0f;
                const float g = (a.s + a.speed * now - back - sp) / 10.0f;
                v = std::fabs(a.speed) / self.maxspeed + std::clamp(g, -0.25f, 0.15f);
            }
        }
        sp += v * self.maxspeed;
        r.track.lat[k] = x;
        r.track.speed[k] = v;
        r.track.along[k] = sp;
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
        const Body& b = bodies[i];
        if (passed[i] || !b.sameDirection || b.appearsAt != 0) continue;
        if (overtakes(b, r.track.along[frames - 2], static_cast<float>(pilot.horizon) - 1))
            ++passes;
    }
    r.outcome.firstHit = pilot.horizon + 1;
    r.outcome.progress = sp;
    r.outcome.passes = passes;
    r.outcome.endSpeed = v;
    return r;
}

TEST(Autopilot, ContactSearchNeverStepsOverAContact) {
    Autopilot pilot;
    const Road road;
    const Autopilot::Self& self = road.self;
    const std::vector<Body>& bodies = road.bodies;
    const Plan plans[] = {{0, 0}, {1, 0}, {1, 9}, {1, 41}, {1, 111}, {30, 0}, {20, 60}};
    int contacts = 0;
    for (const Plan& plan : plans) {
        Autopilot::Track track;
        pilot.play(self, bodies, plan, &track);
        for (size_t i = 0; i < bodies.size(); ++i) {
            const int expected = contactFrameByFrame(pilot, self, bodies[i], track);
            EXPECT_EQ(pilot.contact(self, bodies[i], track, pilot.horizon), expected)
                << "plan " << plan.flip << "/" << plan.back << ", body " << i;
            if (expected > 0) ++contacts;
        }
    }
    EXPECT_GT(contacts, 0) << "the fixture has contacts to find";
}

// The look-ahead comes out bit for bit as the rules played frame by frame, whichever vehicle the
// speed follows (none, same direction, oncoming, pulling out), with the counter and the front
// search on either frame parity, and where two vehicles are equally near: the one with the lower
// index is followed even when the other one entered the front search's reach first.
TEST(Autopilot, LookAheadFollowsTheRulesFrameByFrame) {
    // Two vehicles level with each other on frame 100 (50 + 100 * 1 == 125 + 100 * 0.25), the
    // one with the higher index within reach from the start, the other from frame 14.
    Road level;
    level.self.speed = 0.5f;
    level.bodies = {Road::body(125, 5.2f, 0.25f, 2.3f), Road::body(50, 5.2f, 1.0f, 2.3f),
                    Road::body(400, 0, -1.6f, 2.3f)};
    // One slower vehicle ahead and nothing else within reach: the player passes it while
    // holding, it stays the one followed, and once it is counted lifting keeps the speed.
    Road alone;
    alone.bodies = {Road::body(30, 5.2f, 0.6f, 2.3f), Road::body(300, 0, -1.6f, 2.3f)};
    struct Case {
        const char* what;
        const Road* road;
        bool fingerDown;
        int followed;  // -1: none
        int pullsOut;  // -1: none
        int countPhase, frontPhase;
    };
    const Road traffic;
    const Case cases[] = {
        {"lifted, following the vehicle ahead", &traffic, false, 3, -1, 0, 0},
        {"held, the other frame parities", &traffic, true, 3, -1, 1, 1},
        {"following an oncoming vehicle", &traffic, false, 0, -1, 1, 0},
        {"following one that pulls out", &traffic, false, 6, 6, 0, 1},
        {"following none yet", &traffic, true, -1, -1, 0, 0},
        {"two vehicles equally near", &level, false, -1, -1, 1, 0},
        {"passing the only vehicle ahead", &alone, false, 0, -1, 0, 1},
    };
    std::vector<Plan> plans = {{0, 0},  {1, 0},   {1, 2},  {1, 13},
                               {1, 81}, {1, 111}, {30, 0}, {20, 60}};
    // Lifting (or pressing, when held) on every few frames around the passes.
    for (int k = 16; k <= 64; k += 4) {
        plans.push_back({1, k});
        plans.push_back({k, 0});
    }
    int ties = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Road road = *c.road;
        road.self.fingerDown = c.fingerDown;
        road.self.countPhase = c.countPhase;
        road.self.frontPhase = c.frontPhase;
        for (Body& b : road.bodies) b.count = b.s;
        if (c.followed >= 0) road.bodies[static_cast<size_t>(c.followed)].followed = true;
        if (c.pullsOut >= 0) road.bodies[static_cast<size_t>(c.pullsOut)].pullsOut = true;
        if (road.bodies.size() > 5) road.bodies[5].overtaken = true;
        Autopilot pilot;
        for (const Plan& plan : plans) {
            const std::string what =
                "plan " + std::to_string(plan.flip) + "/" + std::to_string(plan.back);
            Autopilot::Track track;
            const Autopilot::Outcome o = pilot.play(road.self, road.bodies, plan, &track);
            const PlainLookAhead plain = playPlainly(pilot, road.self, road.bodies, plan);
            ties += plain.ties;
            EXPECT_EQ(o.progress, plain.outcome.progress) << what;
            EXPECT_EQ(o.passes, plain.outcome.passes) << what;
            EXPECT_EQ(o.endSpeed, plain.outcome.endSpeed) << what;
            EXPECT_EQ(o.firstHit, plain.outcome.firstHit) << what;
            EXPECT_EQ(track.lat, plain.track.lat) << what;
            EXPECT_EQ(track.speed, plain.track.speed) << what;
            EXPECT_EQ(track.along, plain.track.along) << what;
        }
    }
    EXPECT_GT(ties, 0) << "the fixture has front searches with two vehicles equally near";

    // The point counts run through zero while the player passes the vehicles (a count just
    // below zero is in the point before it, not in point zero).
    for (int shift = 0; shift <= 300; shift += 5) {
        const bool one = shift % 2 == 1;
        Road road = one ? alone : traffic;
        road.self.count = static_cast<float>(-shift);
        for (Body& b : road.bodies) b.count = b.s - static_cast<float>(shift);
        road.bodies[one ? 0 : 3].followed = true;
        Autopilot pilot;
        for (const Plan& plan : {plans[0], plans[4], plans[6], plans[10], plans[11]}) {
            Autopilot::Track track;
            const Autopilot::Outcome o = pilot.play(road.self, road.bodies, plan, &track);
            const PlainLookAhead plain = playPlainly(pilot, road.self, road.bodies, plan);
            EXPECT_EQ(o.passes, plain.outcome.passes)
                << "counts shifted by " << shift << ", plan " << plan.flip << "/" << plan.back;
            EXPECT_EQ(track.speed, plain.track.speed)
                << "counts shifted by " << shift << ", plan " << plan.flip << "/" << plan.back;
        }
    }
}

// The plans of one frame share their first frames; played together each must come out bit for
// bit as played alone, whatever the finger does now, which vehicle the speed follows and which
// ones the overtake counter already has.
TEST(Autopilot, PlansPlayedTogetherComeOutAsPlayedAlone) {
    struct Case {
        const char* what;
        bool fingerDown;
        int followed;  // body whose speed the player follows (-1: none)
        std::vector<Plan> plans;
    };
    const Case cases[] = {
        {"held: the ladder of holds", true, 3, {{1, 0}, {2, 0}, {4, 0}, {9, 0}, {34, 0}, {111, 0}}},
        {"lifted: stay up or press for k", false, 3, {{0, 0}, {1, 2}, {1, 6}, {1, 46}, {1, 111}}},
        {"the same plan twice", true, -1, {{61, 0}, {61, 0}}},
        {"plans that part late and early", false, 4, {{20, 60}, {1, 0}, {30, 0}, {20, 90}}},
        {"one plan", true, 3, {{18, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Road road;
        road.self.fingerDown = c.fingerDown;
        if (c.followed >= 0) road.bodies[static_cast<size_t>(c.followed)].followed = true;
        road.bodies[5].overtaken = true;
        Autopilot pilot;
        std::vector<Autopilot::Track> tracks;
        std::vector<Autopilot::Outcome> outcomes;
        pilot.playAll(road.self, road.bodies, c.plans, tracks, outcomes);
        ASSERT_EQ(tracks.size(), c.plans.size());
        ASSERT_EQ(outcomes.size(), c.plans.size());
        for (size_t p = 0; p < c.plans.size(); ++p) {
            Autopilot::Track alone;
            const Autopilot::Outcome o = pilot.play(road.self, road.bodies, c.plans[p], &alone);
            const std::string plan =
                "plan " + std::to_string(c.plans[p].flip) + "/" + std::to_string(c.plans[p].back);
            EXPECT_EQ(outcomes[p].progress, o.progress) << plan;
            EXPECT_EQ(outcomes[p].passes, o.passes) << plan;
            EXPECT_EQ(outcomes[p].endSpeed, o.endSpeed) << plan;
            EXPECT_EQ(outcomes[p].firstHit, o.firstHit) << plan;
            EXPECT_EQ(tracks[p].lat, alone.lat) << plan;
            EXPECT_EQ(tracks[p].speed, alone.speed) << plan;
            EXPECT_EQ(tracks[p].along, alone.along) << plan;
        }
    }
}

}  // namespace
