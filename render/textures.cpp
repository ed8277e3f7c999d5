// Placeholder: named textures come with the renderer.
#include "render/textures.hpp"

namespace render {
unsigned int uiTexture(const std::string&) {
    return 0;
}
}  // namespace render
