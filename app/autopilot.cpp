#include "app/autopilot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/physics.hpp"
#include "race/ai_vehicle.hpp"
#include "race/game_controller.hpp"
#include "race/path_game.hpp"
#include "race/player.hpp"

namespace {

// The ladder of hold lengths tried every frame (0: lift now, or stay lifted).
constexpr int kHolds[] = {0, 1, 2, 3, 5, 8, 12, 17, 24, 33, 45, 60, 80, 110};
// The respawner sends a vehicle this many road points ahead of the player.
constexpr int kSpawnPointsAhead = 60;
// The player's lane change and follow rules (see Player::Update).
constexpr float kLaneChangeStep = 0.015f;
constexpr float kFollowGap = 20.0f, kFollowScale = 10.0f;
constexpr float kFollowSlowest = -0.25f, kFollowFastest = 0.15f;
constexpr float kOvertakingFollowSpeed = 0.75f;
// How far ahead the race controller's front search finds the vehicle the player follows.
constexpr float kFrontReach = 100.0f;
// A body turns to its next point within this share of a spacing of the present one.
constexpr float kSwitchShare = 0.4472136f;

struct Extent {
    float halfLength = 2.5f, halfWidth = 1.0f;
};

Extent extentOf(engine::Transform* body) {
    Extent e;
    if (!body) return e;
    if (auto* box = body->gameObject()->getComponent<engine::BoxCollider>()) {
        e.halfLength = box->size.z * 0.5f * std::fabs(body->localScale.z);
        e.halfWidth = box->size.x * 0.5f * std::fabs(body->localScale.x);
    }
    return e;
}

struct RoadPosition {
    float s = 0, lat = 0;
};

// Where `pos` lies on the closed road of uniform points: the length along it and the offset to
// its right, searched on the few segments around `hint`. `segments` holds each segment's start
// and its run from there to the next point.
RoadPosition locate(const std::vector<Autopilot::Segment>& segments,
                    const std::vector<float>& along, engine::Vector3 pos, int hint) {
    const int n = static_cast<int>(segments.size());
    RoadPosition best;
    float bestDist = 1e30f;
    int j = ((hint - 2) % n + n) % n;
    for (int k = -2; k <= 1; ++k, j = j + 1 == n ? 0 : j + 1) {
        const Autopilot::Segment& g = segments[static_cast<size_t>(j)];
        if (g.len2 <= 0) continue;
        const float px = pos.x - g.x, pz = pos.z - g.z;
        const float t = std::clamp((px * g.dx + pz * g.dz) / g.len2, 0.0f, 1.0f);
        const float ex = px - g.dx * t, ez = pz - g.dz * t;
        const float d = ex * ex + ez * ez;
        if (d < bestDist) {
            bestDist = d;
            best.s = along[static_cast<size_t>(j)] + t * g.len;
            // The right of a heading (x, z) is (z, -x), as Transform::right() has it.
            best.lat = (ex * g.dz - ez * g.dx) / g.len;
        }
    }
    return best;
}

}  // namespace

void Autopilot::press(bool down) {
    if (down == holding_) return;
    holding_ = down;
    holdFrames_ = 0;
    engine::Input::setFingerDown(down);
}

void Autopilot::OnDisable() {
    press(false);
}

