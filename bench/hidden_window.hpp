// The window the drawing benchmarks time frames in: hidden, without vsync, and on SDL's
// offscreen driver when there is no display.
#pragma once

#include <string>

#include "render/window.hpp"

inline bool openHiddenWindow(render::Window& window, std::string& error) {
    render::Window::useOffscreenDriverIfNoDisplay();
    render::WindowSettings ws;
    ws.visible = false;
    ws.vsync = false;
    return window.open(ws, error);
}
