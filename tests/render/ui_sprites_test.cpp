// The sprite set drawn for real: every sprite shows up, the key ones have their colours, tints
// recolour them, and unknown names fall back to a rounded rect.
// LANERUSH_UI_PNG_DIR=<folder> also writes the sprite sheet there, to look at the art.
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "render/sprites.hpp"
#include "tests/render/ui_gl_context.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using Rgb = UiGlContext::Rgb;
// Every probe and pixel count below takes this as the colour of an untouched pixel, so it has to
// match what gl.render clears to when it is given no colour.
constexpr Rgb kBackground{0x20, 0x20, 0x20};

TEST(UiSpritesTest, EveryNamedSpriteDrawsSomething) {
    const char* required[] = {"panel",
                              "panel_dark",
                              "panel_header",
                              "card",
                              "rounded",
                              "white",
                              "glow",
                              "strip",
                              "shine",
                              "bar_bg",
                              "bar_fill",
                              "ring",
                              "circle",
                              "button_green",
                              "button_blue",
                              "button_orange",
                              "button_red",
                              "button_purple",
                              "button_grey",
                              "button_round",
                              "icon_coin",
                              "icon_key",
                              "icon_car",
                              "icon_lock",
                              "icon_star",
                              "icon_star_empty",
                              "icon_gear",
                              "icon_sound_on",
                              "icon_sound_off",
                              "icon_vibrate_on",
                              "icon_vibrate_off",
                              "icon_piggy",
                              "icon_chest_closed",
                              "icon_chest_open",
                              "icon_gift",
                              "icon_trophy",
                              "icon_badge",
                              "icon_play",
                              "icon_arrow_left",
                              "icon_arrow_right",
                              "icon_close",
                              "icon_video",
                              "icon_share",
                              "icon_check",
                              "icon_fuel",
                              "icon_flag",
                              "icon_home",
                              "icon_garage",
                              "icon_missions",
                              "icon_privacy",
                              "icon_gamepad",
                              "icon_hand",
                              "icon_speed",
                              "node",
                              "node_highlight",
                              "marker"};
    // Checking the names needs no drawing, so it comes before the GL context and still counts
    // where the rest of the test is skipped.
    for (const char* name : required) EXPECT_TRUE(render::hasSprite(name)) << name;

    UiGlContext gl(1280, 900);
    SKIP_WITHOUT_GL(gl);
    // The sheet goes over the whole registered set rather than the list above, so a sprite added
    // later is drawn and checked without touching this test.
    std::vector<std::string> names = render::spriteNames();
    const float cellW = 160, cellH = 112, pad = 10;
    // Eight columns, and 900 / 112 leaves room for eight rows, so 64 sprites fit. The box of a
    // 65th would start at y 906, below the picture, and its count would be 0; a larger set needs a
    // taller context.
    const int perRow = static_cast<int>(1280 / cellW);
    // The box of sprite i, with its top left corner in x, y and its bottom right corner in z, w.
    // The 14 pixels taken off the bottom leave a strip for the name. Sprite 9 sits in column 1,
    // row 1, which gives (170, 122) to (310, 200), a box of 140 x 78.
    auto cell = [&](size_t i) {
        float x = static_cast<float>(i % perRow) * cellW,
              y = static_cast<float>(i / perRow) * cellH;
        return ImVec4(x + pad, y + pad, x + cellW - pad, y + cellH - pad - 14);
    };
    gl.render([&](ImDrawList* dl) {
        for (size_t i = 0; i < names.size(); ++i) {
            ImVec4 c = cell(i);
            // Panels, bars and long buttons fill the 140 pixel width. Icons and the round shapes
            // get a square as high as the box, centred in it: for sprite 9 that would be 78 wide
            // from x 201. The rfind from position 0 matches "icon_" only as a prefix.
            bool wide = names[i].rfind("icon_", 0) != 0 && names[i] != "node" &&
                        names[i] != "node_highlight" && names[i] != "marker" &&
                        names[i] != "button_round" && names[i] != "circle" && names[i] != "ring";
            float w = wide ? c.z - c.x : c.w - c.y;
            float x0 = (c.x + c.z - w) / 2;
            render::drawSprite(dl, names[i], {x0, c.y}, {x0 + w, c.w}, engine::Color::white());
            // The name starts 2 pixels below the box, outside the area counted later, so its ink
            // cannot make an empty sprite pass.
            dl->AddText({c.x, c.w + 2}, IM_COL32(200, 200, 200, 255), names[i].c_str());
        }
    });
    gl.saveIfAsked("sprite_sheet.png");
    for (size_t i = 0; i < names.size(); ++i) {
        ImVec4 c = cell(i);
        // The full box counts even for square sprites: 140 x 78 = 10920, so more than 218 pixels
        // must differ. The share is kept this low, about 2 %, so that thin or hollow shapes pass.
        int area = static_cast<int>((c.z - c.x) * (c.w - c.y));
        EXPECT_GT(gl.changed(c.x, c.y, c.z, c.w, kBackground), area / 50) << names[i];
    }
}

