/*
 * Converts SDL events into pointer positions, UI calls and one combined finger state for the
 * engine. Events wait in queued_ until step passes them to handle, which scales coordinates to
 * drawable pixels and then calls press, release or setFinger. The entries of held_ are the shared
 * state: the engine hears of a change just when the first source goes down or the last one goes
 * up. The scaling rests on the sizes from setSizes, so those have to follow the real window.
 */
#include "app/input_router.hpp"

#include "app/replay_recorder.hpp"

#include <algorithm>

#include "engine/runtime.hpp"
#include "engine/ui.hpp"

namespace app {

// The lower bound of 1 keeps the divisions in handle defined when a size arrives as 0. With a
// window 1280 wide and 2560 pixels across, the mouse factor is 2, so a click at x 100 lands at
// 200.
void InputRouter::setSizes(int windowW, int windowH, int pixelW, int pixelH) {
    windowW_ = std::max(1, windowW);
    windowH_ = std::max(1, windowH);
    pixelW_ = std::max(1, pixelW);
    pixelH_ = std::max(1, pixelH);
}

void InputRouter::queue(const SDL_Event& ev, bool mouseTaken, bool keysTaken) {
    queued_.push_back({ev, mouseTaken, keysTaken});
}

void InputRouter::step(float) {
    // Take the list first: anything queued while handing on waits for the next frame.
    std::vector<Queued> events;
    events.swap(queued_);
    // A replay hands these on from its own input system, at this point of the frame.
    ReplayRecorder::SystemPhase phase;
    for (const Queued& q : events) handle(q.ev, q.mouseTaken, q.keysTaken);
}

bool InputRouter::fingerHeld() const {
    return std::any_of(std::begin(held_), std::end(held_), [](bool b) { return b; });
}

// Compares the combined state before and after the change, so overlapping sources count as one
// hold. With space down, a mouse press and its release report nothing; letting go of space then
// reports false.
void InputRouter::setFinger(Source s, bool down) {
    const bool before = fingerHeld();
    held_[s] = down;
    if (fingerHeld() != before) engine::Input::setFingerDown(fingerHeld());
}

void InputRouter::press(float x, float y, Source s) {
    const engine::Vector2 p{x, y};
    engine::Input::setPointer(p);
    // A press the UI takes leaves held_ clear, which is how release later knows there is no finger
    // to lift.
    if (!engine::UiSystem::pointerDown(p)) setFinger(s, true);
}

void InputRouter::release(float x, float y, Source s) {
    const engine::Vector2 p{x, y};
    engine::Input::setPointer(p);
    engine::UiSystem::pointerUp(p);
    if (held_[s]) setFinger(s, false);
}

void InputRouter::setPaused(bool p) {
    // Focus loss and minimising can both arrive for one action; the second stops here. paused_
    // changes before the callback, so paused() already gives the new value inside it.
    if (p == paused_) return;
    paused_ = p;
    if (onPause) onPause(p);
}

void InputRouter::handle(const SDL_Event& ev, bool mouseTaken, bool keysTaken) {
    // Mouse coordinates are in window units; touch coordinates are fractions of the window.
    const float mx = static_cast<float>(pixelW_) / static_cast<float>(windowW_);
    const float my = static_cast<float>(pixelH_) / static_cast<float>(windowH_);
    const float tw = static_cast<float>(pixelW_), th = static_cast<float>(pixelH_);
    switch (ev.type) {
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                ev.window.event == SDL_WINDOWEVENT_MINIMIZED)
                setPaused(true);
            if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                ev.window.event == SDL_WINDOWEVENT_RESTORED)
                setPaused(false);
            break;
        case SDL_KEYDOWN:
            if (keysTaken) break;
            if (ev.key.keysym.sym == SDLK_ESCAPE && !ev.key.repeat) engine::Input::pressBack();
            if (ev.key.keysym.sym == SDLK_SPACE) setFinger(Key, true);
            break;
        case SDL_KEYUP:
            // keysTaken is not checked here: a space press from before the inspector took the
            // keyboard must still be let go, or the finger would stay held. The mouse release
            // below ignores mouseTaken likewise.
            if (ev.key.keysym.sym == SDLK_SPACE) setFinger(Key, false);
            break;
        case SDL_MOUSEBUTTONDOWN:
            // SDL can also send mouse events made from touches. The finger cases below handle
            // those, so taking both would deliver one touch twice.
            if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
            if (mouseTaken) break;
            press(static_cast<float>(ev.button.x) * mx, static_cast<float>(ev.button.y) * my,
                  Mouse);
            break;
        case SDL_MOUSEBUTTONUP:
            if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) break;
            release(static_cast<float>(ev.button.x) * mx, static_cast<float>(ev.button.y) * my,
                    Mouse);
            break;
        case SDL_MOUSEMOTION: {
            if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
            const engine::Vector2 p{static_cast<float>(ev.motion.x) * mx,
                                    static_cast<float>(ev.motion.y) * my};
            engine::Input::setPointer(p);
            engine::UiSystem::pointerMove(p);
            break;
        }
        case SDL_MOUSEWHEEL:
            if (mouseTaken) break;
            engine::UiSystem::scroll(engine::Input::pointer(), static_cast<float>(ev.wheel.y));
            break;
        case SDL_FINGERDOWN:
            press(ev.tfinger.x * tw, ev.tfinger.y * th, Touch);
            break;
        case SDL_FINGERMOTION: {
            const engine::Vector2 p{ev.tfinger.x * tw, ev.tfinger.y * th};
            engine::Input::setPointer(p);
            engine::UiSystem::pointerMove(p);
            break;
        }
        case SDL_FINGERUP:
            release(ev.tfinger.x * tw, ev.tfinger.y * th, Touch);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
            if (ev.cbutton.button == SDL_CONTROLLER_BUTTON_A) setFinger(Pad, true);
            if (ev.cbutton.button == SDL_CONTROLLER_BUTTON_B) engine::Input::pressBack();
            break;
        case SDL_CONTROLLERBUTTONUP:
            if (ev.cbutton.button == SDL_CONTROLLER_BUTTON_A) setFinger(Pad, false);
            break;
        default:
            break;
    }
}

}  // namespace app
