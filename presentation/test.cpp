/*
 * Start caches the renderer and applies the current theme; SetTexture does nothing without a
 * renderer and keeps the old texture when the index is out of range.
 */
#include "presentation/test.hpp"

#include <spdlog/spdlog.h>

#include "race/re_use_pooler.hpp"

void Test::Start() {
    mat = getComponent<engine::MeshRenderer>();
    SetTexture(ReUsePooler::themeno);
}

void Test::SetTexture(int no) {
    if (!mat) return;
    if (no < 0 || no >= static_cast<int>(textures.size())) {
        spdlog::warn("Test: '{}' has no texture for theme {} ({} set)", name(), no,
                     textures.size());
        return;
    }
    mat->texture = textures[static_cast<size_t>(no)];
}
