/*
 * Opens the SDL window with its OpenGL context and ImGui, runs ImGui's frames in it, and gives
 * offscreen framebuffers that can be read back as pictures. open() bakes the fonts on a worker
 * thread while the main thread starts SDL, and joins the two before ImGui's context is made from
 * the finished atlas. A frame then runs beginImGuiFrame(), the UI calls, endImGuiFrame() and
 * swap(). Window and RenderTarget share no fields, but a target's OpenGL calls need a current
 * context, so targets must be destroyed before close() deletes it.
 */
#include "render/window.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#ifdef LANERUSH_HAVE_X11
#include <X11/Xlib.h>
#endif
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdlib>
#include <future>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#endif

#include "render/glyph_set.hpp"
#include "render/ui_renderer.hpp"

namespace render {

namespace {

// Sanitizer builds only: Mesa's driver keeps a few blocks until the process ends and unloads
// itself before the leak check runs, which then cannot tell its blocks from ours. Keeping the
// driver's libraries loaded lets tests/lsan.supp name them, and nothing else is suppressed.
void keepGraphicsDriverLoaded() {
#if defined(__SANITIZE_ADDRESS__)
    // Walks the libraries loaded at this moment, so it has to run after the GL context is made,
    // when the driver has been brought in. RTLD_NOLOAD keeps dlopen from loading anything new.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium") ||
                         std::strstr(name, "libLLVM") || std::strstr(name, "_mesa.so"))) {
                // A second reference that is never dropped; RTLD_NODELETE pins the library.
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            // Zero continues the walk; any other value would stop it at the first library.
            return 0;
        },
        nullptr);
#endif
}

}  // namespace

// SDL reads the variable when its video starts, so this has to come before open(). An empty
// SDL_VIDEODRIVER counts as no choice and is overwritten, while a driver the user named is kept.
void Window::useOffscreenDriverIfNoDisplay() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!hasDisplay() && !(driver && *driver)) setenv("SDL_VIDEODRIVER", "offscreen", 1);
}

namespace {
constexpr const char* kSessionBus = "DBUS_SESSION_BUS_ADDRESS";
// Belongs to the process, not to one Window, as the environment does: the next open() of any
// window clears it.
bool sessionBusDeclined = false;  // this process set kSessionBus, and takes it out again
}  // namespace

void Window::declineSessionBusLaunch() {
    // A variable that is set, even to an empty text, is left alone, and the flag stays false so
    // that open() does not remove a value it did not set.
    if (std::getenv(kSessionBus)) return;
    setenv(kSessionBus, "disabled:", /*overwrite=*/1);
    sessionBusDeclined = true;
}

Window::Window() = default;

Window::~Window() {
    close();
}

