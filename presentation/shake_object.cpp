/*
 * Runs the reveal as a chain. OnEnable starts a move and a grow tween on the box, the end of the
 * grow calls tweenComplete, and that lets Update shake the box until duration is used up. Update
 * then hides the box, shows the coins and schedules hideAnimation. openedGift has to be set before
 * the object is shown, as it picks where the box flies from.
 */
#include "presentation/shake_object.hpp"

#include <spdlog/spdlog.h>

#include "engine/tween.hpp"

int ShakeObject::openedGift = 0;

ShakeObject::ShakeObject() {
    registerCall<&ShakeObject::tweenComplete>("tweenComplete");
    registerCall<&ShakeObject::hideAnimation>("hideAnimation");
}

void ShakeObject::OnEnable() {
    if (CoinParticles) CoinParticles->setActive(false);
    callParticles = false;
    if (!giftBoxShake) return;
    giftBoxShake->setActive(true);
    engine::Tween::stop(giftBoxShake);
    // A bad index or empty slot costs only the flight; the grow below still runs and keeps the
    // chain going.
    if (openedGift >= 0 && openedGift < static_cast<int>(positions.size()) &&
        positions[static_cast<size_t>(openedGift)]) {
        const engine::Vector3 from =
            positions[static_cast<size_t>(openedGift)]->transform().localPosition;
        engine::TweenArgs move;
        move.x = from.x;
        move.y = from.y;
        move.time = kFlyInSeconds;
        move.ease = engine::EaseType::linear;
        move.isLocal = true;
        engine::Tween::moveFrom(giftBoxShake, move);
    } else {
        spdlog::warn("ShakeObject: no chest position {} (have {})", openedGift, positions.size());
    }
    engine::TweenArgs grow;
    grow.x = kStartScale;
    grow.y = kStartScale;
    grow.time = kFlyInSeconds;
    grow.ease = engine::EaseType::linear;
    grow.onComplete = "tweenComplete";
    grow.onCompleteTarget = gameObject();
    engine::Tween::scaleFrom(giftBoxShake, grow);
}

void ShakeObject::tweenComplete() {
    if (giftBoxShake) startPosition = giftBoxShake->transform().localPosition;
    // Update counts duration down in place, so the full length is saved here and restored for the
    // next showing.
    initialDuration = duration;
    shouldShake = true;
}

void ShakeObject::Update() {
    if (!shouldShake || !giftBoxShake) return;
    if (duration > 0) {
        giftBoxShake->setActive(true);
        // Offset from the saved position, not the current one, so the box does not drift.
        giftBoxShake->transform().localPosition =
            startPosition + engine::Random::insideUnitSphere() * power;
        duration -= engine::Time::deltaTime() * slowdownAmunt;
        return;
    }
    shouldShake = false;
    duration = initialDuration;
    giftBoxShake->transform().localPosition = startPosition;
    giftBoxShake->setActive(false);
    if (!callParticles) {
        if (CoinParticles) CoinParticles->setActive(true);
        callParticles = true;
        invoke("hideAnimation", kHideAfterBurstSeconds);
        spdlog::info("-----------------------");
    }
}

void ShakeObject::hideAnimation() {
    gameObject()->setActive(false);
}
