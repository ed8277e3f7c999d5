// Draws the screen UI with ImGui draw lists: every element the UI system lays out, in its
// draw order, then the open drop-down list on top, then the 3D texts.
#include "render/ui_renderer.hpp"

#include <imgui.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "engine/runtime.hpp"
#include "engine/ui.hpp"
#include "render/devanagari.hpp"
#include "render/glyph_set.hpp"
#include "render/imgui_colors.hpp"
#include "render/sprites.hpp"
#include "render/textures.hpp"

namespace render {

namespace {

using engine::Color;

constexpr const char* kRegularFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Hindi texts: Devanagari glyphs are merged into each size of the fonts above.
constexpr const char* kDevanagariFont =
    "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf";
constexpr const char* kDevanagariBoldFont =
    "/usr/share/fonts/truetype/noto/NotoSansDevanagari-Bold.ttf";
// Pixel sizes baked into the atlas; a text uses the nearest one at or above its size and
// scales it down, which keeps edges crisp.
constexpr std::array<float, 5> kFontSizes{16, 24, 36, 54, 80};
constexpr float kFirstTitleSize = 54;

struct Fonts {
    std::array<ImFont*, kFontSizes.size()> regular{};
    std::array<ImFont*, kFontSizes.size()> bold{};
};
Fonts gFonts;

// Our fonts belong to one ImGui context's atlas; a new context needs loadFonts() again.
bool fontsInAtlas() {
    if (!ImGui::GetCurrentContext()) return false;
    ImFont* probe = gFonts.regular[0] ? gFonts.regular[0] : gFonts.bold[0];
    if (!probe) return false;
    const auto& fonts = ImGui::GetIO().Fonts->Fonts;
    return std::find(fonts.begin(), fonts.end(), probe) != fonts.end();
}
bool gFontsUsable = false;  // checked once per draw

// Glyph range lists made at run time. An atlas reads its fonts' lists when it is built, after
// addFonts() returns, so they stay for the process; equal lists are kept once.
const ImWchar* keptRanges(std::vector<ImWchar> list) {
    static std::mutex mutex;
    static std::set<std::vector<ImWchar>> kept;
    std::lock_guard lock(mutex);
    return kept.insert(std::move(list)).first->data();
}

ImFont* pickFont(float px, bool bold) {
    if (!gFontsUsable) return ImGui::GetFont();
    const auto& set = bold ? gFonts.bold : gFonts.regular;
    for (size_t i = 0; i < kFontSizes.size(); ++i)
        if (set[i] && kFontSizes[i] >= px * 0.92f) return set[i];
    for (size_t i = kFontSizes.size(); i-- > 0;)
        if (set[i]) return set[i];
    return ImGui::GetFont();
}

// One line of a laid-out text.
struct Line {
    const char* begin;
    const char* end;
    float width;
};

std::vector<Line> breakLines(ImFont* font, float px, const std::string& text, float wrapWidth) {
    std::vector<Line> lines;
    const char* p = text.c_str();
    const char* end = p + text.size();
    float scale = px / font->FontSize;
    while (p <= end) {
        const char* nl = std::find(p, end, '\n');
        const char* q = p;
        do {
            const char* stop = nl;
            if (wrapWidth > 0 && q < nl) {
                stop = font->CalcWordWrapPositionA(scale, q, nl, wrapWidth);
                if (stop <= q) stop = q + 1;  // a single glyph wider than the rect
                stop = std::min(stop, nl);
            }
            const char* last = stop;
            while (last > q && last[-1] == ' ') --last;
            float w = font->CalcTextSizeA(px, FLT_MAX, 0, q, last).x;
            lines.push_back({q, last, w});
            q = stop;
            while (q < nl && *q == ' ') ++q;
        } while (q < nl);
        if (nl == end) break;
        p = nl + 1;
    }
    return lines;
}

void drawText(ImDrawList* dl, const engine::ScreenRect& r, const std::string& text, float px,
              bool bold, engine::TextAnchor align, Color color, Color outline) {
    if (text.empty() || px < 1 || color.a <= 0) return;
    ImFont* font = pickFont(px, bold);
    const std::string shown = visualOrder(text);
    std::vector<Line> lines = breakLines(font, px, shown, r.w > px ? r.w : 0);
    float lineH = px * 1.1f;
    float total = lineH * static_cast<float>(lines.size());
    int a = static_cast<int>(align);
    int col = a % 3, row = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    float y = row == 0 ? r.y : row == 1 ? r.y + (r.h - total) / 2 : r.y + r.h - total;
    float t = std::max(1.0f, px * 0.06f);
    // The outline fades with the text, so a fading label leaves no dark ghost.
    outline.a *= color.a;
    ImU32 main = u32(color), edge = u32(outline);
    for (const Line& l : lines) {
        float x = col == 0 ? r.x : col == 1 ? r.x + (r.w - l.width) / 2 : r.x + r.w - l.width;
        ImVec2 pos{std::round(x), std::round(y + (lineH - px) / 2)};
        if (outline.a > 0) {
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    if (dx || dy)
                        dl->AddText(font, px, {pos.x + dx * t, pos.y + dy * t}, edge, l.begin,
                                    l.end);
        }
        dl->AddText(font, px, pos, main, l.begin, l.end);
        y += lineH;
    }
}

ImVec2 lo(const engine::ScreenRect& r) {
    return {r.x, r.y};
}
ImVec2 hi(const engine::ScreenRect& r) {
    return {r.x + r.w, r.y + r.h};
}

// The radial fill: a pie in the image colour, swept from the origin side.
void drawPie(ImDrawList* dl, const engine::ScreenRect& r, const engine::Image& img, Color c) {
    float amount = std::clamp(img.fillAmount, 0.0f, 1.0f);
    if (amount <= 0) return;
    ImVec2 centre{r.x + r.w / 2, r.y + r.h / 2};
    float rx = r.w / 2, ry = r.h / 2;
    // Screen angles grow clockwise (y down); origin 0 top, 1 right, 2 bottom, 3 left.
    float start = -engine::kPi / 2 + (img.fillOrigin % 4) * engine::kPi / 2;
    float sweep = amount * 2 * engine::kPi * (img.fillClockwise ? 1.0f : -1.0f);
    int steps = std::max(3, static_cast<int>(std::ceil(std::fabs(sweep) / (engine::kPi / 32))));
    ImU32 col = u32(c);
    ImDrawListFlags keep = dl->Flags;
    dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;
    auto at = [&](float a) {
        return ImVec2{centre.x + std::cos(a) * rx, centre.y + std::sin(a) * ry};
    };
    ImVec2 prev = at(start);
    std::vector<ImVec2> rim{prev};
    for (int i = 1; i <= steps; ++i) {
        ImVec2 next = at(start + sweep * i / steps);
        dl->AddTriangleFilled(centre, prev, next, col);
        rim.push_back(next);
        prev = next;
    }
    dl->Flags = keep;
    dl->AddPolyline(rim.data(), static_cast<int>(rim.size()), col, 0, 1.0f);  // smooth rim
}

void drawImage(ImDrawList* dl, const engine::ElementPose& pose, const engine::Image& img,
               Color tint) {
    Color c = mul(img.color, tint);
    if (c.a <= 0) return;
    engine::ScreenRect r = pose.rect;
    if (img.preserveAspect) {
        float s = std::min(r.w, r.h);
        r = {r.x + (r.w - s) / 2, r.y + (r.h - s) / 2, s, s};
    }
    const std::string& sprite = img.sprite.empty() ? std::string("white") : img.sprite;
    if (img.type == engine::Image::Type::Simple) {
        drawSprite(dl, sprite, lo(r), hi(r), c);
        return;
    }
    float amount = std::clamp(img.fillAmount, 0.0f, 1.0f);
    if (amount <= 0) return;
    engine::ScreenRect clip = r;
    switch (img.fillMethod) {
        case engine::Image::FillMethod::Horizontal:
            clip.w = r.w * amount;
            if (img.fillOrigin == 1) clip.x = r.x + r.w - clip.w;
            break;
        case engine::Image::FillMethod::Vertical:
            clip.h = r.h * amount;
            if (img.fillOrigin == 0) clip.y = r.y + r.h - clip.h;  // from the bottom
            break;
        case engine::Image::FillMethod::Radial360:
            drawPie(dl, r, img, c);
            return;
    }
    dl->PushClipRect(lo(clip), hi(clip), true);
    drawSprite(dl, sprite, lo(r), hi(r), c);
    dl->PopClipRect();
}

void drawRawImage(ImDrawList* dl, const engine::ElementPose& pose, const engine::RawImage& raw,
                  Color tint) {
    Color c = mul(raw.color, tint);
    if (c.a <= 0 || raw.texture.empty()) return;
    unsigned int tex = uiTexture(raw.texture);
    if (!tex) return;
    // GL textures keep their bottom row first; uv rects count from the bottom left.
    ImVec2 uv0{raw.uvMin.x, raw.uvMax.y}, uv1{raw.uvMax.x, raw.uvMin.y};
    dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex)), lo(pose.rect),
                 hi(pose.rect), uv0, uv1, u32(c));
}