// Each step relies on the one before: SDL video, window, GL context, the version check, then
// ImGui. A failure undoes what was made so far, fills `error` and returns false. Calling it on an
// open window closes that one first.
bool Window::open(const WindowSettings& s, std::string& error) {
    close();
    // The fonts are rasterised on another thread while SDL opens the window and its context.
    fonts_ = std::make_unique<ImFontAtlas>();
    // The lambda holds `s` by reference and a bare pointer into fonts_, so neither may go away
    // while it runs. A future from std::async waits in its destructor, so the early returns below
    // also block until the worker is done.
    std::future<void> fontsBuilt = std::async(std::launch::async, [atlas = fonts_.get(), &s] {
        GlyphSet texts;
        // With no texts folder, or one that cannot be read, the null pointer below makes
        // addFonts() bake without narrowing the characters.
        const bool read = !s.texts.empty() && texts.addFolder(s.texts);
        UiRenderer::addFonts(*atlas, read ? &texts : nullptr);
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        // Asking for the pixels is what makes ImGui build the atlas, so the slow rasterising
        // happens here; the same call in uploadFontAtlas() then finds it done.
        atlas->GetTexDataAsAlpha8(&pixels, &width, &height);
    });
    const bool videoStarted = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    // Taken out whether or not video started, so a failed open() leaves the environment clean too.
    if (sessionBusDeclined) {
        unsetenv(kSessionBus);
        sessionBusDeclined = false;
    }
    if (!videoStarted) {
        error = std::string("cannot start SDL video: ") + SDL_GetError();
        return false;
    }
    if (s.visible) SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    // SDL uses these attributes when it creates the window and context, so they must be set before
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, s.samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, s.samples);
    // With high DPI allowed, the window size and the drawable size can differ; beginImGuiFrame()
    // works out the ratio.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= s.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    window_ = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               s.width, s.height, flags);
    if (!window_ && s.samples > 0) {
        // No multisampled visual: try again without.
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
        window_ = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   s.width, s.height, flags);
    }
    // SDL_GetError() is copied before the clean-up, since later SDL calls may replace the message.
    if (!window_) {
        error = std::string("cannot create the window: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        error = std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError();
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    keepGraphicsDriverLoaded();
    // A refused swap interval is not fatal: the window runs without vsync, and this is logged only
    // when vsync was asked for.
    if (SDL_GL_SetSwapInterval(s.vsync ? 1 : 0) != 0 && s.vsync)
        spdlog::info("window: no vsync ({})", SDL_GetError());
    // libepoxy gives the version as major times ten plus minor, so 3.3 is 33 and 3.2, at 32, is
    // refused. It needs the context to be current.
    if (epoxy_gl_version() < 33) {
        error = "OpenGL 3.3 is not available";
        // The font thread writes into the atlas close() frees.
        fontsBuilt.wait();
        close();
        return false;
    }

    IMGUI_CHECKVERSION();
    // The atlas belongs to the worker until this returns, so the context cannot be made earlier.
    // get() also rethrows an exception from the worker.
    fontsBuilt.get();
    // ImGui does not own an atlas passed in here, so fonts_ must outlive the context and is freed
    // by close().
    ImGui::CreateContext(fonts_.get());
    // Keeps ImGui from reading and writing its settings file in the working directory.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForOpenGL(window_, context_);
    ImGui_ImplOpenGL3_Init("#version 330");
    uploadFontAtlas();
    // Set only once both back ends are running, so that close() never shuts down one that was not
    // started.
    imgui_ = true;
    return true;
}

// The font atlas goes to the GPU as one channel, a quarter of the white-with-alpha copy ImGui's
// back end would make, and neither its pixels nor the font files stay on the heap.
void Window::uploadFontAtlas() {
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas* fonts = io.Fonts;
    {
        // The back end makes its shaders and a font texture together; a one-font atlas stands
        // in for ours meanwhile, and its texture is dropped at once.
        ImFontAtlas standIn;
        // io.Fonts must point back at the real atlas before the block ends, because standIn is
        // destroyed there.
        io.Fonts = &standIn;
        ImGui_ImplOpenGL3_CreateDeviceObjects();
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        io.Fonts = fonts;
    }
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
    // The binding and the unpack alignment are global GL state, so both are saved here and put
    // back after the upload.
    GLint lastTexture = 0, lastAlignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &lastTexture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &lastAlignment);
    glGenTextures(1, &fontTexture_);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Sampled as (1, 1, 1, coverage), as the back end's white texels with alpha are.
    const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    // Rows are tightly packed at one byte a pixel. With the default alignment of 4, a row of 510
    // pixels would be read as 512 bytes and each following row would shift.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, lastAlignment);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(lastTexture));
    // ImGui hands this id back in its draw commands, and the back end binds it as a texture name.
    fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(fontTexture_)));
    // The GPU has its copy now. The glyph positions stay for laying out text, but no further sizes
    // can be baked from the cleared font data.
    fonts->ClearTexData();
    fonts->ClearInputData();
}

// Takes things down in the reverse order of open(), and may be called twice or after a failed
// open(), since each part is skipped when it is absent.
void Window::close() {
    if (imgui_) {
        // The back end did not make this texture, so it is deleted here, while the GL context
        // still exists.
        if (fontTexture_) {
            glDeleteTextures(1, &fontTexture_);
            fontTexture_ = 0;
            ImGui::GetIO().Fonts->SetTexID(nullptr);
        }
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        imgui_ = false;
    }
    // Must follow DestroyContext(), as the context refers to the atlas until then.
    fonts_.reset();
    if (context_) {
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
        context_ = nullptr;
    }
    if (window_) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    }
}

// Gives 0 x 0 when no window is open, so callers must be ready for an empty size.
void Window::drawableSize(int& width, int& height) const {
    width = height = 0;
    if (!window_) return;
    SDL_GL_GetDrawableSize(window_, &width, &height);
#ifdef LANERUSH_HAVE_X11
    // SDL reports the size it asked for; without a window manager a full-screen request is
    // never carried out, so the X window keeps its size. Draw at the size it really has.
    SDL_SysWMinfo info;
    // SDL checks this version to know the layout of the struct it fills, so it has to be set
    // before the call.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
        XWindowAttributes a;
        if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &a) && a.width > 0 &&
            a.height > 0) {
            width = a.width;
            height = a.height;
        }
    }
#endif
}

// Empty without a context. glGetString can return null, which a std::string must not be built
// from.
std::string Window::glRenderer() const {
    if (!context_) return {};
    const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return r ? r : "";
}

