// The pause panel over the race, the top bar's pause button and the speed readout.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "engine/components.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "engine/ui_document.hpp"
#include "race/player.hpp"
#include "screens/result_pages_common.hpp"
#include "screens/ui_manager.hpp"

using namespace result_pages;

namespace {
// Units are metres: the readout shows metres per second times 3.6.
constexpr float kKmhPerUnitPerSecond = 3.6f;
// The readout follows the measured speed a quarter of the way each frame.
constexpr float kSpeedSmoothing = 0.25f;
// Speed lines show while overtaking at this share of the full overtaking speed or more.
constexpr float kSpeedLinesFrom = 0.9f;
// The speed lines run outward across this many pixels in this many seconds, then start over.
constexpr float kSpeedLineTravel = 260.0f, kSpeedLineSeconds = 0.35f;
}  // namespace

void UIManager::BindPause(engine::GameObject* hud) {
    engine::Transform* panel = hud->transform().find("PausePanel");
    pausepanel = panel ? panel->gameObject() : nullptr;
    if (!pausepanel) spdlog::warn("UIManager: the in-race page has no PausePanel; no pause");
    if (pausepanel) {
        engine::Transform* on = pausepanel->transform().find("Panel/Sound/On");
        engine::Transform* off = pausepanel->transform().find("Panel/Sound/Off");
        pausesoundon = on ? on->gameObject() : nullptr;
        pausesoundoff = off ? off->gameObject() : nullptr;
        onClick(pausepanel, "Panel/Resume", [this] { ResumeRace(); });
        onClick(pausepanel, "Panel/Menu", [this] { OnPauseMenuClick(); });
        onClick(pausepanel, "Panel/Sound/On", [this] { OnPauseSoundClick(true); });
        onClick(pausepanel, "Panel/Sound/Off", [this] { OnPauseSoundClick(false); });
    }
    onClick(hud, "Top/Pause", [this] { PauseRace(); });
    speedtext = engine::ui::find<engine::Text>(hud, "Top/Speed/Value");
    if (engine::Transform* lines = hud->transform().find("SpeedLines"))
        speedlines = lines->gameObject();
}

bool UIManager::CanPause() const {
    GameController* gc = GameController::main;
    if (!gc || currentscreen != kInRace || GameController::ispaused) return false;
    return gc->_player && gc->_player->running && !gc->isfailed && !gc->islevelcomplete;
}

void UIManager::PauseRace() {
    if (!CanPause()) return;
    GameController::ispaused = true;
    engine::Time::setTimeScale(0);
    engine::AudioSource::listenerPaused = true;
    const bool soundOff = engine::AudioSource::listenerVolume != 1.0f;
    setShown(pausesoundon, !soundOff);
    setShown(pausesoundoff, soundOff);
    setShown(pausepanel, true);
    ReportPage("race_paused");
}

void UIManager::ResumeRace() {
    setShown(pausepanel, false);
    GameController::ispaused = false;
    engine::Time::setTimeScale(1);
    engine::AudioSource::listenerPaused = false;
}

void UIManager::OnPauseMenuClick() {
    ResumeRace();
    // The pause-to-home interstitial goes here, once the hub offers one.
    ShowMenu();
}

void UIManager::OnPauseSoundClick(bool off) {
    engine::AudioSource::listenerVolume = off ? 0.0f : 1.0f;
    setShown(pausesoundon, !off);
    setShown(pausesoundoff, off);
    // The settings page's switch shows the same state the next time it opens.
    setShown(audiosw1, !off);
    setShown(audiosw2, off);
}

void UIManager::RefusePress(engine::GameObject* button, const std::string& message) {
    ++refusedPresses;
    if (button) {
        engine::Tween::stop(button);
        button->transform().localScale = engine::Vector3::one();
        engine::TweenArgs args;
        args.time = 0.3f;
        engine::Tween::punchScale(button, {0.12f, -0.08f, 0}, args);
    }
    if (PluginManager* hub = PluginManager::Instance) hub->ShowToast(message);
}

void UIManager::OnApplicationPause(bool paused) {
    // Losing the window pauses a running race; coming back leaves it paused until the player
    // resumes it.
    if (paused) PauseRace();
}

void UIManager::Update() {
    if (GameController::ispaused) {
        // The finger key (space, a controller's A) resumes as well as the panel's button.
        if (pausepanel && pausepanel->activeSelf() && engine::Input::fingerPressed()) ResumeRace();
        return;
    }
    UpdateSpeed();
}

void UIManager::UpdateSpeed() {
    GameController* gc = GameController::main;
    Player* player = gc ? gc->_player : nullptr;
    engine::Transform* body = player ? player->car : nullptr;
    const float dt = engine::Time::deltaTime();
    if (!body || dt <= 0) return;
    const engine::Vector3 at = body->position();
    if (hascarpos_ && player->running) {
        const float kmh = (at - lastcarpos_).magnitude() / dt * kKmhPerUnitPerSecond;
        shownspeed += (kmh - shownspeed) * kSpeedSmoothing;
    } else if (!player->running) {
        shownspeed += (0 - shownspeed) * kSpeedSmoothing;
    }
    lastcarpos_ = at;
    hascarpos_ = true;
    setText(speedtext, std::to_string(static_cast<int>(std::lround(shownspeed))));

    const bool fullSpeed = player->running && Player::playerdirection == 1 &&
                           player->vertmultiplier >= kSpeedLinesFrom;
    if (!speedlines) return;
    setShown(speedlines, fullSpeed);
    if (!fullSpeed) return;
    // Each line runs from inside the screen out to its side's edge, growing brighter, each
    // at its own point of the cycle.
    const float phase = std::fmod(engine::Time::time() / kSpeedLineSeconds, 1.0f);
    for (int i = 0; i < speedlines->transform().childCount(); ++i) {
        engine::Transform* line = speedlines->transform().getChild(i);
        auto* rect = line->gameObject()->getComponent<engine::RectTransform>();
        auto* img = line->gameObject()->getComponent<engine::Image>();
        if (!rect) continue;
        const float p = std::fmod(phase + 0.37f * static_cast<float>(i), 1.0f);
        const bool right = rect->anchorMin.x > 0.5f;
        engine::Vector2 pos = rect->anchoredPosition();
        pos.x = (right ? -1.0f : 1.0f) * kSpeedLineTravel * (1 - p);
        rect->setAnchoredPosition(pos);
        if (img) img->color.a = 0.75f * p;
    }
}
