// Window events into game input: every finger source holds the finger, a press the screen UI
// takes is a click and not a finger press, Escape and B are the back key, and focus changes
// pause the game once per change.
#include "app/input_router.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "engine/ui_document.hpp"

namespace {

// Feeds hand-made SDL events to the input router and checks what the game and the screen UI make
// of them. The helpers fill in only the fields a test needs and leave the rest zero; the fixture
// lays out one button and records its clicks and the router's pause calls. An event passed to
// handle() acts on the UI at once, but the finger and the back key are read after a runtime step.
// Input and UiSystem are static, so they are reset before each test. The last test queues its
// events instead and lets the runtime deliver them within a frame.
SDL_Event mouseButton(bool down, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}
SDL_Event key(bool down, SDL_Keycode sym, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    // A non-zero repeat marks the extra key-down events that come while a key is held; the back
    // key test relies on it.
    e.key.repeat = repeat ? 1 : 0;
    return e;
}
// SDL gives touch positions as fractions of the window and not in its units: (0.5, 0.7) on 1280 by
// 720 is the point (640, 504).
SDL_Event touch(bool down, float x, float y) {
    SDL_Event e{};
    e.type = down ? SDL_FINGERDOWN : SDL_FINGERUP;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}
SDL_Event pad(bool down, Uint8 button) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = button;
    return e;
}
SDL_Event windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

class InputRouterTest : public ::testing::Test {
  protected:
    InputRouterTest() {
        engine::Input::reset();
        engine::UiSystem::setScreenSize(1280, 720);
        engine::UiSystem::resetPointer();
        // A canvas with one button in the top-left quarter of the screen.
        const auto doc = nlohmann::json::parse(R"({
            "name": "Canvas", "canvas": {}, "rect": "stretch",
            "children": [{"name": "Button", "anchor": "top-left",
                          "rect": {"size": [200, 100], "pos": [0, 0]},
                          "image": {"sprite": "button_green"}, "button": {}}]})");
        canvas = engine::ui::build(doc, nullptr);
        button = engine::ui::find<engine::Button>(canvas, "Button");
        button->onClick.subscribe([this] { ++clicks; });
        // Window units and drawable pixels are the same here, so mouse coordinates in the tests
        // are also screen pixels; only the high-density test changes that.
        router.setSizes(1280, 720, 1280, 720);
        router.onPause = [this](bool p) { pauses.push_back(p); };
        // One frame for the new canvas to start before the first press is tested against it.
        rt.step();
    }
    ~InputRouterTest() override {
        // This body runs before the members are destroyed, so a press still open is dropped while
        // the runtime and the button exist.
        engine::UiSystem::resetPointer();
        engine::Input::reset();
    }
    // The finger as the game sees it in the next frame.
    bool gameFinger() {
        // Each call moves the game on by one frame, so calling this twice is not the same as
        // reading the state twice.
        rt.step();
        return engine::Input::fingerHeld();
    }

    engine::Runtime rt;
    engine::GameObject* canvas = nullptr;
    engine::Button* button = nullptr;
    app::InputRouter router;
    int clicks = 0;
    std::vector<bool> pauses;
};

TEST_F(InputRouterTest, EverySourceHoldsTheFingerOnTheRoad) {
    struct Case {
        const char* name;
        SDL_Event down, up;
    };
    // All positions lie well outside the 200 by 100 button in the corner, because a press on it
    // would become a click; the zero click count at the end confirms that none did.
    const Case cases[] = {
        {"mouse", mouseButton(true, 640, 500), mouseButton(false, 640, 500)},
        {"touch", touch(true, 0.5f, 0.7f), touch(false, 0.5f, 0.7f)},
        {"space", key(true, SDLK_SPACE), key(false, SDLK_SPACE)},
        {"controller A", pad(true, SDL_CONTROLLER_BUTTON_A), pad(false, SDL_CONTROLLER_BUTTON_A)},
    };
    for (const Case& c : cases) {
        router.handle(c.down);
        EXPECT_TRUE(gameFinger()) << c.name;
        router.handle(c.up);
        EXPECT_FALSE(gameFinger()) << c.name;
    }
    EXPECT_EQ(clicks, 0);
}

TEST_F(InputRouterTest, APressTheUiTakesIsAClickNotAFingerPress) {
    // Both presses meet the same point: the fractions 100/1280 and 50/720 scale back to pixel
    // (100, 50), inside the button.
    const SDL_Event press[] = {mouseButton(true, 100, 50), touch(true, 100 / 1280.0f, 50 / 720.0f)};
    const SDL_Event lift[] = {mouseButton(false, 100, 50),
                              touch(false, 100 / 1280.0f, 50 / 720.0f)};
    for (int i = 0; i < 2; ++i) {
        router.handle(press[i]);
        EXPECT_FALSE(gameFinger()) << i;
        router.handle(lift[i]);
        EXPECT_FALSE(gameFinger()) << i;
        // The count is not reset between the passes, so the mouse pass expects 1 and the touch
        // pass 2. A click raised on both press and lift would fail.
        EXPECT_EQ(clicks, i + 1);
    }
}

TEST_F(InputRouterTest, TheFingerStaysDownWhileAnySourceHoldsIt) {
    router.handle(key(true, SDLK_SPACE));
    router.handle(mouseButton(true, 640, 500));
    // The key goes up while the mouse is still down. A router with one flag shared by all sources
    // would let go here.
    router.handle(key(false, SDLK_SPACE));
    EXPECT_TRUE(gameFinger());
    router.handle(mouseButton(false, 640, 500));
    EXPECT_FALSE(gameFinger());
}

