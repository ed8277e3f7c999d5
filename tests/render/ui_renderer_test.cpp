// The UI renderer over laid-out canvases: fills, rotation, tints, texts, clipping, the open
// drop-down list and 3D texts.
#include "render/ui_renderer.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/runtime.hpp"
#include "engine/ui.hpp"
#include "render/glyph_set.hpp"
#include "tests/render/ui_gl_context.hpp"

namespace {

// Every character of the game's own texts (the language table and the other documents under
// assets/ that hold texts), so narrowing the fonts' code point ranges cannot drop one unseen.
std::set<unsigned> textCharacters() {
    std::set<unsigned> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(LANERUSH_ASSET_DIR)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".tsv" && ext != ".json" && ext != ".txt") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        for (const char *p = s.data(), *end = s.data() + s.size(); p < end;) {
            unsigned c = 0;
            p += std::max(1, ImTextCharFromUtf8(&c, p, end));
            if (c >= 0x20) out.insert(c);
        }
    }
    return out;
}

// The fonts as the window builds them (the title sizes narrowed to the game's texts) and
// with the whole ranges at every size.
TEST(UiFontsTest, EveryCharacterOfTheGameTextsHasAGlyphInEachUiFont) {
    const std::set<unsigned> characters = textCharacters();
    ASSERT_TRUE(characters.count(0x0915)) << "no Hindi text read under " << LANERUSH_ASSET_DIR;
    render::GlyphSet shipped;
    ASSERT_TRUE(shipped.addFolder(LANERUSH_ASSET_DIR));
    for (const render::GlyphSet* texts : {static_cast<render::GlyphSet*>(nullptr), &shipped}) {
        SCOPED_TRACE(texts ? "title sizes narrowed" : "whole ranges");
        ImFontAtlas atlas;
        render::UiRenderer::addFonts(atlas, texts);
        unsigned char* pixels = nullptr;
        int width = 0, height = 0;
        atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
        ASSERT_GT(atlas.Fonts.Size, 1) << "the UI fonts did not load";
        for (int f = 1; f < atlas.Fonts.Size; ++f) {
            const ImFont* font = atlas.Fonts[f];
            std::string missing;
            for (unsigned c : characters)
                if (!font->FindGlyphNoFallback(static_cast<ImWchar>(c)))
                    missing += " U+" + (std::stringstream() << std::hex << c).str();
            EXPECT_TRUE(missing.empty())
                << "font " << f << " (" << font->FontSize << " px) lacks" << missing;
        }
    }
}

// The title sizes leave out what no text uses, so the atlas is smaller; the smaller sizes keep
// Latin-1 and Devanagari for texts from elsewhere (names), every size keeps printable ASCII,
// and no size bakes a sign no text has.
TEST(UiFontsTest, TitleSizesBakeOnlyTheCharactersOfTheGivenTexts) {
    render::GlyphSet texts;
    texts.addUtf8("\xC3\xA9t\xC3\xA9 \xE0\xA4\x95");  // "été क"
    ImFontAtlas whole, narrowed;
    render::UiRenderer::addFonts(whole);
    render::UiRenderer::addFonts(narrowed, &texts);
    unsigned char* pixels = nullptr;
    int wholeW = 0, wholeH = 0, narrowW = 0, narrowH = 0;
    whole.GetTexDataAsAlpha8(&pixels, &wholeW, &wholeH);
    narrowed.GetTexDataAsAlpha8(&pixels, &narrowW, &narrowH);
    ASSERT_EQ(narrowed.Fonts.Size, whole.Fonts.Size);
    ASSERT_GT(narrowed.Fonts.Size, 1) << "the UI fonts did not load";
    EXPECT_LT(narrowW * narrowH, wholeW * wholeH * 3 / 4);
    for (int f = 1; f < narrowed.Fonts.Size; ++f) {
        const ImFont* font = narrowed.Fonts[f];
        const bool title = font->FontSize >= 54;
        SCOPED_TRACE(font->FontSize);
        for (ImWchar c : {ImWchar{'Q'}, ImWchar{'~'}, ImWchar{0xE9}, ImWchar{0x0915}})
            EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << "U+" << std::hex << c;
        for (ImWchar c : {ImWchar{0xF8}, ImWchar{0x0916}})
            EXPECT_EQ(font->FindGlyphNoFallback(c) != nullptr, !title) << "U+" << std::hex << c;
        for (ImWchar c : {ImWchar{0x2713}, ImWchar{0x200D}}) {
            EXPECT_EQ(font->FindGlyphNoFallback(c), nullptr) << "U+" << std::hex << c;
            EXPECT_NE(whole.Fonts[f]->FindGlyphNoFallback(c), nullptr) << "U+" << std::hex << c;
        }
        // A glyph keeps its shape and place in the line whichever set baked it.
        const ImFontGlyph* a = font->FindGlyphNoFallback(0xE9);
        const ImFontGlyph* b = whole.Fonts[f]->FindGlyphNoFallback(0xE9);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->AdvanceX, b->AdvanceX);
        EXPECT_FLOAT_EQ((a->U1 - a->U0) * narrowW, (b->U1 - b->U0) * wholeW);
    }
}