TEST(UiSpritesTest, PanelsAndButtonsScaleToPageSizes) {
    // The sizes pages use: a full page panel, a title ribbon, wide buttons and a long bar.
    UiGlContext gl(1280, 720);
    SKIP_WITHOUT_GL(gl);
    struct Piece {
        const char* sprite;
        // Two corners, not a corner and a size: x, y is the top left and z, w the bottom right.
        ImVec4 box;
    };
    // Drawn in this order, later pieces over earlier ones: the bar's fill lies on its background,
    // which lies on the dark panel, and the shine covers the orange button.
    const Piece pieces[] = {
        {"panel", {40, 60, 640, 660}},           {"panel_header", {90, 30, 590, 130}},
        {"card", {80, 170, 600, 290}},           {"button_green", {120, 520, 560, 620}},
        {"panel_dark", {680, 60, 1240, 400}},    {"bar_bg", {720, 120, 1200, 160}},
        {"bar_fill", {724, 124, 1000, 156}},     {"strip", {680, 430, 1240, 480}},
        {"button_orange", {700, 520, 940, 600}}, {"button_round", {980, 510, 1080, 610}},
        {"shine", {700, 520, 940, 600}},         {"icon_coin", {1100, 520, 1180, 600}},
    };
    gl.render([&](ImDrawList* dl) {
        for (const Piece& p : pieces)
            render::drawSprite(dl, p.sprite, {p.box.x, p.box.y}, {p.box.z, p.box.w},
                               engine::Color::white());
    });
    gl.saveIfAsked("sprite_pages.png");
    for (const Piece& p : pieces) {
        SCOPED_TRACE(p.sprite);
        float cx = (p.box.x + p.box.z) / 2, cy = (p.box.y + p.box.w) / 2;
        // A window of 20 x 10 pixels around the centre, of which more than three quarters must be
        // covered.
        EXPECT_GT(gl.changed(cx - 10, cy - 5, cx + 10, cy + 5, kBackground), 150);
    }
}

// The colour checks compare channels with each other, so shading and smoothed edges don't upset
// them. Here the last condition tightens the others: (195, 130, 105) meets the first three but is
// too pale, since 195 is not above 205.
bool goldish(Rgb p) {
    return p.r > 190 && p.g > 120 && p.b < 110 && p.r > p.b + 100;
}
bool greenish(Rgb p) {
    return p.g > p.r + 40 && p.g > p.b + 40;
}
bool reddish(Rgb p) {
    return p.r > p.g + 60 && p.r > p.b + 60;
}
// Green may come within 10 of blue, so light sky blues count as well; red has to stay further off.
bool bluish(Rgb p) {
    return p.b > p.r + 60 && p.b > p.g + 10;
}
bool darkish(Rgb p) {
    return p.r + p.g + p.b < 3 * 70;
}
bool bright(Rgb p) {
    return p.r + p.g + p.b > 3 * 200;
}
// The differences of the three channels are added up, which leaves room for rounding in blending:
// 3 off in each channel passes, 4 off in each does not.
bool isSpriteBackground(Rgb p) {
    return std::abs(p.r - kBackground.r) + std::abs(p.g - kBackground.g) +
               std::abs(p.b - kBackground.b) <
           12;
}