bool Autopilot::measure(Self& self, std::vector<Body>& bodies) {
    GameController* gc = GameController::main;
    Player* p = gc->_player;
    const auto& up = Path_Game::UniformPoints;
    const int n = static_cast<int>(up.size());
    if (n < 3) return false;
    if (roadOf_ != up.data() || roadSize_ != up.size()) {
        along_.assign(up.size(), 0.0f);
        for (size_t i = 1; i < up.size(); ++i)
            along_[i] = along_[i - 1] + engine::Vector3::distance(up[i], up[i - 1]);
        segments_.resize(up.size());
        for (size_t j = 0; j < up.size(); ++j) {
            const engine::Vector3 a = up[j];
            const engine::Vector3 b = up[(j + 1) % up.size()];
            Segment& g = segments_[j];
            g.x = a.x;
            g.z = a.z;
            g.dx = b.x - a.x;
            g.dz = b.z - a.z;
            g.len2 = g.dx * g.dx + g.dz * g.dz;
            g.len = g.len2 > 0 ? std::sqrt(g.len2) : 0.0f;
        }
        roadOf_ = up.data();
        roadSize_ = up.size();
    }
    const float lap = along_.back() + engine::Vector3::distance(up.front(), up.back());
    const float spacing = lap / static_cast<float>(n);
    auto relative = [lap](float ds) {
        if (ds > lap / 2) {
            ds -= lap;
        } else if (ds < -lap / 2) {
            ds += lap;
        }
        return ds;
    };

    const RoadPosition root =
        locate(segments_, along_, p->transform().position(), Player::currentid);
    const Extent mine = extentOf(p->car);
    self.lat = p->car->localPosition.x;
    self.speed = p->vertmultiplier;
    self.current = p->currentval;
    self.target = p->targetval;
    self.timer = p->timer;
    self.glide = p->horizsimulation;
    self.fingerDown = Player::playerdirection == 1;
    self.laneOvertake = p->lefttargetval;
    self.laneOwn = p->righttargetval;
    self.halfLength = mine.halfLength;
    self.halfWidth = mine.halfWidth;
    self.maxspeed = Player::maxspeed;

    bodies.clear();
    float poolLength = 0, poolWidth = 0;
    // A body heads for the next point once it is within sqrt(0.2) of a spacing of its
    // present one (the switch rule of the player and the traffic).
    const auto countOf = [&](int targetIndex, engine::Vector3 rootPosition) {
        const size_t k = static_cast<size_t>(std::clamp(targetIndex, 0, n - 1));
        const float left = engine::Vector3::distance(up[k], rootPosition) - kSwitchShare * spacing;
        return static_cast<float>(targetIndex) * spacing - left;
    };
    self.spacing = spacing;
    self.countPhase = gc->counter;
    self.frontPhase = gc->counter2;
    self.count = countOf(Player::currentid, p->transform().position());
    for (size_t id = 0; id < gc->_vehicles.size(); ++id) {
        AIVehicle* v = gc->_vehicles[id];
        if (!v->localcar) continue;
        if (sizes_.size() != gc->_vehicles.size()) sizes_.assign(gc->_vehicles.size(), {});
        Size& e = sizes_[id];
        if (e.body != v->localcar) {
            const Extent box = extentOf(v->localcar);
            e = {v->localcar, box.halfLength, box.halfWidth};
        }
        if (!v->isrunning && !v->iscollided) {
            // Waiting in the respawn pool.
            poolLength = std::max(poolLength, e.halfLength);
            poolWidth = std::max(poolWidth, e.halfWidth);
            continue;
        }
        const RoadPosition at = locate(segments_, along_, v->localcar->position(), v->targetid);
        Body b;
        b.s = relative(at.s - root.s);
        b.lat = at.lat - root.lat;
        b.sameDirection = v->IsInPlayerDirection;
        const float speed = v->isrunning ? v->multiplier * Player::maxspeed : 0.0f;
        b.speed = b.sameDirection ? speed : -speed;
        b.halfLength = e.halfLength;
        b.halfWidth = e.halfWidth;
        b.overtaken = v->overtaken;
        b.pullsOut = v->overtakevalue;
        b.followed = p->oppvehicle == &v->transform();
        b.id = static_cast<int>(id);
        if (b.sameDirection) b.count = countOf(v->targetid, v->transform().position());
        bodies.push_back(b);
    }
    // The oncoming vehicles the respawner sends while the plans play: it counts down every
    // second frame and places them a fixed number of points ahead of the player.
    if (!AIVehicle::respawnpool.empty() && gc->respawncounter >= 0) {
        const float dt = std::max(1e-4f, engine::Time::deltaTime());
        int at = 2 * static_cast<int>(std::ceil(std::max(0.0f, gc->respawncounter) / dt)) + 1;
        const int every = 2 * static_cast<int>(std::ceil(AIVehicle::respawntimer / dt));
        for (size_t k = 0; k < AIVehicle::respawnpool.size() && at <= horizon; ++k) {
            Body b;
            b.s = static_cast<float>(kSpawnPointsAhead) * spacing - spacing * 0.5f;
            b.lat = -AIVehicle::revleftdist - root.lat;
            b.sameDirection = false;
            b.speed = -AIVehicle::oppspeed * Player::maxspeed;
            b.halfLength = poolLength;
            b.halfWidth = poolWidth;
            b.appearsAt = at;
            bodies.push_back(b);
            at += std::max(2, every);
        }
    }
    return true;
}