TEST_F(InputRouterTest, IgnoredPresses) {
    struct Case {
        const char* name;
        SDL_Event ev;
        bool mouseTaken;
    };
    // SDL can report a touch a second time as a mouse event marked SDL_TOUCH_MOUSEID. Taking that
    // copy too would make one touch hold the finger from two sources.
    const Case cases[] = {
        {"right button", mouseButton(true, 640, 500, SDL_BUTTON_RIGHT), false},
        {"mouse copy of a touch", mouseButton(true, 640, 500, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
         false},
        {"inspector has the mouse", mouseButton(true, 640, 500), true},
    };
    for (const Case& c : cases) {
        // No lift is sent, so a press that got through would stay held and show up in the later
        // cases as well.
        router.handle(c.ev, c.mouseTaken);
        EXPECT_FALSE(gameFinger()) << c.name;
    }
}

TEST_F(InputRouterTest, WindowUnitsAreScaledToDrawablePixels) {
    // A high-density window: 640x360 units over 1280x720 pixels.
    router.setSizes(640, 360, 1280, 720);
    router.handle(mouseButton(true, 50, 25));  // pixel (100, 50): on the button
    // The factor is 1280 / 640 = 2 on both axes, so (50, 25) becomes (100, 50). The unscaled point
    // would hit the button too, so these two checks and not the click prove the scaling.
    EXPECT_EQ(engine::Input::pointer().x, 100);
    EXPECT_EQ(engine::Input::pointer().y, 50);
    router.handle(mouseButton(false, 50, 25));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(gameFinger());
}

TEST_F(InputRouterTest, EscapeAndBAreTheBackKey) {
    struct Case {
        const char* name;
        SDL_Event ev;
        bool keysTaken;
        bool back;
    };
    const Case cases[] = {
        {"escape", key(true, SDLK_ESCAPE), false, true},
        {"controller B", pad(true, SDL_CONTROLLER_BUTTON_B), false, true},
        {"held escape repeating", key(true, SDLK_ESCAPE, true), false, false},
        {"inspector has the keyboard", key(true, SDLK_ESCAPE), true, false},
    };
    for (const Case& c : cases) {
        router.handle(c.ev, false, c.keysTaken);
        rt.step();
        EXPECT_EQ(engine::Input::backPressed(), c.back) << c.name;
        // A second frame lets this case's back press pass. The repeated Escape expects false right
        // after controller B expected true, and would otherwise see the old press.
        rt.step();
    }
}

TEST_F(InputRouterTest, FocusChangesPauseOncePerChange) {
    // Two events take the window away and two bring it back. Each pair may report only its first
    // change of state, so four events give one true and one false.
    router.handle(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    router.handle(windowEvent(SDL_WINDOWEVENT_MINIMIZED));
    router.handle(windowEvent(SDL_WINDOWEVENT_RESTORED));
    router.handle(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
    EXPECT_FALSE(router.paused());
}

// A click whose handler reloads the scene: queued events are handed on inside the frame, so the
// reload waits for the end of that frame and the click's other listeners still find their page.
TEST(InputRouterFrames, AClickThatReloadsTheSceneIsDeliveredInsideTheFrame) {
    engine::Input::reset();
    engine::UiSystem::setScreenSize(1280, 720);
    engine::UiSystem::resetPointer();
    engine::Runtime rt;
    std::string seenBy;
    int builds = 0;
    // Runs for each load that takes place and not for each one asked for, so builds shows when the
    // reload really happens.
    engine::SceneManager::registerScene("Page", [&] {
        ++builds;
        const auto doc = nlohmann::json::parse(R"({
            "name": "Canvas", "canvas": {}, "rect": "stretch",
            "children": [{"name": "Leave", "rect": "stretch",
                          "image": {"sprite": "button_red"}, "button": {}}]})");
        engine::GameObject* canvas = engine::ui::build(doc, nullptr);
        auto* leave = engine::ui::find<engine::Button>(canvas, "Leave");
        // Subscribed ahead of the listener that reads the button, so the reload is already
        // requested when that one uses leave. Tearing the scene down inside loadScene would leave
        // it a dangling pointer.
        leave->onClick.subscribe([] { engine::SceneManager::loadScene("Page"); });
        leave->onClick.subscribe([&seenBy, leave] { seenBy = leave->gameObject()->name; });
    });
    engine::SceneManager::loadScene("Page");
    rt.step();

    app::InputRouter router;
    // As a system of the runtime the router gets its turn inside step(), which is where the queued
    // events are handled.
    rt.addSystem(&router);
    // The button stretches over the whole canvas, so the test does not hang on an exact hit point.
    router.queue(mouseButton(true, 640, 360));
    router.queue(mouseButton(false, 640, 360));
    EXPECT_EQ(builds, 1) << "queued events wait for the frame";
    rt.step();
    EXPECT_EQ(seenBy, "Leave");
    // One build from the first load and one from the click, the latter finished within the same
    // step that delivered it.
    EXPECT_EQ(builds, 2);
    EXPECT_FALSE(engine::Input::fingerHeld());
    // The runtime was given the address of a local that is destroyed before it, so the router has
    // to be taken out first.
    rt.removeSystem(&router);
    engine::UiSystem::resetPointer();
}

}  // namespace
