// Every page of the shipped game laid out at three window shapes: no two texts of a page
// overlap, no text runs into a button it is not the label of, and every text and button of a
// page's panel lies inside that panel and on the screen. Texts are measured where their
// glyphs land, not by their layout boxes. With LANERUSH_UI_PNG_DIR set each page is also
// written as a picture.
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "presentation/shake_object.hpp"
#include "race/game_controller.hpp"
#include "render/ui_renderer.hpp"
#include "screens/ui_manager.hpp"
#include "tests/render/ui_gl_context.hpp"
#include "tests/support/shipped_game.hpp"

namespace {

struct Shape {
    int w, h;
};

struct Piece {
    std::string path;  // from the page root, for the messages
    engine::ScreenRect rect;
    engine::Transform* t;
    bool button;
};

// A little overlap is antialiasing and rounding, not a collision.
constexpr float kSlack = 1.5f;

float overlap(const engine::ScreenRect& a, const engine::ScreenRect& b) {
    const float w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    return w > kSlack && h > kSlack ? w * h : 0;
}
bool inside(const engine::ScreenRect& in, const engine::ScreenRect& out) {
    return in.x >= out.x - kSlack && in.y >= out.y - kSlack &&
           in.x + in.w <= out.x + out.w + kSlack && in.y + in.h <= out.y + out.h + kSlack;
}
bool isAncestor(const engine::Transform* a, const engine::Transform* t) {
    for (const engine::Transform* p = t->parent(); p; p = p->parent())
        if (p == a) return true;
    return false;
}
// The panel's title ribbon ("Header") and its corner "Close" button, with what they hold: they
// sit on the panel's frame by design.
bool onFrame(const engine::Transform* t, const engine::Transform* panel) {
    for (const engine::Transform* q = t; q && q != panel; q = q->parent()) {
        const std::string& n = q->gameObject()->name;
        if (q->parent() == panel && (n == "Header" || n == "Close")) return true;
    }
    return false;
}
std::string pathOf(const engine::Transform* t, const engine::Transform* root) {
    std::string p = t->gameObject()->name;
    for (const engine::Transform* q = t->parent(); q && q != root; q = q->parent())
        p = q->gameObject()->name + "/" + p;
    return p;
}

class PageLayout : public ::testing::TestWithParam<Shape>, protected ShippedGame {
  protected:
    PageLayout() : gl(GetParam().w, GetParam().h) {
        engine::UiSystem::setScreenSize(GetParam().w, GetParam().h);
        engine::UiSystem::resetPointer();
    }
    ~PageLayout() override { engine::UiSystem::setScreenSize(1280, 720); }

    // The visible texts and buttons of a page, as drawn.
    std::vector<Piece> pieces(engine::GameObject* page) {
        std::vector<Piece> out;
        engine::UiSystem::forEachPose([&](engine::RectTransform& rt,
                                          const engine::ElementPose& pose, const engine::Canvas&) {
            engine::Transform* t = &rt.transform();
            if (t != &page->transform() && !isAncestor(&page->transform(), t)) return;
            if (pose.rect.w <= 0 || pose.rect.h <= 0) return;
            // Inside a scroll view only what its viewport shows counts.
            const auto visible = [&](engine::ScreenRect r) {
                if (!pose.clipped) return r;
                const float x0 = std::max(r.x, pose.clip.x), y0 = std::max(r.y, pose.clip.y);
                const float x1 = std::min(r.x + r.w, pose.clip.x + pose.clip.w);
                const float y1 = std::min(r.y + r.h, pose.clip.y + pose.clip.h);
                return engine::ScreenRect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
            };
            for (engine::Text* text : rt.gameObject()->getComponents<engine::Text>()) {
                if (text->text.empty() || text->color.a <= 0.05f) continue;
                const engine::ScreenRect g =
                    render::UiRenderer::textBounds(*text, pose.rect, text->fontSize * pose.scale.y);
                const engine::ScreenRect v = visible(g);
                if (v.w > 0 && v.h > 0) out.push_back({pathOf(t, &page->transform()), v, t, false});
            }
            auto* b = rt.gameObject()->getComponent<engine::Button>();
            if (b) {
                const engine::ScreenRect v = visible(pose.rect);
                if (v.w > 0 && v.h > 0) out.push_back({pathOf(t, &page->transform()), v, t, true});
            }
        });
        return out;
    }

