/*
 * Routes sound requests to two audio sources. Music and jingles share src1, where a new clip
 * replaces the current one, while effects go to src2 as one-shots that can overlap. Awake has to
 * fill both pointers before requests arrive, because a request whose source is null is dropped
 * silently.
 */
#include "presentation/audio_controller.hpp"

void AudioController::Awake() {
    // The two sources live on the controller's object; the scene may have set them already.
    auto sources = gameObject()->getComponents<engine::AudioSource>();
    while (sources.size() < 2) sources.push_back(gameObject()->addComponent<engine::AudioSource>());
    // A source set by the scene wins over the one found by position.
    if (!src1) src1 = sources[0];
    if (!src2) src2 = sources[1];
}

void AudioController::PlayClip(const std::string& st) {
    const engine::AudioClip* clip = nullptr;
    bool loop = false;
    if (st == "menu") {
        clip = &_menu;
        loop = true;
    } else if (st == "gameplay") {
        clip = &_gameplay;
        loop = true;
    } else if (st == "crash") {
        clip = &_crash;
    } else if (st == "complete") {
        clip = &_complete;
    } else if (st == "fail") {
        clip = &_fail;
    }
    if (!clip || !src1) return;
    src1->clip = *clip;
    // Written on every call, since a jingle played after music would otherwise inherit its
    // looping.
    src1->loop = loop;
    src1->play();
}

void AudioController::StopSource() {
    if (src1) src1->stop();
}

void AudioController::PlayButtonSound() {
    if (src2) src2->playOneShot(_button);
}
void AudioController::PlayCoinSOund() {
    if (src2) src2->playOneShot(_coins);
}
void AudioController::PlayKeyCOllect() {
    if (src2) src2->playOneShot(keycollect);
}
void AudioController::PlayCashCollectSound() {
    if (src2) src2->playOneShot(coinscollect);
}
void AudioController::PlayVehiclePassCoins() {
    if (src2) src2->playOneShot(vehiclepass);
}
void AudioController::PlayDailyBOnusCOllect() {
    if (src2) src2->playOneShot(dailybonuscoins);
}
