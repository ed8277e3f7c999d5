// The UI layer gives the picture that drawing the UI straight onto the view gives, frame
// after frame, while it redraws only the tiles under what changed.
#include "render/ui_layer.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "render/sprites.hpp"
#include "tests/render/ui_gl_context.hpp"

namespace {

using engine::Color;

// A page: a panel, a button that may sit elsewhere or pulse, a label and a bar.
struct Page {
    float buttonX = 500;
    float buttonScale = 1;
    bool label = true;
    float bar = 0.5f;
    void draw(ImDrawList* dl) const {
        render::drawSprite(dl, "panel", {100, 80}, {900, 560}, Color::white());
        const float w = 220 * buttonScale, h = 80 * buttonScale;
        render::drawSprite(dl, "button_green", {buttonX - w / 2, 400 - h / 2},
                           {buttonX + w / 2, 400 + h / 2}, Color::white());
        if (label)
            dl->AddText(nullptr, 40, {160, 120}, IM_COL32(20, 30, 60, 255), "Level 12  PLAY");
        render::drawSprite(dl, "bar_bg", {150, 620}, {1130, 660}, Color::white());
        render::drawSprite(dl, "bar_fill", {150, 620}, {150 + 980 * bar, 660}, Color::white());
    }
};

// The largest difference of any channel between two pictures.
int largestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (i % 4 != 3) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return a.size() == b.size() ? worst : 255;
}

TEST(UiLayer, SamePictureAsDrawnStraightAndOnlyChangedTilesRedrawn) {
    UiGlContext gl(1280, 720);
    SKIP_WITHOUT_GL(gl);
    render::UiLayer layer;
    const int tiles = (1280 / render::UiLayer::kTile) *
                      ((720 + render::UiLayer::kTile - 1) / render::UiLayer::kTile);
    struct Frame {
        const char* what;
        Page page;
        int minRedrawn, maxRedrawn;  // tiles drawn again
    };
    Page moved, pulsed, unlabelled, filled;
    moved.buttonX = 700;
    pulsed = moved;
    pulsed.buttonScale = 1.08f;
    unlabelled = pulsed;
    unlabelled.label = false;
    filled = unlabelled;
    filled.bar = 0.8f;
    const Frame frames[] = {
        {"first frame: everything", Page{}, tiles, tiles},
        {"the same page: nothing", Page{}, 0, 0},
        {"the button moved: its old and new place", moved, 8, tiles / 6},
        {"the button pulses", pulsed, 4, tiles / 8},
        {"the label is gone", unlabelled, 2, tiles / 8},
        {"the bar grew", filled, 2, tiles / 8},
        {"back to the first page", Page{}, 8, tiles / 4},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.what);
        gl.render([&](ImDrawList* dl) { f.page.draw(dl); });
        const std::vector<std::uint8_t> straight = gl.pixels();
        gl.renderLayered(layer, [&](ImDrawList* dl) { f.page.draw(dl); });
        EXPECT_LE(largestDifference(straight, gl.pixels()), 2);
        EXPECT_GE(layer.stats().redrawn, f.minRedrawn);
        EXPECT_LE(layer.stats().redrawn, f.maxRedrawn);
        EXPECT_GT(layer.stats().shown, 0);
        EXPECT_LT(layer.stats().shown, 1280 * 720);
    }
    gl.saveIfAsked("ui_layer.png");

    // Once invalidated, or drawn at another size, every tile is drawn again.
    layer.invalidate();
    gl.renderLayered(layer, [&](ImDrawList* dl) { Page{}.draw(dl); });
    EXPECT_EQ(layer.stats().redrawn, tiles);
}

// Thin slanted lines at odd places, as the speed lines along the screen's sides are drawn:
// every pixel of them reaches the view, while most of each tile they cross is not blended.
TEST(UiLayer, ThinSlantedShapesBlendLittleMoreThanThemselves) {
    UiGlContext gl(320, 240);
    SKIP_WITHOUT_GL(gl);
    render::UiLayer layer;
    auto lines = [](ImDrawList* dl) {
        const ImVec2 quads[][4] = {
            {{21.3f, 5}, {29.8f, 5}, {47.1f, 229}, {38.6f, 229}},
            {{101, 17.5f}, {106, 17.5f}, {63.5f, 200.2f}, {58.5f, 200.2f}},
            {{250.2f, 40}, {253.9f, 41}, {300.5f, 237.6f}, {296.8f, 236.6f}}};
        const ImU32 colours[] = {IM_COL32(255, 255, 255, 97), IM_COL32(255, 255, 255, 15),
                                 IM_COL32(255, 240, 200, 56)};
        for (int i = 0; i < 3; ++i)
            dl->AddQuadFilled(quads[i][0], quads[i][1], quads[i][2], quads[i][3], colours[i]);
        dl->AddText(nullptr, 13, {181.5f, 113.25f}, IM_COL32(250, 250, 250, 255), "303 km/h");
    };
    gl.render(lines, 0x406080);
    const std::vector<std::uint8_t> straight = gl.pixels();
    gl.renderLayered(layer, lines, 0x406080);
    EXPECT_LE(largestDifference(straight, gl.pixels()), 2);
    // Whole tiles would blend 51712 pixels here, cells of 8 pixels 33152.
    EXPECT_LT(layer.stats().shown, 40000);
    EXPECT_GT(layer.stats().shown, 0);
}

TEST(UiLayer, AnEmptyFrameShowsNothingOverTheView) {
    UiGlContext gl(320, 200);
    SKIP_WITHOUT_GL(gl);
    render::UiLayer layer;
    gl.renderLayered(
        layer, [](ImDrawList* dl) { Page{}.draw(dl); }, 0x336699);
    gl.renderLayered(
        layer, [](ImDrawList*) {}, 0x336699);
    EXPECT_EQ(layer.stats().shown, 0);
    EXPECT_EQ(gl.changed(0, 0, 320, 200, {0x33, 0x66, 0x99}), 0);
}

}  // namespace