using engine::GameObject;
using engine::Image;
using engine::RectTransform;
using engine::UiSystem;
using Rgb = UiGlContext::Rgb;

bool isPureRed(Rgb p) {
    return p.r > 200 && p.g < 60 && p.b < 60;
}
bool isClearColour(Rgb p) {
    return std::abs(p.r - 0x20) + std::abs(p.g - 0x20) + std::abs(p.b - 0x20) < 12;
}

class UiRendererTest : public ::testing::Test {
  protected:
    UiRendererTest() : gl(1280, 720) {
        UiSystem::setScreenSize(1280, 720);
        UiSystem::resetPointer();
        canvas = GameObject::create("Canvas");
        canvas->addComponent<engine::Canvas>();
        canvas->addComponent<RectTransform>();
    }
    ~UiRendererTest() override { UiSystem::resetPointer(); }

    // A red plain image of the given size, centred.
    Image* redImage(engine::Vector2 size, engine::Vector2 pos = {0, 0}) {
        GameObject* o = GameObject::create("img", &canvas->transform());
        auto* rt = o->addComponent<RectTransform>();
        rt->sizeDelta = size;
        rt->setAnchoredPosition(pos);
        Image* img = o->addComponent<Image>();
        img->sprite = "white";
        img->color = {1, 0, 0, 1};
        return img;
    }
    void draw(const render::UiRenderer::Project& project = {}) {
        gl.render([&](ImDrawList* dl) { render::UiRenderer::draw(dl, 1280, 720, project); });
    }

    UiGlContext gl;
    engine::Runtime rt;
    GameObject* canvas = nullptr;
};

TEST_F(UiRendererTest, FilledImagesShowTheirShare) {
    SKIP_WITHOUT_GL(gl);
    // A 400 x 400 image centred at (640, 360): x 440..840, y 160..560.
    Image* img = redImage({400, 400});
    img->type = Image::Type::Filled;
    struct Case {
        Image::FillMethod method;
        int origin;
        float amount;
        std::vector<std::pair<float, float>> filled, empty;  // probe points
    };
    const Case cases[] = {
        {Image::FillMethod::Horizontal,
         0,
         0.5f,
         {{540, 360}, {635, 360}},
         {{645, 360}, {740, 360}}},
        {Image::FillMethod::Horizontal, 1, 0.25f, {{800, 360}}, {{700, 360}, {540, 360}}},
        {Image::FillMethod::Vertical, 0, 0.5f, {{640, 500}}, {{640, 220}}},
        {Image::FillMethod::Vertical, 1, 0.25f, {{640, 200}}, {{640, 300}, {640, 500}}},
        // A quarter, clockwise from the top: the upper right quadrant.
        {Image::FillMethod::Radial360,
         0,
         0.25f,
         {{720, 280}},
         {{560, 280}, {560, 440}, {720, 440}}},
        {Image::FillMethod::Radial360,
         0,
         0.75f,
         {{720, 280}, {720, 440}, {560, 440}},
         {{560, 280}}},
        {Image::FillMethod::Horizontal, 0, 0, {}, {{445, 360}, {640, 360}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.method) << " origin " << c.origin
                                        << " amount " << c.amount);
        img->fillMethod = c.method;
        img->fillOrigin = c.origin;
        img->fillAmount = c.amount;
        draw();
        for (auto [x, y] : c.filled) EXPECT_TRUE(isPureRed(gl.at(x, y))) << x << "," << y;
        for (auto [x, y] : c.empty) EXPECT_TRUE(isClearColour(gl.at(x, y))) << x << "," << y;
    }
}

