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
// its right, searched on the few segments around `hint`.
RoadPosition locate(const std::vector<engine::Vector3>& up, const std::vector<float>& along,
                    engine::Vector3 pos, int hint) {
    const int n = static_cast<int>(up.size());
    RoadPosition best;
    float bestDist = 1e30f;
    for (int k = -3; k <= 2; ++k) {
        const int j = ((hint + k) % n + n) % n;
        const engine::Vector3 a = up[static_cast<size_t>(j)];
        const engine::Vector3 b = up[static_cast<size_t>((j + 1) % n)];
        const float dx = b.x - a.x, dz = b.z - a.z;
        const float len2 = dx * dx + dz * dz;
        if (len2 <= 0) continue;
        const float px = pos.x - a.x, pz = pos.z - a.z;
        const float t = std::clamp((px * dx + pz * dz) / len2, 0.0f, 1.0f);
        const float ex = px - dx * t, ez = pz - dz * t;
        const float d = ex * ex + ez * ez;
        if (d < bestDist) {
            bestDist = d;
            const float len = std::sqrt(len2);
            best.s = along[static_cast<size_t>(j)] + t * len;
            // The right of a heading (x, z) is (z, -x), as Transform::right() has it.
            best.lat = (ex * dz - ez * dx) / len;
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
        roadOf_ = up.data();
        roadSize_ = up.size();
    }
    const float lap = along_.back() + engine::Vector3::distance(up.front(), up.back());
    const float spacing = lap / static_cast<float>(n);
    auto relative = [lap](float ds) {
        ds = std::fmod(ds, lap);
        if (ds > lap / 2) ds -= lap;
        if (ds < -lap / 2) ds += lap;
        return ds;
    };

    const RoadPosition root = locate(up, along_, p->transform().position(), Player::currentid);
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
    for (AIVehicle* v : gc->_vehicles) {
        if (!v->localcar) continue;
        const Extent e = extentOf(v->localcar);
        if (!v->isrunning && !v->iscollided) {
            // Waiting in the respawn pool.
            poolLength = std::max(poolLength, e.halfLength);
            poolWidth = std::max(poolWidth, e.halfWidth);
            continue;
        }
        const RoadPosition at = locate(up, along_, v->localcar->position(), v->targetid);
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

Autopilot::Outcome Autopilot::play(const Self& self, const std::vector<Body>& bodies,
                                   int hold) const {
    Outcome out;
    out.firstHit = horizon + 1;
    float x = self.lat, v = self.speed, current = self.current, target = self.target;
    float timer = self.timer;
    int glide = self.glide;
    bool down = self.fingerDown;
    float sp = 0;
    thread_local std::vector<float> s;
    thread_local std::vector<char> live, passed;
    s.resize(bodies.size());
    live.resize(bodies.size());
    passed.resize(bodies.size());
    int ahead = -1;
    for (size_t i = 0; i < bodies.size(); ++i) {
        s[i] = bodies[i].s;
        live[i] = bodies[i].appearsAt == 0;
        passed[i] = bodies[i].overtaken;
        if (bodies[i].followed) ahead = static_cast<int>(i);
    }
    const float lo = std::min(self.laneOvertake, self.laneOwn);
    const float hi = std::max(self.laneOvertake, self.laneOwn);
    for (int t = 1; t <= horizon; ++t) {
        // The finger: down for frames 1..hold, up afterwards.
        const bool want = t <= hold;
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
        if (down) {
            v += (1 - v) * 0.01f;
        } else {
            // Lifted: the speed follows the vehicle ahead, the nearest same-direction one
            // within reach of the front search; with none in reach the last one found stays.
            int nearest = -1;
            for (size_t i = 0; i < bodies.size(); ++i) {
                if (!live[i] || !bodies[i].sameDirection) continue;
                const float gap = s[i] - sp;
                if (gap <= 0 || gap >= kFrontReach) continue;
                if (nearest < 0 || s[i] < s[static_cast<size_t>(nearest)])
                    nearest = static_cast<int>(i);
            }
            if (nearest >= 0) ahead = nearest;
            if (ahead >= 0) {
                const Body& a = bodies[static_cast<size_t>(ahead)];
                const size_t k = static_cast<size_t>(ahead);
                if (a.pullsOut) {
                    v = kOvertakingFollowSpeed;
                } else if (!passed[k]) {
                    const float g = (s[k] - kFollowGap - sp) / kFollowScale;
                    v = a.speed / self.maxspeed + std::clamp(g, kFollowSlowest, kFollowFastest);
                }
            }
        }
        sp += v * self.maxspeed;
        for (size_t i = 0; i < bodies.size(); ++i) {
            const Body& b = bodies[i];
            if (!live[i]) {
                if (b.appearsAt != t) continue;
                live[i] = 1;
                s[i] = sp + b.s;
            }
            const float before = s[i] - sp + v * self.maxspeed;
            s[i] += b.speed;
            const float gap = s[i] - sp;
            if (b.sameDirection && !passed[i] && before > 0 && gap <= 0) {
                ++out.passes;
                passed[i] = 1;
            }
            if (std::fabs(gap) < self.halfLength + b.halfLength + marginAlong &&
                std::fabs(x - b.lat) < self.halfWidth + b.halfWidth + marginAcross &&
                out.firstHit > horizon) {
                out.firstHit = t;
                out.hitBody = static_cast<int>(i);
                // Only the first contact counts; nothing after it will be played.
                if (t <= commitFrames) {
                    out.progress = sp;
                    return out;
                }
            }
        }
    }
    out.progress = sp;
    out.endSpeed = v;
    return out;
}

float Autopilot::score(const Outcome& o) const {
    return o.progress + passValue * static_cast<float>(o.passes) + speedValue * o.endSpeed -
           (o.firstHit <= horizon ? lateHitCost : 0.0f);
}

void Autopilot::Update() {
    GameController* gc = GameController::main;
    Player* p = gc ? gc->_player : nullptr;
    if (!p || !p->running || !p->car || !p->usecontrols) {
        press(false);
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
        return;
    }

    Self self;
    thread_local std::vector<Body> bodies;
    if (!measure(self, bodies)) return;

    int bestHold = holding_ ? 1 : 0;
    Outcome best;
    best.firstHit = -1;
    for (int hold : kHolds) {
        const Outcome o = play(self, bodies, hold);
        const bool clear = o.firstHit > commitFrames;
        const bool bestClear = best.firstHit > commitFrames;
        bool better;
        if (clear != bestClear) {
            better = clear;
        } else if (clear) {
            better = score(o) > score(best) + 0.5f;
        } else {
            better = o.firstHit > best.firstHit;
        }
        if (better) {
            best = o;
            bestHold = hold;
        }
    }

    if (best.firstHit <= commitFrames) boxedIn_ = true;
    if (std::getenv("LANERUSH_AUTOPILOT_TRACE")) {
        std::printf("f%lld cur %d x %.2f v %.2f hold %d plan %d hit %d prog %.0f fuel %.1f\n",
                    engine::Time::frameCount(), Player::currentid, p->car->localPosition.x,
                    p->vertmultiplier, holding_, bestHold, best.firstHit, best.progress,
                    gc->availablefuel);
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
    press(bestHold > 0);
}