namespace {
// floor(x) as a whole number. Without SSE4.1 std::floor is a long sequence; for the point
// counts here the truncating conversion with a step down for negatives gives the same value.
// Anything outside the conversion's exact range (or not a number) keeps std::floor.
inline float floorOf(float x) {
    if (!(std::fabs(x) < 1073741824.0f)) return std::floor(x);
    const int i = static_cast<int>(x);
    return static_cast<float>(i - (x < static_cast<float>(i) ? 1 : 0));
}
// Whether floor(a) > floor(b). Within the conversion's exact range the whole numbers are
// compared as integers: each one is exactly a float there (below 2^24 every integer is, above
// it the value is whole already), so this is the compare of the two floors as floats.
inline bool floorAbove(float a, float b) {
    if (std::fabs(a) < 1073741824.0f && std::fabs(b) < 1073741824.0f) {
        const int i = static_cast<int>(a), j = static_cast<int>(b);
        return i - (a < static_cast<float>(i) ? 1 : 0) > j - (b < static_cast<float>(j) ? 1 : 0);
    }
    return floorOf(a) > floorOf(b);
}
// Whether the player, `covered` down the road on frame t of a look-ahead, heads for a later
// point than body `b` does.
bool overtakes(const Autopilot::Self& self, const Autopilot::Body& b, float covered, float t) {
    return floorAbove((self.count + covered) / self.spacing,
                      (b.count + b.speed * t) / self.spacing);
}
}  // namespace

float Autopilot::alongAt(const Body& b, const Track& track, int t) {
    if (b.appearsAt == 0) return b.s + b.speed * static_cast<float>(t);
    const size_t at = static_cast<size_t>(b.appearsAt);
    return track.along[at] + b.s + b.speed * static_cast<float>(t - b.appearsAt + 1);
}

// The same-direction bodies: the ones the speed follows and the overtakes count. They all are
// on the road from the start (only oncoming ones are still to be sent). Each joins the front
// search on the first frame it can be within its reach ahead of the player (the player covers
// at most `maxspeed` a frame), so the search looks at few. Also the look-ahead's first state.
void Autopilot::prepare(const Self& self, const std::vector<Body>& bodies,
                        std::vector<Candidate>& joining, State& first, Track& way) const {
    joining.clear();
    first.passed.assign(bodies.size(), 0);
    first.ahead = -1;
    for (size_t i = 0; i < bodies.size(); ++i) {
        const Body& b = bodies[i];
        if (b.followed) first.ahead = static_cast<int>(i);
        if (!b.sameDirection || b.appearsAt != 0) continue;
        first.passed[i] = b.overtaken;
        float from = 0;
        if (b.s >= kFrontReach) {
            if (b.speed >= self.maxspeed) continue;
            from = (b.s - kFrontReach) / (self.maxspeed - b.speed);
        } else if (b.s <= 0) {
            if (b.speed <= 0) continue;
            from = -b.s / b.speed;
        }
        if (from > static_cast<float>(horizon)) continue;
        joining.push_back({b.s, b.speed, static_cast<int>(i), static_cast<int>(from)});
    }
    std::sort(joining.begin(), joining.end(), [](const Candidate& l, const Candidate& r) {
        return l.from < r.from || (l.from == r.from && l.body < r.body);
    });
    first.t = 0;
    first.joined = 0;
    first.passes = 0;
    first.x = self.lat;
    first.v = self.speed;
    first.current = self.current;
    first.target = self.target;
    first.timer = self.timer;
    first.glide = self.glide;
    first.down = self.fingerDown;
    first.sp = 0;
    startTrack(way);
    way.lat[0] = first.x;
    way.speed[0] = first.v;
    way.along[0] = 0;
}

