// Small helpers the result, garage, rank, mission and gift-box pages share.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "engine/ui_document.hpp"
#include "framework/plugin_manager.hpp"
#include "presentation/audio_controller.hpp"
#include "race/game_controller.hpp"
#include "race/race_audio.hpp"
#include "screens/ui_manager.hpp"

namespace result_pages {

// The race controller's sound player (the pages' sounds come from it), or null.
inline AudioController* audio() {
    return raceAudio();
}
inline void playButtonSound() {
    if (auto* a = audio()) a->PlayButtonSound();
}
inline void playCashCollectSound() {
    if (auto* a = audio()) a->PlayCashCollectSound();
}
inline void playClip(const std::string& name) {
    if (auto* a = audio()) a->PlayClip(name);
}

// The screens of the loaded level, as a rewarded-video callback reaches them (never through a
// reference kept from before the video).
inline UIManager* liveScreens() {
    GameController* gc = GameController::main;
    return gc ? gc->_ui : nullptr;
}

// The screens that asked for a rewarded video, when they are still the loaded level's screens;
// null once the scene was reloaded (a video that ends after its level was left pays nothing).
inline UIManager* askingScreens(const engine::Ref<UIManager>& asker) {
    UIManager* ui = asker.get();
    return ui && ui == liveScreens() ? ui : nullptr;
}

inline void setText(engine::Text* t, const std::string& s) {
    if (t) t->text = s;
}
inline void setShown(engine::GameObject* o, bool on) {
    if (o) o->setActive(on);
}
// Subscribes `fn` to the button at `path` under `root`; a missing button is logged by find.
template <class Fn>
void onClick(engine::GameObject* root, std::string_view path, Fn fn) {
    if (auto* b = engine::ui::find<engine::Button>(root, path)) b->onClick.subscribe(std::move(fn));
}
inline void setInteractable(engine::GameObject* o, bool on) {
    if (!o) return;
    if (auto* b = o->getComponent<engine::Button>()) b->interactable = on;
}
inline void setInteractable(engine::Button* b, bool on) {
    if (b) b->interactable = on;
}

// The integer a text shows; `fallback` (logged) when it holds something else.
int shownNumber(const engine::Text* t, int fallback);

// The slow pulse the reward and second-chance buttons share: 0.8 x 0.8 over 0.5 s, ping-pong.
void pulse(engine::GameObject* button);

}  // namespace result_pages
