/*
 * Steers followers along the shared road points. The caller owns the target index, point, heading
 * and approach length; advanceTarget updates them, and the heading it leaves is what moveAndTurn
 * drives along. placeOnPoint gives a follower its place on the road. Taking a new target needs at
 * least 2 points in Path_Game::UniformPoints.
 */
#include "race/path_follow.hpp"

#include <spdlog/spdlog.h>

#include "race/path_game.hpp"

namespace path_follow {

namespace {
constexpr float kReachedPercent = 80.0f;
constexpr float kTurnRate = 2.0f;

engine::Vector3 pointAt(int k) {
    const auto& up = Path_Game::UniformPoints;
    const int n = static_cast<int>(up.size());
    k %= n;
    if (k < 0) k += n;
    return up[static_cast<size_t>(k)];
}
}  // namespace

void advanceTarget(const engine::Vector3& position, bool forward, int& targetid,
                   engine::Vector3& targetpoint, engine::Vector3& targetdir, float& maxlen) {
    const int n = static_cast<int>(Path_Game::UniformPoints.size());
    targetdir = targetpoint - position;
    // A zero approach length (two equal points) counts as reached, so nothing gets stuck.
    if (maxlen > 0 && (1 - targetdir.sqrMagnitude() / maxlen) * 100 <= kReachedPercent) return;
    if (forward) {
        targetid = targetid >= n - 1 ? 0 : targetid + 1;
        targetpoint = pointAt(targetid);
        targetdir = pointAt(targetid + 1 == n ? 0 : targetid + 1) - targetpoint;
    } else {
        // The wrap passes over point n - 1: with 100 points, 0 is followed by 98.
        targetid = targetid > 0 ? targetid - 1 : n - 2;
        targetpoint = pointAt(targetid);
        targetdir = pointAt(targetid - 1 < 0 ? n - 2 : targetid - 1) - targetpoint;
    }
    // Squared, like the distance it is compared with: after a 9-unit segment (81) the next point
    // is taken once the squared distance falls below 16.2, about 4 units from the target.
    maxlen = targetdir.sqrMagnitude();
}

void moveAndTurn(engine::Transform& t, const engine::Vector3& targetdir, float step) {
    const engine::Vector3 heading = targetdir.normalized();
    t.setPosition(t.position() + heading * step);
    const engine::Vector3 fwd = t.forward();
    t.setForward(fwd + (heading - fwd) * (engine::Time::deltaTime() * kTurnRate));
}

int placeOnPoint(engine::Transform& t, int id, const char* who, const std::string& name) {
    const auto& up = Path_Game::UniformPoints;
    const int n = static_cast<int>(up.size());
    if (n < 2) {
        spdlog::error("{} '{}': cannot be placed on a road of {} points", who, name, n);
        return -1;
    }
    id %= n;
    if (id < 0) id += n;
    t.setPosition(up[static_cast<size_t>(id)]);
    return id;
}

}  // namespace path_follow
