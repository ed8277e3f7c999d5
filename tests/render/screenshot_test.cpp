// The screenshot run draws the race the autopilot is driving: asphalt under the camera, the
// player's car in its body colour where the car is, the camera's sky at the top.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/game_content.hpp"
#include "app/windowed.hpp"
#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "tests/support/temp_store.hpp"

namespace {

engine::Color bodyOfFirstPlayerVehicle() {
    std::ifstream in(GameContent::defaultFolder() / "vehicles.json");
    auto doc = nlohmann::json::parse(in);
    return engine::Color::fromHex(doc["player"][0]["body"].get<std::string>().c_str());
}

float distance(engine::Color a, engine::Color b) {
    return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b);
}

// Same hue family as `c`, lit anywhere from shade to full sun.
bool litLike(engine::Color px, engine::Color c) {
    for (float k : {0.45f, 0.6f, 0.75f, 0.9f, 1.05f, 1.2f})
        if (distance(px, {c.r * k, c.g * k, c.b * k}) < 0.2f) return true;
    return false;
}

bool asphalt(engine::Color px) {
    float hi = std::max({px.r, px.g, px.b}), lo = std::min({px.r, px.g, px.b});
    return hi - lo < 0.08f && hi > 0.12f && hi < 0.6f;
}

struct Seen {
    engine::Vector2 player;
    bool playerOnScreen = false;
    engine::Color sky;
};

}  // namespace

TEST(Screenshot, DrawsTheRaceTheAutopilotDrives) {
    engine::Log::initConsole();
    TempStore store;
    app::WindowOptions o;
    o.run.seed = 3;
    o.run.quiet = true;
    o.autoplay = 1;
    o.frames = 300;  // the menu, Play, then a few seconds of driving
    o.width = 640;
    o.height = 360;
    o.screenshot = store.folder() / "race.png";
    Seen seen;
    o.onDrawn = [&](const render::SceneRenderer& r) {
        engine::GameObject* player = engine::GameObject::find("Player");
        ASSERT_NE(player, nullptr);
        for (int i = 0; i < player->transform().childCount(); ++i) {
            engine::GameObject* body = player->transform().getChild(i)->gameObject();
            if (body->activeInHierarchy())
                seen.playerOnScreen = r.project(
                    body->transform().position() + engine::Vector3{0, 0.7f, 0}, seen.player);
        }
        seen.sky = engine::Camera::mainCamera()->backgroundColor;
    };
    app::ScreenshotResult shot = app::takeScreenshot(o);
    if (!shot.context) GTEST_SKIP() << "no OpenGL context: " << shot.error;
    ASSERT_TRUE(shot.written) << shot.error;
    const render::Image& img = shot.image;
    ASSERT_EQ(img.width, 640);
    ASSERT_EQ(img.height, 360);

    // The file holds the same picture.
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(o.screenshot.string().c_str(), &w, &h, &n, 4);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    EXPECT_TRUE(std::equal(img.rgba.begin(), img.rgba.end(), data));
    stbi_image_free(data);

    // Road: most of the lower middle is grey asphalt (lines and cars are allowed).
    int road = 0, samples = 0;
    for (int y = static_cast<int>(h * 0.8); y < static_cast<int>(h * 0.95); y += 3)
        for (int x = static_cast<int>(w * 0.4); x < static_cast<int>(w * 0.6); x += 3, ++samples)
            road += asphalt(img.color(x, y));
    EXPECT_GT(road, samples * 6 / 10) << road << " of " << samples << " road samples are grey";

    // The player's car is on screen in its body colour.
    ASSERT_TRUE(seen.playerOnScreen);
    EXPECT_GT(seen.player.x, w * 0.3f);
    EXPECT_LT(seen.player.x, w * 0.7f);
    EXPECT_GT(seen.player.y, h * 0.3f);
    const engine::Color body = bodyOfFirstPlayerVehicle();
    int bodyPixels = 0;
    for (int y = static_cast<int>(seen.player.y) - 30; y <= static_cast<int>(seen.player.y) + 30;
         ++y)
        for (int x = static_cast<int>(seen.player.x) - 40;
             x <= static_cast<int>(seen.player.x) + 40; ++x)
            if (x >= 0 && y >= 0 && x < w && y < h) bodyPixels += litLike(img.color(x, y), body);
    EXPECT_GE(bodyPixels, 25) << "body-coloured pixels around the player's car at " << seen.player.x
                              << ", " << seen.player.y;

    // Sky: the top middle band is the camera's background colour.
    int sky = 0, skySamples = 0;
    for (int y = static_cast<int>(h * 0.12); y < static_cast<int>(h * 0.2); y += 2)
        for (int x = static_cast<int>(w * 0.4); x < static_cast<int>(w * 0.6); x += 4, ++skySamples)
            sky += distance(img.color(x, y), seen.sky) < 0.15f;
    EXPECT_GT(sky, skySamples * 6 / 10) << sky << " of " << skySamples << " sky samples";
}

TEST(Screenshot, ReportsAFileItCannotWrite) {
    engine::Log::initConsole();
    TempStore store;
    app::WindowOptions o;
    o.run.quiet = true;
    o.frames = 2;
    o.width = 160;
    o.height = 90;
    o.screenshot = "/proc/no-such-folder/shot.png";
    app::ScreenshotResult shot = app::takeScreenshot(o);
    if (!shot.context) GTEST_SKIP() << "no OpenGL context: " << shot.error;
    EXPECT_FALSE(shot.written);
    EXPECT_FALSE(shot.error.empty());
    EXPECT_EQ(shot.image.width, 160) << "the picture is still returned";
}

// A screenshot runs every frame asked for, also past the autopilot's last level (which asks
// the run to quit), and never shows a scene that has not had a frame of its own: frame 1 is
// the loading picture.
TEST(Screenshot, RunsEveryFrameAskedForAndShowsNoBareScene) {
    engine::Log::initConsole();
    struct Case {
        int frames, autoplay;
        bool ready;
    };
    const Case cases[] = {{1, -1, false}, {2300, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        TempStore store;
        app::WindowOptions o;
        o.run.quiet = true;
        o.autoplay = c.autoplay;
        o.frames = c.frames;
        o.width = 320;
        o.height = 180;
        o.supersample = 1;
        bool quitAsked = false, playShown = false;
        o.onDrawn = [&](const render::SceneRenderer&) {
            quitAsked = engine::Application::isQuitRequested();
            engine::GameObject* ui = engine::GameObject::find("UI");
            engine::Transform* play = ui ? ui->transform().find("Menu/Play") : nullptr;
            if (play && play->gameObject()->activeInHierarchy()) {
                const engine::ScreenRect r = engine::UiSystem::screenRect(
                    *play->gameObject()->getComponent<engine::RectTransform>());
                playShown = r.w > 20 && r.h > 10;
            }
        };
        app::ScreenshotResult shot = app::takeScreenshot(o);
        if (!shot.context) GTEST_SKIP() << "no OpenGL context: " << shot.error;
        EXPECT_EQ(shot.frames, c.frames);
        EXPECT_EQ(shot.sceneReady, c.ready);
        if (c.ready) {
            EXPECT_TRUE(quitAsked) << "the level's flow ended before the last frame";
            EXPECT_TRUE(playShown) << "the menu it returned to is drawn with its buttons";
        } else {
            // The loading picture: a dark ground, no green plane, no sky.
            const auto p = shot.image.color(160, 20);
            EXPECT_LT(p.r + p.g + p.b, 0.5f);
        }
    }
}
