// Named UI textures: model thumbnails drawn by the 3D renderer and the generated surfaces.
#include "render/textures.hpp"

#include <spdlog/spdlog.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/picture_store.hpp"
#include "render/scene_renderer.hpp"

namespace render {

namespace {
constexpr int kThumbWidth = 256, kThumbHeight = 160;

// "thumb:<model>:<#body>:<#cabin>"; the model name may itself hold colons.
bool parseThumb(const std::string& name, std::string& model, engine::Color& body,
                engine::Color& cabin) {
    static const std::string prefix = "thumb:";
    if (name.rfind(prefix, 0) != 0) return false;
    auto c2 = name.rfind(':');
    if (c2 == std::string::npos || c2 <= prefix.size()) return false;
    auto c1 = name.rfind(':', c2 - 1);
    if (c1 == std::string::npos || c1 < prefix.size()) return false;
    std::string b = name.substr(c1 + 1, c2 - c1 - 1), c = name.substr(c2 + 1);
    if (b.empty() || c.empty() || b[0] != '#' || c[0] != '#') return false;
    model = name.substr(prefix.size(), c1 - prefix.size());
    if (model.empty()) return false;
    body = engine::Color::fromHex(b.c_str());
    cabin = engine::Color::fromHex(c.c_str());
    return true;
}
// "picture:<name>": a picture from engine::PictureStore, uploaded once per revision. The
// textures belong to the renderer that made them; a new renderer (a new context) starts over.
unsigned int storedPicture(SceneRenderer* renderer, const std::string& name) {
    struct Uploaded {
        GLuint texture = 0;
        std::uint64_t revision = 0;
    };
    static SceneRenderer* owner = nullptr;
    static std::unordered_map<std::string, Uploaded> uploaded;
    if (owner != renderer) {
        uploaded.clear();
        owner = renderer;
    }
    auto picture = engine::PictureStore::get(name.substr(8));
    auto it = uploaded.find(name);
    if (!picture) {
        if (it != uploaded.end()) {
            glDeleteTextures(1, &it->second.texture);
            uploaded.erase(it);
        }
        return 0;
    }
    if (it != uploaded.end() && it->second.revision == picture->revision) return it->second.texture;
    Uploaded& u = uploaded[name];
    if (!u.texture) glGenTextures(1, &u.texture);
    glBindTexture(GL_TEXTURE_2D, u.texture);
    // The UI draws GL textures bottom row first (its uv rects count from the lower left); a
    // stored picture's rows come top first, so they go up in reverse order.
    const size_t row = static_cast<size_t>(picture->width) * 4;
    std::vector<std::uint8_t> upright(picture->rgba.size());
    for (int y = 0; y < picture->height; ++y)
        std::copy_n(picture->rgba.data() + static_cast<size_t>(picture->height - 1 - y) * row, row,
                    upright.data() + static_cast<size_t>(y) * row);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture->width, picture->height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, upright.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    u.revision = picture->revision;
    return u.texture;
}

}  // namespace

unsigned int uiTexture(const std::string& name) {
    SceneRenderer* r = SceneRenderer::active();
    if (!r) return 0;
    // A picture that has not arrived yet draws nothing and is not worth a warning.
    if (name.rfind("picture:", 0) == 0) return storedPicture(r, name);
    std::string model;
    engine::Color body, cabin;
    if (parseThumb(name, model, body, cabin))
        return r->thumbnail(name, model, body, cabin, kThumbWidth, kThumbHeight);
    if (unsigned int t = r->namedTexture(name)) return t;
    static std::unordered_set<std::string> warned;
    if (warned.insert(name).second) spdlog::warn("ui texture '{}' is not known", name);
    return 0;
}

}  // namespace render
