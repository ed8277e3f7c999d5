// Placeholder: the UI drawing is being written.
#include "render/ui_renderer.hpp"

namespace render {
void UiRenderer::loadFonts() {}
void UiRenderer::draw(ImDrawList*, int, int, const Project&) {}
}  // namespace render