    UiGlContext gl;
};

}  // namespace

TEST_P(PageLayout, NoPageHasOverlappingTextsOrPartsOutsideItsPanel) {
    SKIP_WITHOUT_GL(gl);
    const Shape shape = GetParam();
    const engine::ScreenRect screen{0, 0, static_cast<float>(shape.w), static_cast<float>(shape.h)};
    // Every page as it opens, and the pages whose later states add parts: the gift box with
    // its three chests open, the fail page once its countdown has run out, and the pause
    // panel over the race.
    struct State {
        int page;
        const char* name;
        std::function<void(UIManager&, engine::Runtime&)> after;
        const char* root = nullptr;  // a sheet over the page, measured on its own
    };
    std::vector<State> states;
    for (int p = 0; p < UIManager::kPageCount; ++p) states.push_back({p, "", {}});
    states.push_back(
        {UIManager::kGiftBox, " with three chests open", [](UIManager& u, engine::Runtime& r) {
             for (size_t c = 0; c < 3 && c < u.chests.size(); ++c) u.OnClaimClick(u.chests[c]);
             r.run(90);
         }});
    states.push_back({UIManager::kLevelFailed, " after its countdown",
                      [](UIManager&, engine::Runtime& r) { r.run(60 * 5 + 20); }});
    states.push_back({UIManager::kSettings, " with the privacy policy open",
                      [](UIManager& u, engine::Runtime& r) {
                          u.OnPrivacyPolicyClick();
                          r.step();
                      },
                      "PrivacyPage"});
    states.push_back({UIManager::kInRace, " paused", [](UIManager& u, engine::Runtime& r) {
                          u.ShowScreen(UIManager::kMenu);
                          u.PlayClick();
                          r.run(10);
                          u.PauseRace();
                          r.step();
                      }});
    for (const State& st : states) {
        const int p = st.page;
        SCOPED_TRACE(std::string("page ") + UIManager::kPageNames[p] + st.name);
        // Each page opens on a fresh scene, as the flow would open it over the race.
        loadGameScene(70);
        ASSERT_NE(ui, nullptr);
        ui->ShowScreen(p);
        rt.run(90);  // pop-in tweens and count-ups have settled
        if (st.after && GameController::main && GameController::main->_ui == ui) st.after(*ui, rt);
        if (!GameController::main || GameController::main->_ui != ui) continue;  // it moved on
        engine::GameObject* page = ui->Screens[static_cast<size_t>(p)];
        if (st.root) {
            engine::Transform* sheet = page->transform().find(st.root);
            ASSERT_NE(sheet, nullptr) << st.root;
            page = sheet->gameObject();
        }
        if (!page->activeInHierarchy()) continue;
        gl.render([&](ImDrawList* dl) { render::UiRenderer::draw(dl, shape.w, shape.h, {}); });
        gl.saveIfAsked(("page_" + std::string(UIManager::kPageNames[p]) +
                        (st.root    ? "_sheet"
                         : st.after ? "_later"
                                    : "") +
                        "_" + std::to_string(shape.w) + "x" + std::to_string(shape.h) + ".png")
                           .c_str());
        // Pieces wholly off the screen (the garage's scrolled-away vehicles) are not shown.
        std::vector<Piece> all = pieces(page);
        std::erase_if(all, [&](const Piece& q) {
            const engine::ScreenRect r = q.rect;
            return r.x >= screen.w || r.y >= screen.h || r.x + r.w <= 0 || r.y + r.h <= 0;
        });
        engine::Transform* panelT = page->transform().find("Panel");
        const bool hasPanel = panelT && panelT->gameObject()->activeInHierarchy();
        const engine::ScreenRect panel =
            hasPanel ? engine::UiSystem::screenRect(
                           *panelT->gameObject()->getComponent<engine::RectTransform>())
                     : screen;
        engine::Transform* headerT = hasPanel ? panelT->find("Header") : nullptr;
        const bool hasHeader = headerT != nullptr;
        const engine::ScreenRect header =
            hasHeader ? engine::UiSystem::screenRect(
                            *headerT->gameObject()->getComponent<engine::RectTransform>())
                      : engine::ScreenRect{};
        // Inside the panel means clear of its rim too.
        const engine::ScreenRect well{panel.x + 6, panel.y + 6, panel.w - 12, panel.h - 12};
        if (hasPanel) {
            // The panel and its title ribbon keep clear of the screen's edges.
            const engine::ScreenRect margin{4, 4, screen.w - 8, screen.h - 8};
            EXPECT_TRUE(inside(panel, margin)) << "the panel touches the screen's edge";
            if (hasHeader) {
                EXPECT_TRUE(inside(header, margin)) << "the title ribbon touches the screen's edge";
            }
        }
        for (size_t i = 0; i < all.size(); ++i) {
            const Piece& a = all[i];
            EXPECT_TRUE(inside(a.rect, screen)) << a.path << " leaves the screen";
            // The title ribbon and the corner close button sit on the panel's frame.
            const bool onRibbon = hasHeader && inside(a.rect, header);
            if (hasPanel && isAncestor(panelT, a.t) && !onFrame(a.t, panelT) && !onRibbon) {
                EXPECT_TRUE(inside(a.rect, well)) << a.path << " sticks out of the panel";
            }
            for (size_t j = i + 1; j < all.size(); ++j) {
                const Piece& b = all[j];
                // A button's own label and icon are inside it by design.
                if ((a.button && isAncestor(a.t, b.t)) || (b.button && isAncestor(b.t, a.t)))
                    continue;
                if (a.t == b.t) continue;
                EXPECT_EQ(overlap(a.rect, b.rect), 0.0f)
                    << a.path << (a.button ? " (button)" : "") << " and " << b.path
                    << (b.button ? " (button)" : "") << " overlap";
            }
        }
    }
}

