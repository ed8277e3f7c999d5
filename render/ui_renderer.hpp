// Draws the screen UI (every active canvas of the loaded scenes, in order) and the 3D texts
// with Dear ImGui draw lists, above the 3D view. Sprites are drawn by name from the sprite
// set (render/sprites.hpp); texts use DejaVu Sans.
#pragma once

#include <functional>

#include "engine/math.hpp"
#include "engine/ui.hpp"

struct ImDrawList;
struct ImFontAtlas;

namespace render {

class GlyphSet;

class UiRenderer {
  public:
    // Adds the UI fonts to ImGui's font atlas. Call once after ImGui::CreateContext() and
    // before the first ImGui frame.
    static void loadFonts();
    // Adds the UI fonts to an atlas of no ImGui context yet (one that a context is then made
    // with); no other ImGui call may run meanwhile, so a window can have it built on another
    // thread while it opens. With the game's texts given, the largest sizes bake printable
    // ASCII and the other characters of those texts only, and the signs past Latin-1 are
    // baked only when those texts have them (see GlyphSet).
    static void addFonts(ImFontAtlas& atlas, const GlyphSet* texts = nullptr);
    // Projects a world point to window pixels; false when it is behind the camera.
    using Project = std::function<bool(engine::Vector3 world, engine::Vector2& pixels)>;
    // Draws the UI for a window of width x height pixels into `list` (normally ImGui's
    // background draw list, so the inspector stays above it).
    static void draw(ImDrawList* list, int width, int height, const Project& project);
    // Where a text's glyphs land when it is drawn into `rect` at `px` pixels (lines broken and
    // aligned as draw() does); an empty rect for an empty text. Needs the fonts loaded.
    static engine::ScreenRect textBounds(const engine::Text& text, const engine::ScreenRect& rect,
                                         float px);
    // Where a world text's glyphs land when draw() draws it with `project`, in how many lines
    // and at what pixel size; no lines when it is not drawn. Needs the fonts loaded.
    struct WorldTextLayout {
        engine::ScreenRect glyphs;
        int lines = 0;
        float px = 0;
    };
    static WorldTextLayout worldTextLayout(const engine::TextMesh& text, const Project& project);
};

}  // namespace render