void drawDropdownList(ImDrawList* dl, engine::Dropdown& dd) {
    int n = static_cast<int>(dd.options.size());
    if (n == 0) return;
    engine::ScreenRect first = engine::UiSystem::dropdownOptionRect(dd, 0);
    engine::ScreenRect last = engine::UiSystem::dropdownOptionRect(dd, n - 1);
    drawSprite(dl, "card", {first.x, first.y}, {last.x + last.w, last.y + last.h}, Color::white());
    float px = first.h * 0.45f;
    if (dd.captionText) {
        auto* rt = dd.captionText->getComponent<engine::RectTransform>();
        if (rt) px = dd.captionText->fontSize * engine::UiSystem::pose(*rt).scale.y;
    }
    for (int i = 0; i < n; ++i) {
        engine::ScreenRect row = engine::UiSystem::dropdownOptionRect(dd, i);
        if (i == dd.value)
            drawSprite(dl, "rounded", {row.x + 4, row.y + 3},
                       {row.x + row.w - 4, row.y + row.h - 3}, {0.35f, 0.62f, 1, 0.35f});
        drawText(dl, {row.x + 12, row.y, row.w - 24, row.h}, dd.options[static_cast<size_t>(i)], px,
                 false, engine::TextAnchor::MiddleLeft, {0.15f, 0.18f, 0.24f, 1}, Color::clear());
    }
}

