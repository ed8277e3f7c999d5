/*
 * Each enable starts a new coroutine, which ends at once without a player and otherwise after
 * calling Play.
 */
#include "presentation/video_player_script.hpp"

namespace {
// Hides the panel by zero scale on the image's parent, so its objects stay active.
void setPanelScale(engine::RawImage* img, engine::Vector3 s) {
    if (img && img->transform().parent()) img->transform().parent()->localScale = s;
}
}  // namespace

void VideoPlayerScript::OnEnable() {
    startCoroutine(PlayVideo());
}

engine::Routine VideoPlayerScript::PlayVideo() {
    if (!player) co_return;
    player->Prepare();
    while (true) {
        if (player->isPrepared()) {
            setPanelScale(img, engine::Vector3::one());
            if (img) img->texture = player->texture;
            player->Play();
            co_return;
        }
        setPanelScale(img, engine::Vector3::zero());
        co_await engine::wait::seconds(kPollSeconds);
    }
}
