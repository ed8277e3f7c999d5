// The shipped screens drawn: the menu with its Play button and level map, and the in-race
// display with its fuel bar turning red, probed at the rects the pages lay out. The game scene
// runs headless; only its screen UI is drawn, over a plain background.
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/game_content.hpp"
#include "app/game_scene.hpp"
#include "engine/engine.hpp"
#include "engine/physics.hpp"
#include "engine/ui.hpp"
#include "race/game_controller.hpp"
#include "render/ui_renderer.hpp"
#include "screens/ui_manager.hpp"
#include "tests/render/ui_gl_context.hpp"
#include "tests/support/shipped_game.hpp"

namespace {

using Rgb = UiGlContext::Rgb;
constexpr std::uint32_t kClearRgb = 0x202020;

bool isGreen(Rgb p) {
    return p.g > p.r + 40 && p.g > p.b + 40;
}
bool isRed(Rgb p) {
    return p.r > p.g + 80 && p.r > p.b + 80;
}
bool isBackground(Rgb p) {
    return std::abs(p.r - 0x20) + std::abs(p.g - 0x20) + std::abs(p.b - 0x20) < 12;
}

class ScreensDrawn : public ::testing::Test, protected ShippedGame {
  protected:
    ScreensDrawn() : gl(1280, 720) {
        engine::UiSystem::setScreenSize(1280, 720);
        engine::UiSystem::resetPointer();
        loadGameScene(70);  // the menu has popped in and Play is live
    }
    ~ScreensDrawn() override { engine::UiSystem::resetPointer(); }

    void draw(const char* png) {
        gl.render([](ImDrawList* dl) { render::UiRenderer::draw(dl, 1280, 720, {}); }, kClearRgb);
        gl.saveIfAsked(png);
    }
    // A point of an element's window rect, by fractions of its width and height (from the top
    // left).
    engine::Vector2 at(int page, const char* path, float fx, float fy) const {
        engine::Transform* t = ui->Screens[static_cast<size_t>(page)]->transform().find(path);
        EXPECT_NE(t, nullptr) << path;
        if (!t) return {0, 0};
        const engine::ScreenRect r =
            engine::UiSystem::screenRect(*t->gameObject()->getComponent<engine::RectTransform>());
        return {r.x + r.w * fx, r.y + r.h * fy};
    }
    Rgb pixel(engine::Vector2 p) const { return gl.at(p.x, p.y); }

    UiGlContext gl;
};

}  // namespace

TEST_F(ScreensDrawn, MenuShowsAGreenPlayButtonAndTheLevelToPlayHighlighted) {
    SKIP_WITHOUT_GL(gl);
    ASSERT_NE(ui, nullptr);
    ASSERT_TRUE(ui->gameplaystart);
    draw("screens_menu.png");
    const Rgb play = pixel(at(UIManager::kMenu, "Play", 0.5f, 0.85f));
    EXPECT_TRUE(isGreen(play)) << play.r << "," << play.g << "," << play.b;
    // Node 1 (the level to play) is drawn with the highlight sprite, the others with the
    // plain one: their tops differ in colour.
    const Rgb now = pixel(at(UIManager::kMenu, "Map/Levels/Node1", 0.5f, 0.2f));
    const Rgb next = pixel(at(UIManager::kMenu, "Map/Levels/Node2", 0.5f, 0.2f));
    EXPECT_GT(std::abs(now.r - next.r) + std::abs(now.g - next.g) + std::abs(now.b - next.b), 60);
    EXPECT_GT(gl.changed(480, 10, 800, 110, {0x20, 0x20, 0x20}), 2000) << "the title is drawn";
}

TEST_F(ScreensDrawn, InRaceFuelBarIsGreenWhenFullAndRedWhenLow) {
    SKIP_WITHOUT_GL(gl);
    ASSERT_NE(ui, nullptr);
    ui->PlayClick();
    rt.run(10);
    ASSERT_EQ(ui->currentscreen, UIManager::kInRace);
    draw("screens_race_full.png");
    const engine::Vector2 fuel = at(UIManager::kInRace, "Fuel/Bar", 0.15f, 0.5f);
    const Rgb full = pixel(fuel);
    EXPECT_TRUE(isGreen(full)) << full.r << "," << full.g << "," << full.b;
    const Rgb wasPlay = pixel(at(UIManager::kMenu, "Play", 0.5f, 0.85f));
    EXPECT_FALSE(isGreen(wasPlay)) << "the menu is gone";

    for (int i = 0; i < 8; ++i) ui->SetFuelProgress(0.3f);
    draw("screens_race_low.png");
    const Rgb low = pixel(fuel);
    EXPECT_TRUE(isRed(low)) << low.r << "," << low.g << "," << low.b;
    EXPECT_TRUE(isBackground(pixel(at(UIManager::kInRace, "Fuel/Bar", 0.9f, 0.5f))) ||
                !isRed(pixel(at(UIManager::kInRace, "Fuel/Bar", 0.9f, 0.5f))))
        << "the bar is only a third full";
}

TEST_F(ScreensDrawn, SettingsSwitchShowsItsOnOrOffFace) {
    SKIP_WITHOUT_GL(gl);
    ASSERT_NE(ui, nullptr);
    ui->ShowScreen(UIManager::kSettings);
    rt.run(40);  // the panel pops in
    struct Case {
        bool soundOff;
        bool green;
    };
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        ui->ToggleAudio(c.soundOff);
        draw(c.soundOff ? "screens_settings_off.png" : "screens_settings_on.png");
        const Rgb face = pixel(at(UIManager::kSettings, "Panel/Sound/On", 0.5f, 0.85f));
        EXPECT_EQ(isGreen(face), c.green) << face.r << "," << face.g << "," << face.b;
    }
    engine::AudioSource::listenerVolume = 1;
}
