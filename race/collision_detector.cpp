// Crashes between the player's body and the traffic.
#include "race/collision_detector.hpp"

#include <spdlog/spdlog.h>

#include "presentation/audio_controller.hpp"
#include "presentation/r_effects.hpp"
#include "race/ai_vehicle.hpp"
#include "race/cameraa.hpp"
#include "race/game_controller.hpp"
#include "race/player.hpp"
#include "screens/ui_manager.hpp"

namespace {
// The push and spin the two bodies get in a crash (continuous force, added once).
constexpr float kOwnForce = 500.0f, kOwnTorque = 500.0f;
constexpr float kOtherForce = 7000.0f, kOtherTorque = 4000.0f;
constexpr float kFailPageDelay = 2.0f;
// The sparks and debris of a crash live this long.
constexpr float kCrashEffectSeconds = 2.5f;
constexpr int kFailScreen = 5;
// Where a body sits on its vehicle after a reset, before the owner sets its lane.
constexpr engine::Vector3 kResetLocalPosition{1.5f, 0, 0};
}  // namespace

CollisionDetector::CollisionDetector() {
    registerCall<&CollisionDetector::ShowFailUi>("ShowFailUi");
}

void CollisionDetector::Start() {
    rb = getComponent<engine::Rigidbody>();
    if (!rb) spdlog::warn("collision: body '{}' has no rigid body; it cannot be thrown", name());
}

void CollisionDetector::Reset() {
    // A traffic body can be reset before its first frame, so the rigid body is looked up here
    // too.
    if (!rb) rb = getComponent<engine::Rigidbody>();
    transform().localPosition = kResetLocalPosition;
    transform().localRotation = engine::Quaternion::identity();
    if (rb) rb->setKinematic(true);
    if (auto* box = getComponent<engine::BoxCollider>()) box->isTrigger = true;
    collisionactivate = true;
}

void CollisionDetector::StopCollision() {
    collisionactivate = false;
}

void CollisionDetector::ShowFailUi() {
    GameController* gc = GameController::main;
    if (!gc || !gc->_ui) return;
    gc->_ui->RemoveHelp();
    gc->_ui->ShowScreen(kFailScreen);
}

engine::Vector3 CollisionDetector::boxCentre(const engine::Collider& c) {
    const engine::Transform& t = c.transform();
    if (const auto* box = c.gameObject()->getComponent<engine::BoxCollider>())
        return t.transformPoint(box->center);
    return t.position();
}

void CollisionDetector::showImpact(const engine::Collider& other) {
    GameController* gc = GameController::main;
    // The tutorial must not talk over a crash.
    if (gc && gc->_ui) gc->_ui->RemoveHelp();
    if (gc && gc->crasheffect) {
        engine::Vector3 at = other.transform().position();
        if (const auto* own = getComponent<engine::BoxCollider>())
            at = (boxCentre(*own) + boxCentre(other)) * 0.5f;
        engine::GameObject* fx = engine::instantiate(*gc->crasheffect);
        fx->transform().setPosition(at);
        engine::destroy(fx, kCrashEffectSeconds);
    }
    if (REffects::main) REffects::main->CrashFlash();
}

void CollisionDetector::OnTriggerEnter(engine::Collider& other) {
    if (!collisionactivate) return;
    // Only the player's body reacts; the traffic's detectors are there to be reset.
    engine::Transform* parent = transform().parent();
    Player* player = parent ? parent->gameObject()->getComponent<Player>() : nullptr;
    if (!player) return;
    engine::Transform* otherParent = other.transform().parent();
    AIVehicle* traffic =
        otherParent ? otherParent->gameObject()->getComponent<AIVehicle>() : nullptr;
    if (!traffic) return;
    GameController* gc = GameController::main;
    if (gc && gc->isfailed) return;

    const engine::Vector3 forward = transform().forward();
    const engine::Vector3 right = transform().right();

    if (auto* box = getComponent<engine::BoxCollider>()) box->isTrigger = false;
    player->StopRunning();
    if (!rb) rb = getComponent<engine::Rigidbody>();
    if (rb) {
        rb->setKinematic(false);
        rb->addForce(forward * kOwnForce);
        rb->addTorque(right * kOwnTorque);
    }

    traffic->StopRunning();
    engine::GameObject* otherBody = other.gameObject();
    if (auto* box = otherBody->getComponent<engine::BoxCollider>()) box->isTrigger = false;
    if (auto* otherRb = otherBody->getComponent<engine::Rigidbody>()) {
        otherRb->setKinematic(false);
        otherRb->addForce(forward * kOtherForce);
        otherRb->addTorque(right * kOtherTorque);
    }

    Cameraa::id = -1;  // the camera stays where it is while the bodies tumble
    showImpact(other);

    if (GameController::isbonuslevel) {
        // The controller ends the bonus level; no crash sound and no fail page.
        if (gc) gc->islevelcomplete = true;
        return;
    }
    if (gc) {
        if (auto* audio = gc->getComponent<AudioController>()) audio->PlayClip("crash");
    }
    invoke("ShowFailUi", kFailPageDelay);
    if (gc) gc->isfailed = true;
    if (GameController::VibrateMode()) engine::Input::vibrate();
}