TEST_F(UiRendererTest, TurnedScaledAndScaledWindowImages) {
    SKIP_WITHOUT_GL(gl);
    Image* bar = redImage({200, 20});
    bar->transform().setLocalEulerAngles({0, 0, 90});
    draw();
    EXPECT_TRUE(isPureRed(gl.at(640, 280)));
    EXPECT_TRUE(isClearColour(gl.at(720, 360)));

    bar->transform().setLocalEulerAngles({0, 0, 0});
    bar->transform().localScale = {0.5f, 1, 1};
    draw();
    EXPECT_TRUE(isPureRed(gl.at(685, 360)));
    EXPECT_TRUE(isClearColour(gl.at(700, 360)));

    // In a window twice the reference size, everything doubles (drawn into the top left
    // 1280 x 720 of a 2560 x 1440 layout here: the image at the centre moves out of view,
    // one near the corner grows).
    bar->transform().localScale = {1, 1, 1};
    auto* corner = redImage({50, 50})->getComponent<RectTransform>();
    corner->anchorMin = corner->anchorMax = corner->pivot = {0, 1};
    gl.render([&](ImDrawList* dl) { render::UiRenderer::draw(dl, 2560, 1440, {}); });
    EXPECT_TRUE(isPureRed(gl.at(95, 95)));
    EXPECT_TRUE(isClearColour(gl.at(105, 105)));
    EXPECT_FLOAT_EQ(UiSystem::scaleFactor(), 2.0f);  // the renderer keeps the layout in step
}

TEST_F(UiRendererTest, PressedAndDisabledButtonsAreTinted) {
    SKIP_WITHOUT_GL(gl);
    Image* img = redImage({200, 100});
    img->color = engine::Color::white();
    auto* button = img->gameObject()->addComponent<engine::Button>();
    draw();
    EXPECT_GT(gl.at(640, 360).r, 250);
    UiSystem::pointerDown({640, 360});
    draw();
    EXPECT_NEAR(gl.at(640, 360).r, 0.78 * 255, 3);
    UiSystem::pointerUp({640, 360});
    button->interactable = false;
    draw();
    Rgb p = gl.at(640, 360);
    // disabledColor (0.6, 0.6, 0.6, 0.5) over the dark background
    EXPECT_NEAR(p.r, 0.5 * 0.6 * 255 + 0.5 * 0x20, 4);
}

TEST_F(UiRendererTest, TextsAreAlignedInTheirRect) {
    SKIP_WITHOUT_GL(gl);
    GameObject* o = GameObject::create("label", &canvas->transform());
    auto* rt = o->addComponent<RectTransform>();
    rt->sizeDelta = {600, 200};  // x 340..940, y 260..460
    auto* text = o->addComponent<engine::Text>();
    text->text = "LANE";
    text->fontSize = 40;
    text->color = engine::Color::white();
    Rgb bg{0x20, 0x20, 0x20};
    struct Case {
        engine::TextAnchor align;
        float x0, y0, x1, y1;  // the part of the rect where the ink must be
    };
    const Case cases[] = {
        {engine::TextAnchor::UpperLeft, 340, 260, 540, 330},
        {engine::TextAnchor::MiddleCenter, 540, 320, 740, 400},
        {engine::TextAnchor::LowerRight, 740, 390, 940, 460},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.align));
        text->alignment = c.align;
        draw();
        int inside = gl.changed(c.x0, c.y0, c.x1, c.y1, bg);
        int all = gl.changed(0, 0, 1280, 720, bg);
        EXPECT_GT(inside, 200);
        EXPECT_EQ(inside, all);
    }
    // Bigger font sizes make bigger text; an outline adds dark ink around it.
    text->alignment = engine::TextAnchor::MiddleCenter;
    draw();
    int small = gl.changed(0, 0, 1280, 720, bg);
    text->fontSize = 80;
    draw();
    EXPECT_GT(gl.changed(0, 0, 1280, 720, bg), small * 3);
    text->fontSize = 40;
    text->color = {1, 1, 1, 0};
    text->outlineColor = {1, 1, 0, 1};
    draw();
    EXPECT_EQ(gl.changed(0, 0, 1280, 720, bg), 0);  // an invisible text draws no outline
}

