// The screen UI kept in a texture of its own, cut into square tiles. Each frame the UI is
// recorded into a draw list as before; a tile is drawn again only when the triangles over it
// (their corners, colours, textures and clip rects, in order) differ from the last frame's,
// and the smaller cells that something lies over are blended over the 3D view. A still page
// costs one blend of its cells; a pulsing button redraws the tiles under that button.
//
// The layer holds colours multiplied by their coverage, so blending it over the view gives the
// picture that drawing the shapes straight onto the view gives (to the rounding of 8 bits).
#pragma once

#include <memory>

struct ImDrawList;

namespace render {

struct UiLayerStats {
    int tiles = 0;    // tiles of the layer
    int redrawn = 0;  // tiles drawn again this frame
    int shown = 0;    // pixels blended over the view
};

class UiLayer {
  public:
    static constexpr int kTile = 32;  // pixels
    // What lies over the view is blended in cells of this many pixels: finer than the tiles,
    // so that thin slanted shapes (speed lines) leave most of the tiles they cross alone.
    static constexpr int kCell = 8;

    // Needs a current OpenGL 3.3 context and an ImGui context with its fonts uploaded.
    UiLayer();
    ~UiLayer();
    UiLayer(const UiLayer&) = delete;
    UiLayer& operator=(const UiLayer&) = delete;

    // Starts a frame (after ImGui::NewFrame): the empty list to draw this frame's UI into, in
    // ImGui's display coordinates.
    ImDrawList* begin();
    // Draws the tiles that changed and blends the layer over the bound framebuffer, which is
    // `width` x `height` pixels (the display size times ImGui's framebuffer scale).
    void present(int width, int height);
    // The next present() draws every tile.
    void invalidate();
    const UiLayerStats& stats() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace render
