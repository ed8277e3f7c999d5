// A hidden SDL window with an OpenGL 3.3 core context and an ImGui context for drawing UI in
// tests (the offscreen video driver when there is no display). Tests skip when no context can
// be made.
#pragma once

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <backends/imgui_impl_opengl3.h>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "render/ui_layer.hpp"
#include "render/ui_renderer.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// The GL driver keeps a few blocks for the life of the process; what it allocates is not ours
// to check, while everything our drawing code allocates still is.
struct DriverAllocations {
    DriverAllocations() { __lsan_disable(); }
    ~DriverAllocations() { __lsan_enable(); }
    DriverAllocations(const DriverAllocations&) = delete;
    DriverAllocations& operator=(const DriverAllocations&) = delete;
};
#else
struct DriverAllocations {
    DriverAllocations() {}  // NOLINT: a scope marker, so not trivial
    ~DriverAllocations() {}
};
#endif

class UiGlContext {
  public:
    UiGlContext(int width, int height) : width_(width), height_(height) {
        if (!openGl()) return;
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        render::UiRenderer::loadFonts();
        DriverAllocations driver;
        ImGui_ImplOpenGL3_Init("#version 330");
        ready_ = true;
    }
    ~UiGlContext() {
        DriverAllocations driver;
        if (ready_) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui::DestroyContext();
            glDeleteFramebuffers(1, &fbo_);
            glDeleteRenderbuffers(1, &color_);
        }
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    UiGlContext(const UiGlContext&) = delete;
    UiGlContext& operator=(const UiGlContext&) = delete;

    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Runs one ImGui frame whose background list gets `draw`, renders it over `background`
    // and reads the pixels back (RGBA, top row first).
    void render(const std::function<void(ImDrawList*)>& draw, std::uint32_t background = 0x202020) {
        beginFrame();
        draw(ImGui::GetBackgroundDrawList());
        ImGui::Render();
        DriverAllocations driver;
        clearTarget(background);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        readBack();
    }

    // The same through a UI layer: `draw` gets the layer's list, and the layer redraws what
    // changed and is blended over `background`.
    void renderLayered(render::UiLayer& layer, const std::function<void(ImDrawList*)>& draw,
                       std::uint32_t background = 0x202020) {
        beginFrame();
        draw(layer.begin());
        ImGui::Render();
        DriverAllocations driver;
        clearTarget(background);
        layer.present(width_, height_);
        readBack();
    }

    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

  private:
    // Starts an ImGui frame the size of the target at 60 frames a second.
    void beginFrame() {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(static_cast<float>(width_), static_cast<float>(height_));
        io.DeltaTime = 1.0f / 60.0f;
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
    }

    // Binds the target and fills it with `background` (0xRRGGBB).
    void clearTarget(std::uint32_t background) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, width_, height_);
        glClearColor(((background >> 16) & 255) / 255.0f, ((background >> 8) & 255) / 255.0f,
                     (background & 255) / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    void readBack() {
        std::vector<std::uint8_t> raw(static_cast<size_t>(width_ * height_ * 4));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        pixels_.resize(raw.size());
        size_t row = static_cast<size_t>(width_) * 4;
        for (int y = 0; y < height_; ++y)
            std::copy_n(raw.data() + static_cast<size_t>(height_ - 1 - y) * row, row,
                        pixels_.data() + static_cast<size_t>(y) * row);
    }

  public:
    struct Rgb {
        int r, g, b;
    };
    Rgb at(float x, float y) const {
        int ix = std::clamp(static_cast<int>(x), 0, width_ - 1);
        int iy = std::clamp(static_cast<int>(y), 0, height_ - 1);
        const std::uint8_t* p = pixels_.data() + (static_cast<size_t>(iy) * width_ + ix) * 4;
        return {p[0], p[1], p[2]};
    }
    // Pixels in the box that differ from `background` by more than a little.
    int changed(float x0, float y0, float x1, float y1, Rgb background) const {
        int n = 0;
        for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y)
            for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) {
                Rgb p = at(static_cast<float>(x), static_cast<float>(y));
                if (std::abs(p.r - background.r) + std::abs(p.g - background.g) +
                        std::abs(p.b - background.b) >
                    24)
                    ++n;
            }
        return n;
    }
    // Writes the last frame when the environment names a folder for it.
    void saveIfAsked(const char* file) const {
        const char* dir = std::getenv("LANERUSH_UI_PNG_DIR");
        if (!dir) return;
        std::string path = std::string(dir) + "/" + file;
        stbi_write_png(path.c_str(), width_, height_, 4, pixels_.data(), width_ * 4);
    }

  private:
    // The window, the context and a framebuffer to draw into.
    bool openGl() {
        DriverAllocations driver;
        if (!std::getenv("DISPLAY") && !std::getenv("SDL_VIDEODRIVER"))
            SDL_setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error_ = SDL_GetError();
            return false;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = SDL_CreateWindow("ui test", 0, 0, width_, height_,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window_) {
            error_ = SDL_GetError();
            return false;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (!context_ || epoxy_gl_version() < 33) {
            error_ = context_ ? "no OpenGL 3.3" : SDL_GetError();
            return false;
        }
        SDL_GL_MakeCurrent(window_, context_);
        glGenFramebuffers(1, &fbo_);
        glGenRenderbuffers(1, &color_);
        glBindRenderbuffer(GL_RENDERBUFFER, color_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
        return true;
    }

    int width_, height_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    unsigned int fbo_ = 0, color_ = 0;
    bool ready_ = false;
    std::string error_;
    std::vector<std::uint8_t> pixels_;
};

#define SKIP_WITHOUT_GL(ctx)                                                        \
    do {                                                                            \
        if (!(ctx).ready()) GTEST_SKIP() << "no OpenGL context: " << (ctx).error(); \
    } while (0)
