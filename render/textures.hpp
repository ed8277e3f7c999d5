// Textures the screen UI can show by name: shipped or generated images, and thumbnails the 3D
// renderer draws of a model ("thumb:<model>:<body colour>:<cabin colour>", for example
// "thumb:vehicle:hatch:#e8412c:#2b2f38"). Only valid while a GL context exists.
#pragma once

#include <string>

namespace render {

// The GL texture for a name, created on first use; 0 when the name is unknown or no renderer
// exists (the caller then draws nothing or a placeholder).
unsigned int uiTexture(const std::string& name);

}  // namespace render
