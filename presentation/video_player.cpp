/*
 * Simulates preparation with a deadline fixed by the first Prepare: later calls are only counted,
 * and Play does nothing before that deadline.
 */
#include "presentation/video_player.hpp"

void VideoPlayer::Prepare() {
    ++prepareCalls_;
    if (preparing_) return;
    preparing_ = true;
    readyAt_ = engine::Time::time() + prepareSeconds;
}

bool VideoPlayer::ready() const {
    return preparing_ && available && !clip.empty() && engine::Time::time() >= readyAt_;
}

bool VideoPlayer::isPrepared() {
    ++queries_;
    return ready();
}

void VideoPlayer::Play() {
    if (ready()) playing_ = true;
}
