// Named UI textures: none without a renderer; with one, model thumbnails on a transparent
// background in the asked colours, made once per name.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdlib>

#include "engine/engine.hpp"
#include "render/image.hpp"
#include "render/scene_renderer.hpp"
#include "render/textures.hpp"
#include "tests/render/gl_context.hpp"

namespace {

// Reads level 0 of a texture back as RGBA bytes. The size passed must be the texture's own,
// because glGetTexImage writes the whole level whatever room the image has. The texture stays
// bound afterwards.
render::Image readTexture(unsigned int tex, int w, int h) {
    render::Image img(w, h);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
    return img;
}

}  // namespace

// A plain TEST, without the GL fixture or a renderer: the result must be 0 even for names that
// give a texture once a renderer exists.
TEST(UiTextures, NoneWithoutARenderer) {
    EXPECT_EQ(render::uiTexture("thumb:vehicle:hatch:#e8412c:#2b2f38"), 0u);
    EXPECT_EQ(render::uiTexture("road"), 0u);
}

class Thumbnails : public GlContext {};

TEST_F(Thumbnails, ModelsOnATransparentBackgroundInTheirColours) {
    engine::Log::initConsole();
    // Has to be alive before the first uiTexture call, which returns 0 without a renderer.
    render::SceneRenderer renderer;
    struct Case {
        const char* name;
        // The first of the two colours in the name.
        engine::Color body;  // a colour that must show
    };
    const Case cases[] = {
        {"thumb:vehicle:hatch:#e8412c:#2b2f38", engine::Color::fromHex("#e8412c")},
        {"thumb:vehicle:police:#f4f6f8:#1d2a4a", engine::Color::fromHex("#f4f6f8")},
        {"thumb:vehicle:bus:#2f7de1:#20242c", engine::Color::fromHex("#2f7de1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned int tex = render::uiTexture(c.name);
        ASSERT_NE(tex, 0u);
        EXPECT_EQ(render::uiTexture(c.name), tex) << "made once";
        render::Image img = readTexture(tex, 256, 160);
        // The prefix "thumb:vehicle:" is 14 characters long, so the file is named after the six
        // that follow: "hatch:", "police" or "bus:#2".
        if (const char* dir = std::getenv("LANERUSH_RENDER_PNG_DIR"))
            render::writePng(std::string(dir) + "/" + std::string(c.name).substr(14, 6) + ".png",
                             img);
        EXPECT_EQ(img.at(0, 0)[3], 0) << "transparent corner";
        EXPECT_EQ(img.at(255, 159)[3], 0) << "transparent corner";
        EXPECT_EQ(img.at(128, 80)[3], 255) << "the model covers the middle";
        int matching = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                // A pixel matches when its three channel differences from the body colour, scaled
                // by one of four brightness factors, add up to less than 0.15. The alpha limit
                // leaves out the transparent background.
                engine::Color px = img.color(x, y);
                // Lit between shade and full sun.
                for (float k : {0.5f, 0.7f, 0.9f, 1.1f})
                    if (px.a > 0.9f && std::fabs(px.r - c.body.r * k) +
                                               std::fabs(px.g - c.body.g * k) +
                                               std::fabs(px.b - c.body.b * k) <
                                           0.15f) {
                        ++matching;
                        // Neighbouring factors can both match, so stopping here counts the pixel
                        // once.
                        break;
                    }
            }
        // 600 of the 40960 pixels is about 1.5 percent, enough to rule out a few stray matches.
        EXPECT_GT(matching, 600) << "body-coloured pixels";
    }
    EXPECT_EQ(render::uiTexture("thumb:teapot:#ffffff:#000000"), 0u) << "unknown model";
    // This name has a single colour, without its "#", where the valid ones have two.
    EXPECT_EQ(render::uiTexture("thumb:vehicle:hatch:e8412c"), 0u) << "malformed name";
    EXPECT_NE(render::uiTexture("road"), 0u);
}
