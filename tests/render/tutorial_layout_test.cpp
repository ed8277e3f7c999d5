// The first level's tutorial hint as drawn over the race: each of its lines keeps one line
// and one width from frame to frame, and the hint stays clear of the player's car and of the
// "+10" overtake popup.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "engine/physics.hpp"
#include "engine/ui.hpp"
#include "race/game_controller.hpp"
#include "race/player.hpp"
#include "render/scene_renderer.hpp"
#include "render/ui_renderer.hpp"
#include "screens/ui_manager.hpp"
#include "tests/render/ui_gl_context.hpp"
#include "tests/support/shipped_game.hpp"

namespace {

// The UI layout, the GL target and the scene all use this one size, so the rectangles compared
// below are in the same pixels.
constexpr int kWidth = 1280, kHeight = 720;

// The comparison is strict, so boxes that only touch do not overlap: 0 to 10 and 10 to 20 give 10
// > 10, which is false. A box of zero width or height overlaps nothing.
bool overlaps(const engine::ScreenRect& a, const engine::ScreenRect& b) {
    return std::min(a.x + a.w, b.x + b.w) > std::max(a.x, b.x) &&
           std::min(a.y + a.h, b.y + b.h) > std::max(a.y, b.y);
}

// The screen box around the eight corners of an object's box collider.
engine::ScreenRect screenBox(const engine::Transform& t, const render::SceneRenderer& r) {
    // The object must carry a BoxCollider, as the pointer is used unchecked.
    const auto* box = t.gameObject()->getComponent<engine::BoxCollider>();
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (int i = 0; i < 8; ++i) {
        const engine::Vector3 half = box->size * 0.5f;
        // The three low bits of i choose the signs, so 0 to 7 visit each corner once: i = 5 is +x,
        // -y, +z.
        const engine::Vector3 corner =
            box->center + engine::Vector3{i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y,
                                          i & 4 ? half.z : -half.z};
        engine::Vector2 px;
        // A corner that cannot be projected is left out, and the box then spans only the others.
        if (!r.project(t.transformPoint(corner), px)) continue;
        x0 = std::min(x0, px.x);
        y0 = std::min(y0, px.y);
        x1 = std::max(x1, px.x);
        y1 = std::max(y1, px.y);
    }
    // With no corner projected the extremes keep their start values and the size would be
    // negative; it becomes 0, which the test's check of car.w catches.
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

class TutorialLayout : public ::testing::Test, protected ShippedGame {
  protected:
    TutorialLayout() : gl(kWidth, kHeight) { engine::UiSystem::setScreenSize(kWidth, kHeight); }
    // The test leaves the finger up or down depending on where its loop stops, so the input is
    // reset for whatever runs next.
    ~TutorialLayout() override { engine::Input::reset(); }

    UiGlContext gl;
};

}  // namespace

TEST_F(TutorialLayout, TheHintKeepsItsLinesAndStaysClearOfTheCarAndThePopup) {
    SKIP_WITHOUT_GL(gl);
    render::SceneRenderer renderer;
    // The hint's lines and the car's box go through the same renderer's projection.
    const render::UiRenderer::Project project = [&](engine::Vector3 w, engine::Vector2& px) {
        return renderer.project(w, px);
    };
    loadGameScene(1);
    ASSERT_NE(ui, nullptr);
    // Play is clicked only once gameplaystart holds; if it does not within the limit, the test
    // stops here.
    ASSERT_TRUE(rt.runUntil([&] { return ui->gameplaystart; }, 600));
    ui->PlayClick();
    ASSERT_NE(ui->help, nullptr) << "level 1 shows the tutorial";
    rt.run(150);  // the hint has grown to its size
    Player* player = GameController::main->_player;
    engine::Transform* popup = ui->Screens[UIManager::kInRace]->transform().find("Effects/Bonus");
    ASSERT_NE(popup, nullptr);

    struct Seen {
        int lines;
        float width;
    };
    std::vector<Seen> first;
    int frames = 0, withPopup = 0;
    // Overtakes (the finger held) bring the "+10" popup up; the hint goes after the third.
    for (int f = 0; f < 900 && ui->help && !GameController::main->isfailed; ++f) {
        // Held for 90 steps, then released for 30, over and over.
        engine::Input::setFingerDown(f % 120 < 90);
        rt.step();
        // Every third step is measured, at most 300 of the 900. The hint is checked again because
        // the step just run may have removed it.
        if (f % 3 != 0 || !ui->help) continue;
        renderer.draw(kWidth, kHeight, nullptr, 1.0f, engine::Time::time());
        gl.render([&](ImDrawList* dl) { render::UiRenderer::draw(dl, kWidth, kHeight, project); });
        ++frames;
        const engine::ScreenRect car = screenBox(*player->car, renderer);
        ASSERT_GT(car.w, 0) << "the car is on the screen";
        const engine::ScreenRect bonus = engine::UiSystem::screenRect(
            *popup->gameObject()->getComponent<engine::RectTransform>());
        const auto* bonusImage = popup->gameObject()->getComponent<engine::Image>();
        // The popup's object and rectangle exist even while it is invisible, so its image's alpha
        // decides whether an overlap counts.
        const bool popupShown = bonusImage && bonusImage->color.a > 0.05f;
        withPopup += popupShown;

        std::vector<Seen> now;
        for (engine::TextMesh* line : ui->help->getComponentsInChildren<engine::TextMesh>()) {
            const auto layout = render::UiRenderer::worldTextLayout(*line, project);
            SCOPED_TRACE(line->text + " at frame " + std::to_string(f));
            ASSERT_EQ(layout.lines, 1) << "every line of the hint is drawn as one line";
            now.push_back({layout.lines, layout.glyphs.w});
            EXPECT_FALSE(overlaps(layout.glyphs, car)) << "the hint covers the car";
            if (popupShown) {
                EXPECT_FALSE(overlaps(layout.glyphs, bonus)) << "the hint covers the popup";
            }
        }
        ASSERT_FALSE(now.empty());
        if (first.empty()) first = now;
        // Needed before the loop, which indexes both lists by the same i.
        ASSERT_EQ(now.size(), first.size());
        for (size_t i = 0; i < now.size(); ++i)
            EXPECT_NEAR(now[i].width, first[i].width, 0.02f * first[i].width) << "line " << i << " changed width";
        // Stops at the first bad frame, so the fault is not reported again for each later one and
        // the picture saved below shows it.
        if (HasFailure()) break;
    }
    gl.saveIfAsked("tutorial_1280x720.png");
    // The loop may end early, when the hint goes or the race fails, so these two counts make sure
    // that the checks above really ran.
    EXPECT_GT(frames, 20) << "the hint was measured over the race";
    EXPECT_GT(withPopup, 0) << "an overtake popup showed while the hint was up";
}
