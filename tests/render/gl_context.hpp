// A hidden window with an OpenGL 3.3 context for one test (SDL's offscreen driver when there
// is no display). Tests skip when no context can be created at all.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "render/window.hpp"

class GlContext : public ::testing::Test {
  protected:
    void SetUp() override {
        render::Window::useOffscreenDriverIfNoDisplay();
        render::WindowSettings s;
        s.width = 320;
        s.height = 200;
        s.visible = false;
        s.vsync = false;
        std::string error;
        if (!window_.open(s, error)) GTEST_SKIP() << "no OpenGL context: " << error;
    }
    void TearDown() override { window_.close(); }
    render::Window window_;
};