// Desktop full screen covers the screen at its present resolution instead of changing the display
// mode. fullscreen_ records what was last asked for, not what the window system did.
void Window::toggleFullscreen() {
    if (!window_) return;
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// Needs a successful open(). The size is corrected between the back ends' calls and
// ImGui::NewFrame(), because the SDL back end writes DisplaySize and NewFrame() reads it.
void Window::beginImGuiFrame() {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The SDL back end sizes the frame from what SDL reports, which a full-screen request with
    // no window manager never carried out: size it from the window's real pixels instead.
    if (window_) {
        int sw = 0, sh = 0, ww = 0, wh = 0, rw = 0, rh = 0;
        SDL_GL_GetDrawableSize(window_, &sw, &sh);
        SDL_GetWindowSize(window_, &ww, &wh);
        drawableSize(rw, rh);
        // Guards the divisions below; when a size is zero, the back end's own values stand.
        if (sw > 0 && sh > 0 && rw > 0 && rh > 0 && ww > 0 && wh > 0) {
            // Pixels per window unit. A 1280-wide window with 2560 pixels gives 2, so a real width
            // of 2560 becomes 1280 units. If SDL reports 1920 for both but the X window is still
            // 1280 wide, the scale is 1 and the frame is 1280 wide.
            const float sx = static_cast<float>(sw) / static_cast<float>(ww);
            const float sy = static_cast<float>(sh) / static_cast<float>(wh);
            ImGuiIO& io = ImGui::GetIO();
            io.DisplaySize = ImVec2(static_cast<float>(rw) / sx, static_cast<float>(rh) / sy);
            io.DisplayFramebufferScale = ImVec2(sx, sy);
        }
    }
    ImGui::NewFrame();
}

void Window::endImGuiFrame() {
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void Window::swap() {
    if (window_) SDL_GL_SwapWindow(window_);
}

RenderTarget::~RenderTarget() {
    destroy();
}

// Needs a current GL context. Replaces any earlier buffers, leaves the window's framebuffer bound,
// and frees everything again when the result is incomplete.
bool RenderTarget::create(int width, int height, int samples) {
    destroy();
    width_ = width;
    height_ = height;
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // Lowers the request to what the driver supports: 16 samples with a limit of 4 gives 4.
    samples_ = std::min(samples, static_cast<int>(maxSamples));
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glGenRenderbuffers(1, &color_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    if (samples_ > 0)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_RGBA8, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    if (samples_ > 0)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH_COMPONENT24, width,
                                         height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Multisampled pixels cannot be read directly, so a single-sampled colour buffer of the same
    // size takes the resolved picture. It needs no depth, since only colour is copied.
    if (ok && samples_ > 0) {
        glGenFramebuffers(1, &resolveFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
        glGenRenderbuffers(1, &resolveColor_);
        glBindRenderbuffer(GL_RENDERBUFFER, resolveColor_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  resolveColor_);
        ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        spdlog::error("render target {}x{} ({} samples) is incomplete", width, height, samples_);
        destroy();
    }
    return ok;
}

void RenderTarget::destroy() {
    // The checks spare a target that was never created from making GL calls, which would need a
    // context. Zeroing the names afterwards makes a second call harmless.
    if (resolveColor_) glDeleteRenderbuffers(1, &resolveColor_);
    if (resolveFbo_) glDeleteFramebuffers(1, &resolveFbo_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    if (color_) glDeleteRenderbuffers(1, &color_);
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    fbo_ = color_ = depth_ = resolveFbo_ = resolveColor_ = 0;
}

void RenderTarget::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    // The viewport does not follow the framebuffer, so it is set each time; whoever draws to the
    // window next must set its own.
    glViewport(0, 0, width_, height_);
}

// Leaves the window's framebuffer bound. `into` must be created and single-sampled, as OpenGL
// refuses a blit that scales into a multisampled one.
void RenderTarget::downscale(const RenderTarget& into) const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo_ ? resolveFbo_ : fbo_);
    // A multisampled source cannot be scaled in one blit, so the samples are first resolved at
    // equal size and the scaling then reads the resolved copy.
    if (resolveFbo_) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo_);
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, into.fbo_);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, into.width_, into.height_, GL_COLOR_BUFFER_BIT,
                      GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// An empty picture when nothing was created. Though const, it overwrites the resolve buffer and
// ends with the window's framebuffer bound.
Image RenderTarget::read() const {
    if (!fbo_) return {};
    if (resolveFbo_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolveFbo_);
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    }
    Image img = readFramebuffer(width_, height_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return img;
}

}  // namespace render
