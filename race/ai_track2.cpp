/*
 * Drives a vehicle along the uniform points: Start picks offset and direction from the player's
 * road side, SetOnPoint places the vehicle and aims it at the neighbouring point, and Simulate
 * moves it while isrunning is set. The flag, direction and side offset are static, so all these
 * vehicles share them.
 */
#include "race/ai_track2.hpp"

#include <spdlog/spdlog.h>

#include "race/game_controller.hpp"
#include "race/path_follow.hpp"
#include "race/path_game.hpp"
#include "race/player.hpp"

bool AITrack2::isrunning = false;
bool AITrack2::IsInPlayerDirection = true;
float AITrack2::trackdistance = 5;
signed char AITrack2::trackside = 1;

namespace {
// Sideways distance of the bodies on either side of the road (side 2 drives the other way).
constexpr float kSide1Distance = 5.1f;
constexpr float kSide2Distance = -5.2f;
// A vehicle this many points behind the player is sent ahead of it.
constexpr int kBehindMin = 5, kBehindMax = 49;
constexpr int kJumpAhead = 100;

}  // namespace

void AITrack2::Awake() {
    localcar = transform().childCount() > 0 ? transform().getChild(0) : nullptr;
    if (!localcar) spdlog::error("AITrack2 '{}': no body (child 0)", name());
}

void AITrack2::Start() {
    if (GameController::playertrack() == 2) {
        trackdistance = kSide2Distance;
        IsInPlayerDirection = false;
    } else {
        trackdistance = kSide1Distance;
        IsInPlayerDirection = true;
    }
    localcar = transform().childCount() > 0 ? transform().getChild(0) : nullptr;
    // The signs cancel: with trackside 1, side 1 gives 5.1 * 1 and side 2 gives -5.2 * -1, so both
    // put the body at positive x.
    if (localcar)
        localcar->localPosition.x =
            trackdistance * (IsInPlayerDirection ? 1.0f : -1.0f) * static_cast<float>(trackside);
    // Shared flag: each Start halts the whole class, so it has to be set after the last one.
    isrunning = false;
}

void AITrack2::SetOnPoint(int id) {
    id = path_follow::placeOnPoint(transform(), id, "AITrack2", name());
    if (id < 0) return;
    const int n = static_cast<int>(Path_Game::UniformPoints.size());
    finalpos = Path_Game::UniformPoints[static_cast<size_t>(id)];

    targetid = IsInPlayerDirection ? id + 1 : id - 1;
    // With 100 points, going down from 0 wraps to 98 and going up from 99 wraps to 0.
    if (targetid < 0) targetid = n - 2;
    if (targetid >= n) targetid = 0;

    targetpoint = Path_Game::UniformPoints[static_cast<size_t>(targetid)];
    targetdir = targetpoint - transform().position();
    maxlen = targetdir.sqrMagnitude();
    transform().setForward(targetdir.normalized());
    overtaken = false;
}

void AITrack2::Simulate() {
    if (!isrunning) return;
    const int n = static_cast<int>(Path_Game::UniformPoints.size());
    if (n < 2) return;

    path_follow::advanceTarget(transform().position(), IsInPlayerDirection, targetid, targetpoint,
                               targetdir, maxlen);
    path_follow::moveAndTurn(transform(), targetdir, Player::maxspeed * multiplier);

    const int behind = Player::currentid - targetid;
    // With the player at 50, a target of 45 asks for point 150; 46 is too close, and gaps over 49
    // are left alone.
    if (behind >= kBehindMin && behind <= kBehindMax) SetOnPoint(Player::currentid + kJumpAhead);
}