TEST_P(PageLayout, TheGiftBoxPrizeNeverCoversAChestOnceItHasFlownIn) {
    SKIP_WITHOUT_GL(gl);
    loadGameScene(70);
    ASSERT_NE(ui, nullptr);
    ui->ShowScreen(UIManager::kGiftBox);
    rt.run(90);
    engine::GameObject* page = ui->Screens[UIManager::kGiftBox];
    engine::Transform* reveal = page->transform().find("ClaimAnimation");
    ASSERT_NE(reveal, nullptr);
    ASSERT_EQ(ui->chests.size(), 6u);
    // The prize box flies in from its chest (over the others only while it is small), then
    // shakes and bursts into coins where it landed: that part must leave every chest clear.
    constexpr int kFlyInFrames = static_cast<int>(ShakeObject::kFlyInSeconds * 60) + 2;
    // The outer chests of both rows and the middle ones, with the three keys of a turn.
    for (size_t opened : {0u, 4u, 2u}) {
        SCOPED_TRACE("chest " + ui->chests[opened]->name);
        ui->OnClaimClick(ui->chests[opened]);
        ASSERT_TRUE(reveal->gameObject()->activeInHierarchy());
        rt.run(kFlyInFrames);
        int frames = 0;
        for (; reveal->gameObject()->activeInHierarchy() && frames < 600; ++frames) {
            for (engine::GameObject* chest : ui->chests) {
                const engine::ScreenRect c =
                    engine::UiSystem::screenRect(*chest->getComponent<engine::RectTransform>());
                engine::UiSystem::forEachPose([&](engine::RectTransform& el,
                                                  const engine::ElementPose& pose,
                                                  const engine::Canvas&) {
                    engine::Transform* t = &el.transform();
                    if (t != reveal && !isAncestor(reveal, t)) return;
                    auto* img = el.gameObject()->getComponent<engine::Image>();
                    if (!img || img->color.a <= 0.05f) return;
                    EXPECT_EQ(overlap(pose.rect, c), 0.0f)
                        << pathOf(t, &page->transform()) << " covers " << chest->name
                        << " at frame " << frames << " after the fly-in";
                });
            }
            if (HasFailure()) return;
            rt.step();
        }
        EXPECT_GT(frames, 60) << "the prize shows for a while";
        EXPECT_FALSE(reveal->gameObject()->activeInHierarchy()) << "and then goes";
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PageLayout,
                         ::testing::Values(Shape{1280, 720}, Shape{800, 600}, Shape{1600, 500}),
                         [](const auto& info) {
                             return std::to_string(info.param.w) + "x" +
                                    std::to_string(info.param.h);
                         });
