/*
 * Runs an endless cycle: startAnim draws a delay, starts the slide and schedules the sound for the
 * same moment, then tweenComplete resets the position and calls startAnim again.
 */
#include "presentation/move_me_effect_ui.hpp"

MoveMe_EffectUI::MoveMe_EffectUI() {
    registerCall<&MoveMe_EffectUI::tweenComplete>("tweenComplete");
    registerCall<&MoveMe_EffectUI::PlayLightSweepSound>("PlayLightSweepSound");
}

void MoveMe_EffectUI::OnEnable() {
    // Shown again: the sweep starts over instead of running twice.
    engine::Tween::stop(sweep_);
    // Drops a sound still waiting from the previous showing.
    cancelInvoke();
    startAnim();
}

void MoveMe_EffectUI::startAnim() {
    // The upper bound is excluded, so the default of 2 gives a wait of 1 second.
    delayTime = engine::Random::range(1, randomWaitTime);
    engine::TweenArgs args;
    args.x = EndPosX;
    args.y = EndPosY;
    args.time = time;
    args.delay = static_cast<float>(delayTime);
    args.ease = engine::EaseType::linear;
    args.isLocal = true;
    args.onComplete = "tweenComplete";
    args.onCompleteTarget = gameObject();
    sweep_ = engine::Tween::moveTo(gameObject(), args);
    invoke("PlayLightSweepSound", static_cast<float>(delayTime));
}

void MoveMe_EffectUI::tweenComplete() {
    transform().localPosition = {StartPosX, StartPosY, 0};
    startAnim();
}

void MoveMe_EffectUI::PlayLightSweepSound() {
    if (audioSource) audioSource->play();
}
