// The chase camera.
#include "race/cameraa.hpp"

#include <spdlog/spdlog.h>

#include "race/game_controller.hpp"

int Cameraa::id = 0;
bool Cameraa::stopcam = false;

namespace {
// Per-frame easing of the position in modes 0 and 1, and of the view direction.
constexpr float kFollowRate1 = 0.09f, kFollowRate2 = 0.05f;
constexpr float kTurnRate = 0.02f;

engine::Vector3 offsetIn(const engine::Transform& body, engine::Vector3 v) {
    return body.position() + body.forward() * v.z + body.right() * v.x + body.up() * v.y;
}
}  // namespace

void Cameraa::Start() {
    stopcam = false;
    if (!player) {
        spdlog::error("camera: no player object set; the camera will not follow");
        return;
    }
    // The selected body is the only active child of the Player object.
    engine::Transform* body = nullptr;
    // Stops at the first active child. player is then replaced by that body, so the camera follows
    // its position and axes rather than the parent's.
    for (int i = 0; i < player->childCount() && !body; ++i) {
        engine::Transform* child = player->getChild(i);
        if (child->gameObject()->activeInHierarchy()) body = child;
    }
    if (!body) {
        spdlog::warn("camera: '{}' has no active vehicle body; following the object itself",
                     player->gameObject()->name);
        return;
    }
    player = body;
}

void Cameraa::Init() {
    if (!player) return;
    // Jumps straight to the view2 offset without easing. Called before Start, it would use the
    // Player object's frame instead of the body's.
    targetpos = offsetIn(*player, view2);
    transform().setPosition(targetpos);
    const engine::Vector3 aim = player->position() + player->forward() * aimdist;
    facingdir = (aim - transform().position()).normalized();
    transform().setForward(facingdir);
}

void Cameraa::Update() {
    if (stopcam || GameController::ispaused || id < 0 || !player) return;
    engine::Transform& self = transform();
    const engine::Vector3 aim = player->position() + player->forward() * aimdist;
    facingdir = (aim - self.position()).normalized();

    engine::Vector3 view;
    float rate = 0;
    if (id == 0) {
        view = view1;
        rate = kFollowRate1;
    } else if (id == 1) {
        view = view2;
        rate = kFollowRate2;
    } else {
        return;  // unknown mode: aim only, stay put
    }
    targetpos = offsetIn(*player, view);
    // Closes a fixed share of the gap per call: in mode 0 a gap of 10 shrinks to 9.1, then to
    // about 8.28. The share is not scaled by frame time, so the frame rate affects how tightly the
    // camera follows.
    self.setPosition(self.position() + (targetpos - self.position()) * rate);
    const engine::Vector3 fwd = self.forward();
    self.setForward(fwd + (facingdir - fwd) * kTurnRate);
}
