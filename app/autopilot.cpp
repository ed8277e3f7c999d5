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
float halfLength(engine::Transform* body) {
    if (!body) return 2.5f;
    auto* box = body->gameObject()->getComponent<engine::BoxCollider>();
    return box ? box->size.z * 0.5f : 2.5f;
}

constexpr float kFar = 1e9f;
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

// Looks ahead frame by frame: starting to pass now (speed rising towards full while the finger
// is down), is the vehicle ahead cleared with time left to get back in before the oncoming
// traffic arrives?
bool Autopilot::passFits(float myFactor, float gapToPass, float frontSpeed, float oncomingGap,
                         float oncomingSpeed) const {
    float v = myFactor;
    float gained = 0, onc = oncomingGap;
    for (int k = 0; k < 600; ++k) {
        v += (1 - v) * 0.01f;
        float mine = v * Player::maxspeed;
        gained += mine - frontSpeed;
        onc -= mine + oncomingSpeed;
        if (onc < margin) return false;
        if (gained >= gapToPass) {
            float closing = mine + oncomingSpeed;
            return onc > closing * (framesToDuck + safetyFrames) + margin;
        }
    }
    return false;
}

void Autopilot::Update() {
    GameController* gc = GameController::main;
    Player* p = gc ? gc->_player : nullptr;
    if (!p || !p->running || !p->car || !p->usecontrols) {
        press(false);
        return;
    }
    ++holdFrames_;
    const engine::Vector3 root = p->transform().position();
    const engine::Vector3 fwd = p->transform().forward();
    const engine::Vector3 right = p->transform().right();
    const engine::Vector3 me = p->car->position();
    const float myHalf = halfLength(p->car);
    const float mySpeed = Player::maxspeed * p->vertmultiplier;  // units per frame
    const int n = static_cast<int>(Path_Game::UniformPoints.size());

    float oncomingGap = kFar, oncomingSpeed = 0;  // nearest oncoming body ahead
    float overtakerGap = kFar;                    // same-direction body ahead in the pass lane
    float frontGap = kFar, frontSpeed = 0, frontHalf = 0;  // ahead in the own lane
    float behindGap = kFar, behindSpeed = 0;               // behind in the own lane
    bool ownLaneBusyBeside = false;
    for (AIVehicle* v : gc->_vehicles) {
        if (!v->localcar || (!v->isrunning && !v->iscollided)) continue;
        engine::Vector3 bp = v->localcar->position();
        // Far away, distance along the road in path points (about 9 units each); close by, the
        // distance along the player's heading.
        int pts = (v->targetid - Player::currentid) % n;
        if (pts > n / 2) pts -= n;
        if (pts < -n / 2) pts += n;
        float s =
            std::abs(pts) > 6 ? static_cast<float>(pts) * 9.0f : engine::Vector3::dot(bp - me, fwd);
        float half = myHalf + halfLength(v->localcar);
        float speed = v->isrunning ? v->multiplier * Player::maxspeed : 0.0f;
        if (!v->IsInPlayerDirection) {
            // Oncoming traffic always drives beside the overtaking lane.
            if (s > -half && s - half < oncomingGap) {
                oncomingGap = s - half;
                oncomingSpeed = speed;
            }
            continue;
        }
        float lat = engine::Vector3::dot(bp - root, right);
        bool inPassLane = std::fabs(lat - p->lefttargetval) < 2.6f;
        bool inOwnLane = !inPassLane;
        if (inPassLane && s > -half) overtakerGap = std::min(overtakerGap, s - half);
        if (!inOwnLane) continue;
        if (s > -(half + 3) && s < half + margin) ownLaneBusyBeside = true;
        if (s > 0 && s - half < frontGap) {
            frontGap = s - half;
            frontSpeed = speed;
            frontHalf = half;
        }
        if (s < 0 && -s - half < behindGap) {
            behindGap = -s - half;
            behindSpeed = speed;
        }
    }
    const float closing = mySpeed + oncomingSpeed;
    // Frames until the body is clear of the oncoming lane once the finger is lifted: the
    // lane change eases out (1 - (1 - t)^2, t rising 0.015 a frame) from the overtaking lane,
    // and the oncoming bodies drive at a fixed offset from it on each side of the road.
    {
        const float oncomingLat = GameController::playertrack() == 2 ? 0.0f : -5.4f;
        const float needed = std::max(0.0f, 2.5f - std::fabs(p->lefttargetval - oncomingLat));
        const float span = std::max(0.1f, std::fabs(p->righttargetval - p->lefttargetval));
        const float progress = std::min(0.99f, needed / span);
        framesToDuck = (1.0f - std::sqrt(1.0f - progress)) / 0.015f + 3.0f;
    }
    const bool threatFromBehind = behindGap < 40 && behindSpeed > mySpeed + 0.05f;

    if (std::getenv("LANERUSH_AUTOPILOT_TRACE")) {
        std::printf(
            "f%lld cur %d x %.2f v %.2f hold %d onc %.0f front %.0f behind %.0f/%.2f "
            "busy %d fuel %.1f\n",
            engine::Time::frameCount(), Player::currentid, p->car->localPosition.x,
            p->vertmultiplier, holding_, oncomingGap, frontGap, behindGap, behindSpeed,
            ownLaneBusyBeside, gc->availablefuel);
    }

    if (tapping_) {
        // Second half of a tap: lifting sends the body to the own lane.
        tapping_ = false;
        press(false);
        return;
    }
    if (!holding_ && p->horizsimulation == 0 &&
        std::fabs(p->car->localPosition.x - p->righttargetval) > 0.3f) {
        // Not settled in the own lane (the start position): a short tap puts it there.
        press(true);
        tapping_ = true;
        return;
    }
    if (!holding_) {
        if (holdFrames_ <= 6 || overtakerGap < 40) return;  // one press is one lane change
        bool go = false;
        if (frontGap < 80) {
            // Pass the vehicle ahead: clear its nose by a margin.
            go = passFits(p->vertmultiplier, frontGap + 2 * frontHalf + margin, frontSpeed,
                          oncomingGap, oncomingSpeed);
        } else {
            // Open road: cruise in the fast lane while it stays clear for a while.
            go = oncomingGap > closing * (framesToDuck + 90) + margin;
        }
        // A faster vehicle closing from behind: step aside if the lane allows a short stay.
        if (!go && threatFromBehind) go = oncomingGap > closing * (framesToDuck + 40) + margin;
        if (go) press(true);
        return;
    }
    bool danger =
        oncomingGap < closing * framesToDuck + margin || overtakerGap < mySpeed * 12 + margin;
    // Re-check a pass in progress every frame: give it up while the own lane is still free if it
    // no longer fits before the oncoming traffic.
    // Once close to the vehicle being passed the pass is committed; and a faster vehicle close
    // behind in the own lane makes giving up worse than going on.
    bool followerClose = behindGap < 30 && behindSpeed > frontSpeed;
    if (!danger && frontGap > 10 && frontGap < 80 && !ownLaneBusyBeside && !followerClose)
        danger = !passFits(p->vertmultiplier, frontGap + 2 * frontHalf + margin, frontSpeed,
                           oncomingGap, oncomingSpeed);
    if (danger && !ownLaneBusyBeside) press(false);
}