TEST_F(UiRendererTest, LongTextWrapsInsideItsWidth) {
    SKIP_WITHOUT_GL(gl);
    GameObject* o = GameObject::create("para", &canvas->transform());
    auto* rt = o->addComponent<RectTransform>();
    rt->sizeDelta = {300, 300};  // x 490..790
    auto* text = o->addComponent<engine::Text>();
    text->text = "watch a video to double the coins you earned in this level";
    text->fontSize = 30;
    draw();
    Rgb bg{0x20, 0x20, 0x20};
    EXPECT_GT(gl.changed(490, 210, 790, 510, bg), 500);
    EXPECT_EQ(gl.changed(0, 0, 488, 720, bg), 0);
    EXPECT_EQ(gl.changed(792, 0, 1280, 720, bg), 0);
}

TEST_F(UiRendererTest, ScrollViewsClipTheirContent) {
    SKIP_WITHOUT_GL(gl);
    GameObject* view = GameObject::create("view", &canvas->transform());
    auto* vrt = view->addComponent<RectTransform>();
    vrt->sizeDelta = {300, 200};  // y 260..460
    auto* scroll = view->addComponent<engine::ScrollRect>();
    GameObject* item = GameObject::create("item", &view->transform());
    auto* irt = item->addComponent<RectTransform>();
    irt->sizeDelta = {300, 600};
    scroll->content = irt;
    Image* img = item->addComponent<Image>();
    img->sprite = "white";
    img->color = {1, 0, 0, 1};
    draw();
    EXPECT_TRUE(isPureRed(gl.at(640, 300)));
    EXPECT_TRUE(isClearColour(gl.at(640, 200)));  // inside the item, outside the view
    EXPECT_TRUE(isClearColour(gl.at(640, 520)));
}

TEST_F(UiRendererTest, OpenDropdownListIsDrawnOnTop) {
    SKIP_WITHOUT_GL(gl);
    Image* head = redImage({200, 40}, {0, 200});
    auto* dd = head->gameObject()->addComponent<engine::Dropdown>();
    dd->options = {"Low", "High"};
    draw();
    engine::ScreenRect row = UiSystem::dropdownOptionRect(*dd, 1);
    EXPECT_TRUE(isClearColour(gl.at(row.x + row.w / 2, row.y + row.h / 2)));
    ASSERT_TRUE(dd->click());
    draw();
    EXPECT_FALSE(isClearColour(gl.at(row.x + row.w - 5, row.y + row.h / 2)));
}

TEST_F(UiRendererTest, RawImageWithoutATextureDrawsNothing) {
    SKIP_WITHOUT_GL(gl);
    GameObject* o = GameObject::create("video", &canvas->transform());
    o->addComponent<RectTransform>()->sizeDelta = {300, 200};
    o->addComponent<engine::RawImage>()->texture = "thumb:vehicle:hatch:#e8412c:#2b2f38";
    draw();
    EXPECT_EQ(gl.changed(0, 0, 1280, 720, {0x20, 0x20, 0x20}), 0);
}

TEST_F(UiRendererTest, TextMeshesFollowTheProjection) {
    SKIP_WITHOUT_GL(gl);
    GameObject* o = GameObject::create("floating");
    o->transform().localPosition = {1, 2, 3};
    auto* tm = o->addComponent<engine::TextMesh>();
    tm->text = "+50";
    tm->characterSize = 1;
    // A flat projection: one world unit is 40 pixels, the origin at (200, 600).
    auto project = [](engine::Vector3 w, engine::Vector2& px) {
        if (w.z < 0) return false;
        px = {200 + w.x * 40, 600 - w.y * 40};
        return true;
    };
    draw(project);
    Rgb bg{0x20, 0x20, 0x20};
    EXPECT_GT(gl.changed(200, 480, 290, 560, bg), 50);  // around (240, 520)
    EXPECT_EQ(gl.changed(400, 0, 1280, 720, bg), 0);
    o->transform().localPosition = {1, 2, -3};  // behind the camera
    draw(project);
    EXPECT_EQ(gl.changed(0, 0, 1280, 720, bg), 0);
}

}  // namespace
