// The game window: SDL2 with an OpenGL 3.3 core context (through libepoxy), Dear ImGui set up
// for it, and an offscreen render target for screenshots and benchmarks. With no display
// SDL's offscreen (EGL) driver gives a context without a window on screen.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "render/image.hpp"

struct SDL_Window;
struct ImFontAtlas;

namespace render {

struct WindowSettings {
    int width = 1280, height = 720;
    bool visible = true;  // false: a hidden window (screenshots, tests, benchmarks)
    bool vsync = true;
    int samples = 0;  // multisampling of the window's framebuffer (0 off; slow on llvmpipe)
    std::string title = "Lane Rush";
    // The folder of the game's texts: when set, the UI fonts' largest sizes bake only the
    // characters those texts use (see UiRenderer::addFonts).
    std::filesystem::path texts;
};

class Window {
  public:
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Whether an X11 or Wayland display is named in the environment.
    // Needs no SDL, so the program without the window asks it too.
    static bool hasDisplay() {
        const char* x = std::getenv("DISPLAY");
        const char* w = std::getenv("WAYLAND_DISPLAY");
        return (x && *x) || (w && *w);
    }
    // Selects SDL's offscreen driver when there is no display and no driver was chosen.
    static void useOffscreenDriverIfNoDisplay();
    // Where the environment names no D-Bus session bus, says that there is none while SDL
    // starts for the next open(): otherwise the D-Bus library SDL starts with tries to launch a
    // bus of its own (a fork and a search of PATH for a launcher) on the way to the window. SDL
    // tries the bus once a process; open() takes the variable out again once SDL's video has
    // started, so programs the game starts later get the environment as it was. Call it
    // before any other thread runs.
    static void declineSessionBusLaunch();

    // Creates the window, the GL context and ImGui (with the UI fonts). False with a reason.
    bool open(const WindowSettings& settings, std::string& error);
    void close();
    bool isOpen() const { return window_ != nullptr; }

    SDL_Window* handle() const { return window_; }
    void drawableSize(int& width, int& height) const;
    std::string glRenderer() const;
    void toggleFullscreen();

    void beginImGuiFrame();
    void endImGuiFrame();  // renders ImGui's draw data into the bound framebuffer
    void swap();

  private:
    void uploadFontAtlas();

    std::unique_ptr<ImFontAtlas> fonts_;  // ImGui's context is made with it
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    unsigned int fontTexture_ = 0;
    bool imgui_ = false;
    bool fullscreen_ = false;
};

// An offscreen colour + depth framebuffer, multisampled when asked, read back as a picture.
// Multisampling is very slow on llvmpipe; draw into a larger target and downscale() instead.
class RenderTarget {
  public:
    RenderTarget() = default;
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    bool create(int width, int height, int samples);
    void destroy();
    void bind() const;
    // Resolves the samples and reads the picture (top row first).
    Image read() const;
    // Scales this target's colour into `into` with linear filtering (a 2x larger target gives
    // each pixel the mean of four).
    void downscale(const RenderTarget& into) const;
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    unsigned int fbo_ = 0, color_ = 0, depth_ = 0;
    unsigned int resolveFbo_ = 0, resolveColor_ = 0;
    int width_ = 0, height_ = 0, samples_ = 0;
};

}  // namespace render
