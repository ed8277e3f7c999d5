#include "app/autopilot.hpp"

#include <algorithm>
#include <cmath>

#include "race/ai_vehicle.hpp"
#include "race/game_controller.hpp"
#include "race/path_game.hpp"
#include "race/player.hpp"

namespace {
// Path points from the player to `id` in the direction of travel, in (-n/2, n/2].
int ahead(int id, int cur, int n) {
    int d = (id - cur) % n;
    if (d > n / 2) d -= n;
    if (d <= -n / 2) d += n;
    return d;
}
}  // namespace

void Autopilot::press(bool down) {
    if (down == holding_) return;
    holding_ = down;
    engine::Input::setFingerDown(down);
}

void Autopilot::OnDisable() { press(false); }

void Autopilot::Update() {
    GameController* gc = GameController::main;
    if (!gc || !gc->_player || !gc->_player->running) {
        press(false);
        return;
    }
    const int n = static_cast<int>(Path_Game::UniformPoints.size());
    if (n == 0) return;
    const int cur = Player::currentid;

    int nearestOncoming = 1 << 20;  // points ahead of the closest oncoming vehicle
    int frontAhead = 1 << 20;       // the closest same-direction vehicle ahead
    bool alongside = false;         // a same-direction vehicle beside or just ahead of us
    for (AIVehicle* v : gc->_vehicles) {
        if (!v->isrunning && !v->iscollided) continue;
        int d = ahead(v->targetid, cur, n);
        if (!v->IsInPlayerDirection) {
            if (d >= -2) nearestOncoming = std::min(nearestOncoming, d);
        } else {
            if (d >= 0) frontAhead = std::min(frontAhead, d);
            if (d >= -2 && d <= 2) alongside = true;
        }
    }

    if (!holding_) {
        if (frontAhead <= frontWindow && nearestOncoming > clearAheadToPullOut) press(true);
        return;
    }
    // In the overtaking lane: get back in once nothing is beside us, or when oncoming traffic
    // comes too close (then only if the lane beside is free).
    bool passed = !alongside && frontAhead > 3;
    bool danger = nearestOncoming <= abortMargin;
    if (passed || (danger && !alongside)) press(false);
}
