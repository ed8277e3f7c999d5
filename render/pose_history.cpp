/*
 * Keeps two snapshots of world poses, keyed by object address, and blends between them at draw
 * time. capture() moves the latest snapshot back one step, and pose() falls back to a newer pose
 * whenever the two cannot be paired.
 */
#include "render/pose_history.hpp"

namespace render {

Pose worldPose(const engine::GameObject& object) {
    const engine::Transform& t = object.transform();
    return {t.position(), t.rotation(), t.lossyScale()};
}

void PoseHistory::capture(const engine::Runtime& runtime) {
    // After the swap current_ holds the oldest snapshot, which is then dropped.
    previous_.swap(current_);
    current_.clear();
    current_.reserve(previous_.size() + 16);
    runtime.forEachObject([&](const engine::GameObject& o) {
        if (o.isDestroying()) return;
        current_[&o] = {o.instanceId(), worldPose(o)};
    });
}

void PoseHistory::clear() {
    previous_.clear();
    current_.clear();
}

Pose PoseHistory::pose(const engine::GameObject& object, float alpha) const {
    auto cur = current_.find(&object);
    // A new object can reuse a freed address, so the id must match too.
    if (cur == current_.end() || cur->second.id != object.instanceId()) return worldPose(object);
    auto prev = previous_.find(&object);
    if (prev == previous_.end() || prev->second.id != object.instanceId()) return cur->second.pose;
    const Pose& a = prev->second.pose;
    const Pose& b = cur->second.pose;
    // A jump of exactly teleportDistance is still smoothed.
    if (engine::Vector3::distance(a.position, b.position) > teleportDistance) return b;
    alpha = std::clamp(alpha, 0.0f, 1.0f);
    return {engine::Vector3::lerp(a.position, b.position, alpha),
            engine::Quaternion::slerp(a.rotation, b.rotation, alpha),
            engine::Vector3::lerp(a.scale, b.scale, alpha)};
}

}  // namespace render