void Autopilot::startTrack(Track& way) const {
    const size_t frames = static_cast<size_t>(horizon) + 1;
    way.lat.resize(frames);
    way.speed.resize(frames);
    way.along.resize(frames);
}

// Plays `plan` on from the frame after `st.t` up to frame `last`.
void Autopilot::advance(const Self& self, const std::vector<Body>& bodies, Plan plan,
                        const std::vector<Candidate>& joining, State& st, Track& way,
                        int last) const {
    float x = st.x, v = st.v, current = st.current, target = st.target, timer = st.timer;
    int glide = st.glide;
    bool down = st.down;
    float sp = st.sp;
    int ahead = st.ahead;
    size_t joined = st.joined;
    std::vector<char>& passed = st.passed;
    const float lo = std::min(self.laneOvertake, self.laneOwn);
    const float hi = std::max(self.laneOvertake, self.laneOwn);
    float* const wayLat = way.lat.data();
    float* const waySpeed = way.speed.data();
    float* const wayAlong = way.along.data();
    const Candidate* const cands = joining.data();
    const size_t candCount = joining.size();
    // What the rules read of the vehicle the speed follows, kept while it stays the same one.
    float aS = 0, aSpeed = 0, aCount = 0, aBack = 0, aBase = 0;
    bool aSame = false, aPulls = false, aPassed = false;
    const auto follow = [&](int i) {
        const Body& a = bodies[static_cast<size_t>(i)];
        aS = a.s;
        aSpeed = a.speed;
        aCount = a.count;
        aSame = a.sameDirection;
        aPulls = a.pullsOut;
        aPassed = passed[static_cast<size_t>(i)];
        // The gap is kept behind the vehicle's own back: for one sent against the player
        // since it was found, that is the side away from the player.
        aBack = a.sameDirection ? kFollowGap : -kFollowGap;
        aBase = std::fabs(a.speed) / self.maxspeed;
    };
    if (ahead >= 0) follow(ahead);
    const int first = st.t + 1;
    const bool spacingPositive = self.spacing > 0;
    // The finger changes only on the plan's flip and back frames.
    bool want = plan.down(self.fingerDown, first);
    // The overtake counter and the front search each run on every second frame.
    bool countNow = (self.countPhase + first) % 2 == 0;
    bool frontNow = (self.frontPhase + first) % 2 == 0;
    for (int t = first; t <= last; ++t, countNow = !countNow, frontNow = !frontNow) {
        if (t == plan.flip || t == plan.back) want = plan.down(self.fingerDown, t);
        if (want != down) {
            down = want;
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
            timer += kLaneChangeStep;
            if (timer > 1) {
                timer = 1;
                glide = 0;
            }
        }
        // The traffic moves before the player does: its speed rule sees the vehicles where
        // they are on this frame and itself where it was.
        const float now = static_cast<float>(t);
        // The overtake counter runs after the traffic has moved and before the player does,
        // and both turn to their next point by where they were the frame before they moved:
        // it compares the player two frames back with the traffic one frame back. It is
        // followed here for the vehicle the speed follows (the others are counted at the end).
        if (countNow && ahead >= 0 && !aPassed && aSame) {
            const float twoBack = t >= 2 ? wayAlong[t - 2] : -self.speed * self.maxspeed;
            const float mine = self.count + twoBack, its = aCount + aSpeed * (now - 1);
            // Dividing by a positive spacing keeps the order, and so does the floor: a player
            // not beyond the vehicle's count cannot head for a later point.
            if (!(spacingPositive && mine <= its) &&
                floorAbove(mine / self.spacing, its / self.spacing)) {
                passed[static_cast<size_t>(ahead)] = 1;
                aPassed = true;
                ++st.passes;
            }
        }
        // The front search (also with the finger down): the nearest same-direction vehicle
        // within reach ahead; with none in reach the last one stays.
        if (frontNow) {
            int nearest = -1;
            float nearestGap = kFrontReach;
            while (joined < candCount && cands[joined].from <= t) ++joined;
            for (size_t k = 0; k < joined; ++k) {
                const Candidate& c = cands[k];
                const float gap = c.s + c.speed * now - sp;
                if (gap > 0 && gap <= nearestGap && (gap < nearestGap || c.body < nearest)) {
                    nearest = c.body;
                    nearestGap = gap;
                }
            }
            if (nearest >= 0 && nearest != ahead) {
                ahead = nearest;
                follow(ahead);
            }
        }
        if (down) {
            v += (1 - v) * 0.01f;
        } else if (ahead >= 0) {
            // Lifted: the speed follows the vehicle the front search found.
            if (aPulls) {
                v = kOvertakingFollowSpeed;
            } else if (!aPassed) {
                const float g = (aS + aSpeed * now - aBack - sp) / kFollowScale;
                v = aBase + std::clamp(g, kFollowSlowest, kFollowFastest);
            }
        }
        sp += v * self.maxspeed;
        wayLat[t] = x;
        waySpeed[t] = v;
        wayAlong[t] = sp;
    }
    st.t = std::max(st.t, last);
    st.x = x;
    st.v = v;
    st.current = current;
    st.target = target;
    st.timer = timer;
    st.glide = glide;
    st.down = down;
    st.sp = sp;
    st.ahead = ahead;
    st.joined = joined;
}

