// Turns window events into the game's input. Mouse, touch, the space bar and a controller's A
// button are the finger; a mouse or touch press goes to the screen UI first, and a press the UI
// takes is not also a finger press. Escape and a controller's B are the back key; losing focus
// or minimising pauses the application, regaining it resumes.
//
// The window queues its events and the router hands them on inside the next frame, as a frame
// system: a button's click can then reload the scene, which waits for the end of that frame,
// instead of freeing the pages while the click is still being delivered.
#pragma once

#include <SDL.h>

#include <functional>
#include <vector>

#include "engine/runtime.hpp"

namespace app {

class InputRouter : public engine::FrameSystem {
  public:
    // Keeps an event for the next frame.
    void queue(const SDL_Event& ev, bool mouseTaken = false, bool keysTaken = false);
    // Hands on the queued events (the runtime calls it each frame once added as a system).
    void step(float dt) override;

    // Window size in SDL's coordinates and the drawable size in pixels (the UI's pixels).
    void setSizes(int windowW, int windowH, int pixelW, int pixelH);
    // Hands one event on now. `mouseTaken` / `keysTaken`: the developer inspector is using the
    // mouse / keyboard.
    void handle(const SDL_Event& ev, bool mouseTaken = false, bool keysTaken = false);

    bool fingerHeld() const;
    bool paused() const { return paused_; }
    // Called with true on focus loss or minimising and false on regaining, once per change.
    std::function<void(bool)> onPause;

  private:
    enum Source { Mouse, Touch, Key, Pad, Count };
    void setFinger(Source s, bool down);
    void press(float x, float y, Source s);
    void release(float x, float y, Source s);
    void setPaused(bool p);

    struct Queued {
        SDL_Event ev;
        bool mouseTaken, keysTaken;
    };
    std::vector<Queued> queued_;
    bool held_[Count] = {};
    bool paused_ = false;
    int windowW_ = 1280, windowH_ = 720, pixelW_ = 1280, pixelH_ = 720;
};

}  // namespace app