engine::ScreenRect textBlock(const engine::ScreenRect& r, const std::string& text, float px,
                             bool bold, engine::TextAnchor align) {
    if (text.empty() || px < 1) return {r.x, r.y, 0, 0};
    ImFont* font = pickFont(px, bold);
    std::vector<Line> lines = breakLines(font, px, text, r.w > px ? r.w : 0);
    const float lineH = px * 1.1f;
    const float total = lineH * static_cast<float>(lines.size());
    const int a = static_cast<int>(align);
    const int col = a % 3, row = a / 3;
    const float y = row == 0 ? r.y : row == 1 ? r.y + (r.h - total) / 2 : r.y + r.h - total;
    float x0 = 1e9f, x1 = -1e9f;
    for (const Line& l : lines) {
        if (l.width <= 0) continue;
        const float x = col == 0 ? r.x : col == 1 ? r.x + (r.w - l.width) / 2 : r.x + r.w - l.width;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x + l.width);
    }
    if (x1 < x0) return {r.x, r.y, 0, 0};
    return {x0, y, x1 - x0, total};
}

// Where a world text is drawn: the box its lines are laid out in and its size in pixels; false
// when it is not drawn (behind the camera, or too small to read).
bool placeTextMesh(const engine::TextMesh& tm, const UiRenderer::Project& project,
                   engine::ScreenRect& box, float& px) {
    if (tm.text.empty() || !project) return false;
    const engine::Vector3 pos = tm.gameObject()->transform().position();
    engine::Vector2 at, above;
    if (!project(pos, at) || !project(pos + engine::Vector3{0, tm.characterSize, 0}, above))
        return false;
    px = std::hypot(above.x - at.x, above.y - at.y);
    if (px < 4) return false;
    px = std::min(px, 160.0f);
    ImFont* font = pickFont(px, true);
    std::vector<Line> lines = breakLines(font, px, tm.text, 0);
    float w = 0;
    for (const Line& l : lines) w = std::max(w, l.width);
    // A world text is never wrapped: it gets a rect one em wider than its widest line, so
    // drawing (which breaks at the rect's width, with its own rounding) keeps every line
    // whole from frame to frame.
    w += px;
    const float h = px * 1.1f * static_cast<float>(lines.size());
    const int a = static_cast<int>(tm.anchor);
    box = {at.x - w * 0.5f * static_cast<float>(a % 3), at.y - h * 0.5f * static_cast<float>(a / 3),
           w, h};
    return true;
}

