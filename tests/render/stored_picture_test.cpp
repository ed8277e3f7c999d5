// Pictures received at run time reach the screen upright: the menu's promotion video, played
// from a clip whose upper half is red and lower half blue, shows red at the top of its panel.
#include <gtest/gtest.h>

#include "ads/gif_ad_showing_handler.hpp"
#include "app/windowed.hpp"
#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "tests/support/temp_store.hpp"
#include "tests/support/test_clip.hpp"

TEST(StoredPictures, ThePromotionVideoIsDrawnUpright) {
    engine::Log::initConsole();
    TempStore store;
    ASSERT_TRUE(writeTestClip(store.folder() / "vantrel_gif_ad.mp4",
                              {.width = 64, .height = 48, .frames = 4, .split = true}));
    app::WindowOptions o;
    o.run.quiet = true;
    // The panel checks once a second of game time for its prepared clip, which is read on a
    // worker thread: ten checks leave a loaded machine room.
    o.frames = 600;
    o.width = 1280;
    o.height = 720;
    engine::ScreenRect panel;
    bool playing = false;
    o.onDrawn = [&](const render::SceneRenderer&) {
        GifAdShowingHandler* h = GifAdShowingHandler::Instace;
        if (!h || !h->board) return;
        playing = h->isLoaded;
        panel = engine::UiSystem::screenRect(
            *h->board->gameObject()->getComponent<engine::RectTransform>());
    };
    app::ScreenshotResult shot = app::takeScreenshot(o);
    if (!shot.context) GTEST_SKIP() << "no OpenGL context: " << shot.error;
    ASSERT_TRUE(playing);
    const int x = static_cast<int>(panel.x + panel.w / 2);
    const engine::Color top = shot.image.color(x, static_cast<int>(panel.y + panel.h * 0.2f));
    const engine::Color bottom = shot.image.color(x, static_cast<int>(panel.y + panel.h * 0.8f));
    EXPECT_GT(top.r, 0.6f) << top.r << " " << top.g << " " << top.b;
    EXPECT_LT(top.b, 0.4f);
    EXPECT_GT(bottom.b, 0.6f) << bottom.r << " " << bottom.g << " " << bottom.b;
    EXPECT_LT(bottom.r, 0.4f);
}