// The outcome of a look-ahead played to its end.
Autopilot::Outcome Autopilot::finish(const Self& self, const std::vector<Body>& bodies,
                                     const State& st, const Track& way) const {
    Outcome out;
    out.firstHit = horizon + 1;
    out.passes = st.passes;
    const float end = static_cast<float>(horizon);
    for (size_t i = 0; i < bodies.size(); ++i) {
        const Body& b = bodies[i];
        if (st.passed[i] || !b.sameDirection || b.appearsAt != 0) continue;
        if (overtakes(self, b, way.along[static_cast<size_t>(horizon - 1)], end - 1)) ++out.passes;
    }
    out.progress = st.sp;
    out.endSpeed = st.v;
    return out;
}

Autopilot::Outcome Autopilot::play(const Self& self, const std::vector<Body>& bodies, Plan plan,
                                   Track* track) const {
    thread_local Track own;
    thread_local std::vector<Candidate> joining;
    thread_local State st;
    Track& way = track ? *track : own;
    prepare(self, bodies, joining, st, way);
    advance(self, bodies, plan, joining, st, way, horizon);
    return finish(self, bodies, st, way);
}

namespace {
// The first frame of a look-ahead on which the two plans hold the finger differently
// (past `horizon`: never). The finger changes only on a plan's flip and back frames.
int branchFrame(const Autopilot::Plan& a, const Autopilot::Plan& b, bool now, int horizon) {
    int first = horizon + 1;
    for (int t : {1, a.flip, a.back, b.flip, b.back})
        if (t >= 1 && t < first && a.down(now, t) != b.down(now, t)) first = t;
    return first;
}
}  // namespace