void drawTextMeshes(ImDrawList* dl, const UiRenderer::Project& project) {
    engine::Runtime* rt = engine::Runtime::currentOrNull();
    if (!rt || !project) return;
    rt->forEachObject([&](engine::GameObject& o) {
        if (o.residence() == engine::Residence::Template || !o.activeInHierarchy()) return;
        auto* tm = o.getComponent<engine::TextMesh>();
        engine::ScreenRect box;
        float px = 0;
        if (!tm || !placeTextMesh(*tm, project, box, px)) return;
        drawText(dl, box, tm->text, px, true, tm->anchor, tm->color, {0, 0, 0, 0.6f * tm->color.a});
    });
}

}  // namespace

engine::ScreenRect UiRenderer::textBounds(const engine::Text& text, const engine::ScreenRect& rect,
                                          float px) {
    gFontsUsable = fontsInAtlas();
    return textBlock(rect, text.text, px, text.bold, text.alignment);
}

UiRenderer::WorldTextLayout UiRenderer::worldTextLayout(const engine::TextMesh& text,
                                                        const Project& project) {
    gFontsUsable = fontsInAtlas();
    WorldTextLayout out;
    engine::ScreenRect box;
    if (!placeTextMesh(text, project, box, out.px)) return out;
    out.glyphs = textBlock(box, text.text, out.px, true, text.anchor);
    // Drawing breaks the text where textBlock does, at the box's width.
    ImFont* font = pickFont(out.px, true);
    out.lines =
        static_cast<int>(breakLines(font, out.px, text.text, box.w > out.px ? box.w : 0).size());
    return out;
}

void UiRenderer::loadFonts() {
    if (fontsInAtlas()) return;
    addFonts(*ImGui::GetIO().Fonts);
}

void UiRenderer::addFonts(ImFontAtlas& atlas, const GlyphSet* texts) {
    gFonts = Fonts{};
    if (atlas.Fonts.empty()) atlas.AddFontDefault();  // the inspector keeps its own font
    // The texture is as tall as the glyphs need, not the next power of two (2048x1442 instead
    // of 2048x2048); the glyphs sit on the same texels, so texts look the same.
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    // Each font's glyph lookup table runs to the highest code point it has, so the ranges stop
    // at what the game's texts use: Devanagari Extended (U+A8E0-U+A8FF, Vedic signs) made each
    // of the ten tables 4x longer (2.7 MB in all instead of 0.7 MB) for signs no text has.
    // Each list is pairs of first and last, 0-terminated. Latin: up to the end of Latin-1, or
    // printable ASCII and the letters past it; signs: dashes and quotes, currency, arrows, stars
    // and ticks; Hindi: the Devanagari block, then the two joiners.
    static const ImWchar latin[] = {0x0020, 0x00FF, 0};
    static const ImWchar ascii[] = {0x0020, 0x007E, 0};
    static const ImWchar latin1[] = {0x00A0, 0x00FF, 0};
    static const ImWchar signs[] = {0x2010, 0x2027, 0x20A0, 0x20BF, 0x2190, 0x2193,
                                    0x2605, 0x2606, 0x2713, 0x2714, 0};
    static const ImWchar devanagari[] = {0x0900, 0x097F, 0};
    static const ImWchar joiners[] = {0x200C, 0x200D, 0};
    // Without the game's texts every size bakes all of them. With them the atlas bakes less.
    // The two title sizes hold three quarters of its texels, and only the game's own texts are
    // drawn that large: they get printable ASCII (numbers and names) and the other characters
    // those texts use. The smaller sizes keep all of Latin-1 and Devanagari for texts from
    // elsewhere (names), and the signs and joiners only when a text has them, which also keeps
    // each font's lookup table short (the joiners alone would make each table 3.4x longer).
    auto whole = [](const ImWchar* list) {
        std::vector<ImWchar> out;
        for (; *list != 0; ++list) out.push_back(*list);
        return out;
    };
    auto used = [&](const ImWchar* list) {
        if (!texts) return whole(list);
        std::vector<ImWchar> out = texts->within(list);
        out.pop_back();  // its terminating 0
        return out;
    };
    auto join = [](std::initializer_list<std::vector<ImWchar>> parts) {
        std::vector<ImWchar> out;
        for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
        out.push_back(0);
        return keptRanges(std::move(out));
    };
    const std::vector<ImWchar> usedSigns = used(signs);
    const ImWchar* smallRanges = join({whole(latin), usedSigns});
    const ImWchar* titleRanges =
        texts ? join({whole(ascii), used(latin1), usedSigns}) : smallRanges;
    const ImWchar* smallDevanagari = join({whole(devanagari), used(joiners)});
    const ImWchar* titleDevanagari = join({used(devanagari), used(joiners)});
    auto load = [&](const char* path, const char* fallback, auto& set) {
        if (!std::filesystem::exists(path)) {
            spdlog::warn("ui font '{}' is missing; texts use the built-in font", path);
            return;
        }
        const bool merge = std::filesystem::exists(fallback);
        if (!merge) spdlog::warn("ui font '{}' is missing; Hindi texts will not show", fallback);
        for (size_t i = 0; i < kFontSizes.size(); ++i) {
            const bool title = kFontSizes[i] >= kFirstTitleSize;
            ImFontConfig cfg;
            cfg.OversampleH = kFontSizes[i] >= 36 ? 1 : 2;
            cfg.OversampleV = 1;
            cfg.PixelSnapH = true;
            set[i] = atlas.AddFontFromFileTTF(path, kFontSizes[i], &cfg,
                                              title ? titleRanges : smallRanges);
            const ImWchar* hindi = title ? titleDevanagari : smallDevanagari;
            if (set[i] && merge && hindi[0] != 0) {
                ImFontConfig more = cfg;
                more.MergeMode = true;
                atlas.AddFontFromFileTTF(fallback, kFontSizes[i], &more, hindi);
            }
        }
    };
    load(kRegularFont, kDevanagariFont, gFonts.regular);
    load(kBoldFont, kDevanagariBoldFont, gFonts.bold);
}

