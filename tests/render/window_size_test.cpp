// The window's drawing size across mode changes on an X server without a window manager (the
// machine F11 was pressed on): a full-screen request that nothing carries out leaves the X
// window as it is, so drawing follows the window's real size, not the size SDL asked for;
// a resize the server does carry out is followed too.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "render/window.hpp"
#include "tests/support/process.hpp"

namespace {

// The program `name` on the PATH; empty when there is none.
std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t start = 0; start <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::filesystem::path candidate =
            std::filesystem::path(dirs.substr(start, end - start)) / name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    return {};
}

// An Xvfb of the test's own on a free display number, with no window manager; stopped when
// it goes.
class XServer {
  public:
    XServer() {
        const std::string xvfb = onPath("Xvfb");
        if (xvfb.empty()) return;
        std::random_device rd;
        for (int tries = 0; tries < 20 && !server_; ++tries) {
            const int n = 200 + static_cast<int>(rd() % 700);
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (std::filesystem::exists(socket) ||
                std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            display_ = ":";  // appended, not ":" + ..., which trips g++ 12's -Wrestrict in release
            display_ += std::to_string(n);
            server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
                xvfb, display_, "-screen", "0", "1600x900x24", "-nolisten", "tcp"});
            if (!server_->started()) {
                server_.reset();
                return;
            }
            // Ready once its socket is there; gone when it lost the race for the number.
            for (int i = 0; i < 500 && !std::filesystem::exists(socket); ++i) {
                siginfo_t info{};
                if (waitid(P_PID, static_cast<id_t>(server_->pid()), &info,
                           WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    info.si_pid != 0) {
                    server_.reset();
                    break;
                }
                server_->poll(10);
            }
        }
    }
    ~XServer() {
        if (!server_) return;
        server_->signal(SIGTERM);  // it removes its socket and lock file
        server_->wait(std::chrono::seconds(10));
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ready() const { return server_ != nullptr; }
    const std::string& display() const { return display_; }

  private:
    std::unique_ptr<ChildProcess> server_;
    std::string display_;
};

// Lets the X server and SDL settle after a request.
void settle() {
    for (int i = 0; i < 20; ++i) {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

TEST(WindowSize, DrawingFollowsTheRealSizeAfterEveryModeChange) {
    XServer x;
    if (!x.ready()) GTEST_SKIP() << "no Xvfb to run an X server without a window manager";
    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    render::Window window;
    render::WindowSettings ws;
    ws.width = 640;
    ws.height = 360;
    ws.vsync = false;
    std::string error;
    if (!window.open(ws, error)) GTEST_SKIP() << "no window on the X server: " << error;
    settle();

    struct Step {
        const char* what;
        std::function<void()> act;
        int width, height;  // the window's real size afterwards
    };
    const Step steps[] = {
        {"as opened", [] {}, 640, 360},
        // Nothing carries the request out: SDL takes the screen's size, the window keeps its own.
        {"F11 to full screen", [&] { window.toggleFullscreen(); }, 640, 360},
        {"F11 back", [&] { window.toggleFullscreen(); }, 640, 360},
        {"a resize", [&] { SDL_SetWindowSize(window.handle(), 800, 450); }, 800, 450},
        {"F11 after the resize", [&] { window.toggleFullscreen(); }, 800, 450},
    };
    bool sdlDisagreed = false;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        settle();
        int w = 0, h = 0;
        window.drawableSize(w, h);
        EXPECT_EQ(w, s.width);
        EXPECT_EQ(h, s.height);
        int sw = 0, sh = 0;
        SDL_GL_GetDrawableSize(window.handle(), &sw, &sh);
        sdlDisagreed = sdlDisagreed || sw != w || sh != h;
        // The UI frame is laid out for the same pixels.
        window.beginImGuiFrame();
        const ImVec2 frame = ImGui::GetIO().DisplaySize;
        const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
        EXPECT_FLOAT_EQ(frame.x * scale.x, static_cast<float>(s.width));
        EXPECT_FLOAT_EQ(frame.y * scale.y, static_cast<float>(s.height));
        window.endImGuiFrame();
    }
    EXPECT_TRUE(sdlDisagreed) << "the full-screen request changed what SDL reports";
    window.close();
}