void Autopilot::playAll(const Self& self, const std::vector<Body>& bodies,
                        const std::vector<Plan>& plans, std::vector<Track>& tracks,
                        std::vector<Outcome>& outcomes) const {
    tracks.resize(plans.size());
    outcomes.resize(plans.size());
    if (plans.empty()) return;
    // The plans of one frame mostly share their start: "hold k frames, then lift" for a
    // ladder of k. The one that keeps to its start longest is played first; each other one
    // goes on from that one's state on the frame before the two part, so the frames they
    // share are played once. A look-ahead's frame depends only on the state before it and on
    // the finger, so each plan's outcome and way are those it would have on its own.
    size_t base = 0;
    const auto reach = [](const Plan& p) { return std::max(p.flip, p.back); };
    for (size_t i = 1; i < plans.size(); ++i)
        if (reach(plans[i]) > reach(plans[base])) base = i;
    struct Branch {
        int frame = 0;
        size_t plan = 0;
    };
    thread_local std::vector<Branch> branches;
    thread_local std::vector<State> states;
    thread_local std::vector<Candidate> joining;
    branches.clear();
    for (size_t i = 0; i < plans.size(); ++i)
        if (i != base)
            branches.push_back({branchFrame(plans[i], plans[base], self.fingerDown, horizon), i});
    std::sort(branches.begin(), branches.end(), [](const Branch& l, const Branch& r) {
        return l.frame < r.frame || (l.frame == r.frame && l.plan < r.plan);
    });
    if (states.size() < plans.size()) states.resize(plans.size());
    State& st = states[base];
    prepare(self, bodies, joining, st, tracks[base]);
    for (const Branch& br : branches) {
        advance(self, bodies, plans[base], joining, st, tracks[base],
                std::min(br.frame - 1, horizon));
        states[br.plan] = st;
    }
    advance(self, bodies, plans[base], joining, st, tracks[base], horizon);
    outcomes[base] = finish(self, bodies, st, tracks[base]);
    for (const Branch& br : branches) {
        Track& way = tracks[br.plan];
        State& own = states[br.plan];
        startTrack(way);
        const size_t shared = static_cast<size_t>(own.t) + 1;
        const Track& from = tracks[base];
        std::copy_n(from.lat.begin(), shared, way.lat.begin());
        std::copy_n(from.speed.begin(), shared, way.speed.begin());
        std::copy_n(from.along.begin(), shared, way.along.begin());
        advance(self, bodies, plans[br.plan], joining, own, way, horizon);
        outcomes[br.plan] = finish(self, bodies, own, way);
    }
}

int Autopilot::contact(const Self& self, const Body& b, const Track& track, int last) const {
    const float reachAlong = self.halfLength + b.halfLength + marginAlong;
    const float reachAcross = self.halfWidth + b.halfWidth + marginAcross;
    // The most the distance along the road and across it can change in one frame: the
    // skips below never step over a frame of contact.
    const float alongRate = std::max(std::fabs(b.speed), std::fabs(b.speed - self.maxspeed));
    const float acrossRate =
        2 * kLaneChangeStep * std::fabs(self.laneOvertake - self.laneOwn) + 1e-3f;
    for (int t = std::max(1, b.appearsAt); t <= last;) {
        const size_t k = static_cast<size_t>(t);
        const float along = std::fabs(alongAt(b, track, t) - track.along[k]) - reachAlong;
        const float across = std::fabs(track.lat[k] - b.lat) - reachAcross;
        if (along < 0 && across < 0) return t;
        const float skip = std::max(along / alongRate, across / acrossRate);
        t += std::max(1, static_cast<int>(skip));
    }
    return 0;
}

float Autopilot::score(const Outcome& o) const {
    return o.progress + passValue * static_cast<float>(o.passes) + speedValue * o.endSpeed -
           (o.firstHit <= horizon ? lateHitCost : 0.0f);
}