TEST(UiSpritesTest, KeySpritesHaveTheirColoursAndFollowTheTint) {
    UiGlContext gl(640, 480);
    SKIP_WITHOUT_GL(gl);
    struct Case {
        const char* sprite;
        engine::Color tint;
        // A probe of (0.5, 0.55) lands on pixel (200, 155); (0.05, 0.05) lands on (110, 105),
        // close to the corner, where a glow has faded but a plain rect is still solid.
        float px, py;  // probe, as a fraction of the 200 x 100 rect
        bool (*check)(Rgb);
        const char* what;
    };
    const Case cases[] = {
        {"icon_coin", engine::Color::white(), 0.5f, 0.5f, goldish, "coin is gold"},
        {"icon_star", engine::Color::white(), 0.5f, 0.55f, goldish, "star is gold"},
        {"button_green", engine::Color::white(), 0.5f, 0.6f, greenish, "green button"},
        {"button_red", engine::Color::white(), 0.5f, 0.6f, reddish, "red button"},
        {"button_blue", engine::Color::white(), 0.5f, 0.6f, bluish, "blue button"},
        {"bar_fill", engine::Color::white(), 0.5f, 0.7f, greenish, "fill bar"},
        {"panel_dark", engine::Color::white(), 0.5f, 0.6f, darkish, "dark panel"},
        {"panel", engine::Color::white(), 0.5f, 0.6f, bright, "light panel"},
        {"glow", engine::Color::white(), 0.5f, 0.5f, bright, "glow centre"},
        {"glow", engine::Color::white(), 0.05f, 0.05f, isSpriteBackground, "glow fades out"},
        {"circle", {0.1f, 0.2f, 1, 1}, 0.5f, 0.5f, bluish, "tinted circle"},
        {"white", {1, 0, 0, 1}, 0.05f, 0.05f, reddish, "tinted rect fills its corner"},
        {"button_grey", {0.3f, 1, 0.3f, 1}, 0.5f, 0.6f, greenish, "tinted button"},
        {"rounded", {1, 1, 1, 0}, 0.5f, 0.5f, isSpriteBackground, "clear tint draws nothing"},
        {"ring", engine::Color::white(), 0.5f, 0.5f, isSpriteBackground, "ring is hollow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImVec2 a{100, 100}, b{300, 200};
        gl.render([&](ImDrawList* dl) { render::drawSprite(dl, c.sprite, a, b, c.tint); });
        Rgb p = gl.at(a.x + (b.x - a.x) * c.px, a.y + (b.y - a.y) * c.py);
        EXPECT_TRUE(c.check(p)) << c.sprite << " probe (" << p.r << ", " << p.g << ", " << p.b
                                << ")";
        // Nothing spills far outside its rect (shadows stay close).
        EXPECT_TRUE(isSpriteBackground(gl.at(a.x - 30, a.y - 30))) << c.sprite;
        // The two outer probes are (70, 70) and (330, 230), both well inside the 640 x 480
        // picture.
        EXPECT_TRUE(isSpriteBackground(gl.at(b.x + 30, b.y + 30))) << c.sprite;
    }
}

TEST(UiSpritesTest, UnknownSpriteIsLoggedOnceAndDrawnAsARoundedRect) {
    UiGlContext gl(320, 240);
    SKIP_WITHOUT_GL(gl);
    // The capture has to be in place before the first draw, as the name is logged only then. Keep
    // this sprite name to this test: an earlier draw of it could use up the one message.
    LogCapture capture;
    for (int i = 0; i < 2; ++i)
        gl.render([&](ImDrawList* dl) {
            render::drawSprite(dl, "no_such_sprite", {50, 50}, {250, 150}, {1, 0, 0, 1});
        });
    EXPECT_TRUE(reddish(gl.at(150, 100)));
    EXPECT_TRUE(isSpriteBackground(gl.at(51, 51)));  // rounded corner
    std::string log = capture.text();
    size_t first = log.find("no_such_sprite");
    // This must stop the test when nothing was logged: npos + 1 wraps to 0, so the search below
    // would start at the beginning, find nothing and pass.
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("no_such_sprite", first + 1), std::string::npos);
}

TEST(UiSpritesTest, RegisteredSpritesReplaceAndExtendTheSet) {
    UiGlContext gl(320, 240);
    SKIP_WITHOUT_GL(gl);
    // The drawer fills its rect right into the corners and takes only green from the tint, so
    // white gives (0, 255, 0).
    render::registerSprite(
        "test_square", [](ImDrawList* dl, const ImVec2& a, const ImVec2& b, engine::Color tint) {
            dl->AddRectFilled(a, b, IM_COL32(0, static_cast<int>(255 * tint.g), 0, 255));
        });
    EXPECT_TRUE(render::hasSprite("test_square"));
    gl.render([&](ImDrawList* dl) {
        render::drawSprite(dl, "test_square", {50, 50}, {250, 150}, engine::Color::white());
    });
    // One pixel inside the corner, where the rounded fallback leaves the background: green here
    // shows that the registered drawer ran.
    EXPECT_TRUE(greenish(gl.at(51, 51)));
    // Degenerate rects draw nothing.
    gl.render([&](ImDrawList* dl) {
        // Both corners have x 50, so the rect has a height but no width.
        render::drawSprite(dl, "test_square", {50, 50}, {50, 150}, engine::Color::white());
    });
    // This pixel was on the edge of the green square in the picture before, so the new frame must
    // have been cleared and nothing drawn on it.
    EXPECT_TRUE(isSpriteBackground(gl.at(50, 100)));
}

}  // namespace
