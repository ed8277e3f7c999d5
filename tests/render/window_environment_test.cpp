// The environment SDL is started in for a window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "render/window.hpp"

namespace {

std::optional<std::string> sessionBusNow() {
    const char* v = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// A session bus named in the environment is left as it is (SDL reaches the desktop's input
// methods and screen saver through it). Where none is named, there is none while SDL starts,
// and once the window is open the variable is gone again, so programs started later (the URL
// opener, share helpers) get the environment as it was.
TEST(WindowEnvironment, SessionBusIsDeclinedOnlyWhereNoneIsNamedAndOnlyWhileSdlStarts) {
    const std::optional<std::string> saved = sessionBusNow();
    const std::optional<std::string> cases[] = {std::nullopt,
                                                std::string("unix:path=/tmp/lanerush-no-bus")};
    render::Window::useOffscreenDriverIfNoDisplay();
    for (const std::optional<std::string>& given : cases) {
        const std::string label = given ? *given : "(unset)";
        if (given)
            setenv("DBUS_SESSION_BUS_ADDRESS", given->c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        render::Window::declineSessionBusLaunch();
        EXPECT_EQ(sessionBusNow(), given ? *given : std::string("disabled:")) << label;
        render::WindowSettings s;
        s.width = 64;
        s.height = 48;
        s.visible = false;
        s.vsync = false;
        render::Window window;
        std::string error;
        window.open(s, error);  // opened or not, SDL's video start has been tried
        EXPECT_EQ(sessionBusNow(), given) << label << " " << error;
        window.close();
    }
    if (saved)
        setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
