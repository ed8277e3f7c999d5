// The autopilot's look-ahead: when the finger is down under a plan (and under the rest of it,
// seen from a later frame), and the contact search that steps over frames on which nothing can
// touch yet.
#include <gtest/gtest.h>

#include <cmath>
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

TEST(Autopilot, ContactSearchNeverStepsOverAContact) {
    Autopilot pilot;
    // The player in its own lane on the side where the oncoming traffic drives in the
    // overtaking lane.
    Autopilot::Self self;
    self.laneOvertake = 0;
    self.laneOwn = 4.5f;
    self.lat = self.current = self.target = 4.5f;
    self.speed = 0.8f;
    self.timer = 1;

    auto body = [](float s, float lat, float speed, float halfLength, int appearsAt = 0) {
        Body b;
        b.s = s;
        b.lat = lat;
        b.speed = speed;
        b.halfLength = halfLength;
        b.sameDirection = speed > 0;
        b.appearsAt = appearsAt;
        return b;
    };
    const std::vector<Body> bodies = {
        body(300, 0, -1.6f, 2.3f),      // oncoming, fast
        body(120, 0, -0.5f, 5.0f),      // oncoming bus, slow
        body(537, 0, -1.0f, 2.3f, 20),  // oncoming, still to be sent
        body(40, 5.2f, 0.8f, 2.3f),     // same direction ahead, as fast as the player
        body(15, 5.2f, 0.6f, 4.5f),     // same direction ahead, slower (a truck)
        body(-30, 5.2f, 1.3f, 2.3f),    // same direction behind, faster
        body(-5, 2.6f, 0.9f, 2.3f),     // pulling out between the lanes
        body(2000, 5.2f, 0.7f, 2.3f),   // far ahead
    };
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

}  // namespace