bool Autopilot::onPlan(const Self& self, const std::vector<Body>& bodies, int age) const {
    if (age >= static_cast<int>(planTrack_.lat.size())) return false;
    const size_t k = static_cast<size_t>(age);
    if (std::fabs(self.lat - planTrack_.lat[k]) > driftLane ||
        std::fabs(self.speed - planTrack_.speed[k]) > driftSpeed)
        return false;
    for (const Body& b : bodies) {
        if (b.appearsAt != 0) continue;
        const int at = b.id >= 0 && b.id < static_cast<int>(planIndexOf_.size())
                           ? planIndexOf_[static_cast<size_t>(b.id)]
                           : -1;
        // A vehicle the plan did not see (sent or placed since).
        if (at < 0) return false;
        const Body& was = planBodies_[static_cast<size_t>(at)];
        if (was.sameDirection != b.sameDirection) return false;
        // The overtake counter took a vehicle the plan did not see it take.
        if (b.overtaken && !was.overtaken &&
            !(age >= 1 && overtakes(planSelf_, was, age >= 2 ? planTrack_.along[k - 2] : 0.0f,
                                    static_cast<float>(age - 1))))
            return false;
        const float foreseen = alongAt(was, planTrack_, age) - planTrack_.along[k];
        if (std::fabs(b.s - foreseen) > driftAlong || std::fabs(b.lat - was.lat) > driftAcross)
            return false;
    }
    return true;
}

void Autopilot::keep(const Self& self, const std::vector<Body>& bodies, Plan plan, int firstHit,
                     Track& track) {
    havePlan_ = true;
    planHit_ = firstHit;
    planFrom_ = self.fingerDown;
    planAge_ = 1;
    plan_ = plan;
    std::swap(planTrack_, track);
    planBodies_ = bodies;
    planSelf_ = self;
    planIndexOf_.assign(GameController::main->_vehicles.size(), -1);
    for (size_t i = 0; i < planBodies_.size(); ++i) {
        const int id = planBodies_[i].id;
        if (id >= 0 && id < static_cast<int>(planIndexOf_.size()))
            planIndexOf_[static_cast<size_t>(id)] = static_cast<int>(i);
    }
}

