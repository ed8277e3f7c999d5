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
}  // namespace

void Autopilot::press(bool down) {
    if (down == holding_) return;
    holding_ = down;
    holdFrames_ = 0;
    engine::Input::setFingerDown(down);
}

void Autopilot::OnDisable() { press(false); }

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

    float oncomingAhead = 1e9f;   // nearest oncoming body ahead in the overtaking lane
    float overtakerAhead = 1e9f;  // nearest same-direction body ahead in the overtaking lane
    bool ownLaneBusyBeside = false;
    const int n = static_cast<int>(Path_Game::UniformPoints.size());
    for (AIVehicle* v : gc->_vehicles) {
        if (!v->localcar || (!v->isrunning && !v->iscollided)) continue;
        engine::Vector3 bp = v->localcar->position();
        // Far away, distance along the road in path points (about 9 units each); close by, the
        // distance along the player's heading.
        int pts = (v->targetid - Player::currentid) % n;
        if (pts > n / 2) pts -= n;
        if (pts < -n / 2) pts += n;
        float s = std::abs(pts) > 6 ? static_cast<float>(pts) * 9.0f
                                    : engine::Vector3::dot(bp - me, fwd);
        float half = myHalf + halfLength(v->localcar);
        if (!v->IsInPlayerDirection) {
            // Oncoming traffic always drives beside the overtaking lane.
            if (s > -half) oncomingAhead = std::min(oncomingAhead, s - half);
            continue;
        }
        float lat = engine::Vector3::dot(bp - root, right);
        bool inPassLane = std::fabs(lat - p->lefttargetval) < 2.6f;
        bool inOwnLane = std::fabs(lat - p->righttargetval) < 2.6f;
        if (inPassLane && s > -half) overtakerAhead = std::min(overtakerAhead, s - half);
        if (inOwnLane && s > -(half + 3) && s < half + margin) ownLaneBusyBeside = true;
    }
    // How close oncoming traffic may come before ducking back: the distance both close while
    // the body leaves the overtaking lane.
    float closing = mySpeed + Player::maxspeed * 0.9f;
    float duckDistance = closing * framesToDuck + margin;

    if (std::getenv("LANERUSH_AUTOPILOT_TRACE") && engine::Time::frameCount() % 30 == 0) {
        std::printf("f%lld cur %d x %.2f v %.2f hold %d onc %.0f ovt %.0f busy %d fuel %.1f\n",
                    engine::Time::frameCount(), Player::currentid, p->car->localPosition.x,
                    p->vertmultiplier, holding_, oncomingAhead, overtakerAhead, ownLaneBusyBeside,
                    gc->availablefuel);
    }

    if (!holding_) {
        bool clear = oncomingAhead > clearToPullOut && overtakerAhead > 40;
        // Wait a few frames after ducking so one press is one lane change.
        if (clear && holdFrames_ > 10) press(true);
        return;
    }
    bool danger = oncomingAhead < duckDistance || overtakerAhead < mySpeed * 12 + margin;
    if (danger && !ownLaneBusyBeside) press(false);
}
