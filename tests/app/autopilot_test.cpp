// The autopilot's look-ahead: when the finger is down under a plan (and under the rest of it,
// seen from a later frame), the contact search that steps over frames on which nothing can
// touch yet, and the plans of one frame played together as each is played alone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/autopilot.hpp"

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