void Autopilot::Update() {
    GameController* gc = GameController::main;
    Player* p = gc ? gc->_player : nullptr;
    if (!p || !p->running || !p->car || !p->usecontrols) {
        press(false);
        havePlan_ = false;
        return;
    }
    ++holdFrames_;
    if (tapping_) {
        // Second half of a tap: lifting sends the body to the own lane.
        tapping_ = false;
        press(false);
        return;
    }
    if (!holding_ && p->horizsimulation == 0 &&
        std::fabs(p->car->localPosition.x - p->righttargetval) > 0.3f &&
        std::fabs(p->car->localPosition.x - p->lefttargetval) > 0.3f) {
        // Between the lanes (the start position): a short tap puts it in the own lane.
        press(true);
        tapping_ = true;
        havePlan_ = false;
        return;
    }

    Self self;
    thread_local std::vector<Body> bodies;
    if (!measure(self, bodies)) return;

    // Follow the chosen plan for a few frames while the race goes as it foresaw and its first
    // contact stays beyond the frames it commits to. When the race drifts from the foresight,
    // the rest of the same plan is played on what is measured now and kept while it is clear.
    thread_local Track way;
    ++sinceFutures_;
    // How long the followed plan still holds (-1: the futures start afresh).
    int keptHold = -1;
    if (havePlan_ && holding_ == plan_.down(planFrom_, planAge_)) {
        const int t = planAge_ + 1;
        const bool asForeseen = planHit_ - t > commitFrames && onPlan(self, bodies, planAge_);
        const Plan rest = plan_.after(planAge_);
        if (sinceFutures_ < replanEvery) {
            if (asForeseen) {
                planAge_ = t;
                press(plan_.down(planFrom_, t));
                return;
            }
            Outcome o = play(self, bodies, rest, &way);
            for (size_t i = 0; i < bodies.size(); ++i) {
                const int hit = contact(self, bodies[i], way, o.firstHit - 1);
                if (hit > 0) o.firstHit = hit;
            }
            if (o.firstHit > commitFrames + 1) {
                keep(self, bodies, rest, o.firstHit, way);
                press(rest.down(self.fingerDown, 1));
                return;
            }
        } else if (asForeseen) {
            if (self.fingerDown)
                keptHold = rest.flip > 0 ? rest.flip - 1 : kHolds[std::size(kHolds) - 1];
            else
                keptHold = rest.flip == 1 && rest.back > 1 ? rest.back - 1 : 0;
        }
    }

    // The futures: hold k more frames, then lift (0: lift now, or stay lifted). While the
    // followed plan is still as foreseen, only the holds near its own (and it), lifting at
    // once and the longest hold are played again.
    thread_local std::vector<Plan> plans;
    plans.clear();
    const auto planFor = [&](int hold) {
        if (self.fingerDown) return Plan{hold + 1, 0};
        return hold > 0 ? Plan{1, hold + 1} : Plan{0, 0};
    };
    const int holds = static_cast<int>(std::size(kHolds));
    int near = 0;
    for (int i = 1; i < holds; ++i)
        if (std::abs(kHolds[i] - keptHold) < std::abs(kHolds[near] - keptHold)) near = i;
    for (int i = 0; i < holds; ++i)
        if (keptHold < 0 || i == 0 || i == holds - 1 || std::abs(i - near) <= 2)
            plans.push_back(planFor(kHolds[i]));
    if (keptHold >= 0 && kHolds[near] != keptHold) plans.push_back(planFor(keptHold));

    thread_local std::vector<Track> tracks;
    thread_local std::vector<Outcome> outcomes;
    playAll(self, bodies, plans, tracks, outcomes);
    Plan bestPlan = plans.front();
    size_t bestTrack = 0;
    Outcome best;
    best.firstHit = -1;
    bool bestClear = false;
    float bestScore = 0;
    for (size_t p = 0; p < plans.size(); ++p) {
        const Plan& plan = plans[p];
        const Track& way = tracks[p];
        Outcome o = outcomes[p];
        // Only a plan that could beat the best one needs its contacts looked for.
        if (bestClear && score(o) <= bestScore + 0.5f) continue;
        for (size_t i = 0; i < bodies.size(); ++i) {
            const int hit = contact(self, bodies[i], way, o.firstHit - 1);
            if (hit > 0) {
                o.firstHit = hit;
                o.hitBody = static_cast<int>(i);
            }
        }
        const bool clear = o.firstHit > commitFrames;
        bool better;
        if (clear != bestClear) {
            better = clear;
        } else if (clear) {
            better = score(o) > bestScore + 0.5f;
        } else {
            better = o.firstHit > best.firstHit;
        }
        if (better) {
            best = o;
            bestPlan = plan;
            bestClear = clear;
            bestScore = score(o);
            bestTrack = p;
        }
    }

    if (!bestClear) boxedIn_ = true;
    sinceFutures_ = 0;
    keep(self, bodies, bestPlan, bestClear ? best.firstHit : 0, tracks[bestTrack]);

    if (std::getenv("LANERUSH_AUTOPILOT_TRACE")) {
        std::printf("f%lld cur %d x %.2f v %.2f hold %d plan %d/%d hit %d prog %.0f fuel %.1f\n",
                    engine::Time::frameCount(), Player::currentid, p->car->localPosition.x,
                    p->vertmultiplier, holding_, bestPlan.flip, bestPlan.back, best.firstHit,
                    best.progress, gc->availablefuel);
        if (std::getenv("LANERUSH_AUTOPILOT_TRACE")[0] == '2')
            for (const Body& b : bodies)
                if (!b.sameDirection || std::fabs(b.s) < 80)
                    std::printf("   %s s %.1f lat %.2f speed %.2f at %d%s%s\n",
                                b.sameDirection ? "same" : "onc", b.s, b.lat, b.speed, b.appearsAt,
                                b.pullsOut ? " pulls" : "", b.followed ? " followed" : "");
        if (best.hitBody >= 0 && best.firstHit <= horizon) {
            const Body& b = bodies[static_cast<size_t>(best.hitBody)];
            std::printf("   hit body s %.1f lat %.2f speed %.2f len %.1f wid %.1f same %d at %d\n",
                        b.s, b.lat, b.speed, b.halfLength, b.halfWidth, b.sameDirection,
                        b.appearsAt);
        }
    }
    press(bestPlan.down(self.fingerDown, 1));
}