void UiRenderer::draw(ImDrawList* list, int width, int height, const Project& project) {
    if (!list) return;
    gFontsUsable = fontsInAtlas();
    engine::Vector2 size = engine::UiSystem::screenSize();
    if (width > 0 && height > 0 && (size.x != width || size.y != height))
        engine::UiSystem::setScreenSize(width, height);

    // 3D texts belong to the world, so the screen UI covers them.
    drawTextMeshes(list, project);

    // One layout pass: the placed elements in draw order, and the pressed and disabled tints
    // by target graphic (a selectable may tint a graphic drawn before or after it).
    struct Placed {
        engine::RectTransform* rt;
        engine::ElementPose pose;
    };
    std::vector<Placed> placed;
    std::unordered_map<const engine::Graphic*, Color> tints;
    engine::UiSystem::forEachPose(
        [&](engine::RectTransform& rt, const engine::ElementPose& pose, const engine::Canvas&) {
            placed.push_back({&rt, pose});
            for (engine::Selectable* s : rt.gameObject()->getComponents<engine::Selectable>()) {
                const engine::Graphic* g =
                    s->targetGraphic ? s->targetGraphic : rt.getComponent<engine::Graphic>();
                if (g) tints[g] = s->tint();
            }
        });
    auto tintOf = [&](const engine::Graphic* g) {
        auto it = tints.find(g);
        return it == tints.end() ? Color::white() : it->second;
    };

    for (const Placed& p : placed) {
        const engine::ElementPose& pose = p.pose;
        engine::GameObject* o = p.rt->gameObject();
        if (pose.rect.w <= 0 && pose.rect.h <= 0) continue;
        if (pose.clipped) {
            if (pose.clip.w <= 0 || pose.clip.h <= 0) continue;
            list->PushClipRect(lo(pose.clip), hi(pose.clip), true);
        }
        int mark = vertexMark(list);
        for (engine::Image* img : o->getComponents<engine::Image>())
            drawImage(list, pose, *img, tintOf(img));
        for (engine::RawImage* raw : o->getComponents<engine::RawImage>())
            drawRawImage(list, pose, *raw, tintOf(raw));
        for (engine::Text* text : o->getComponents<engine::Text>())
            drawText(list, pose.rect, text->text, text->fontSize * pose.scale.y, text->bold,
                     text->alignment, mul(text->color, tintOf(text)), text->outlineColor);
        if (std::fabs(pose.rotation) > 0.01f)
            rotateVertices(list, mark, {pose.pivot.x, pose.pivot.y}, pose.rotation);
        if (pose.clipped) list->PopClipRect();
    }

    if (engine::Dropdown* dd = engine::UiSystem::openDropdown()) drawDropdownList(list, *dd);
}

}  // namespace render
