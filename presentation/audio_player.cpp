#include "presentation/audio_player.hpp"

#include <spdlog/spdlog.h>

void AudioPlayer::OnEnable() {
    // Every showing starts its own countdown; an earlier one still waiting is dropped.
    if (pending_.isRunning()) stopCoroutine(pending_);
    if (delay <= 0) {
        Play();
        return;
    }
    pending_ = startCoroutine(PlayLater());
}

void AudioPlayer::OnDisable() {
    if (pending_.isRunning()) stopCoroutine(pending_);
}

engine::Routine AudioPlayer::PlayLater() {
    co_await engine::wait::seconds(delay);
    Play();
}

void AudioPlayer::Play() {
    engine::AudioSource* source = asource ? asource : getComponent<engine::AudioSource>();
    if (!source) {
        spdlog::warn("audio player on \"{}\": no audio source to play \"{}\" on", name(),
                     playclip.name);
        return;
    }
    // Played from the start, once, whatever the source played before.
    source->clip = playclip;
    source->loop = false;
    source->play();
}
