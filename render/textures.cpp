// Named UI textures: model thumbnails drawn by the 3D renderer and the generated surfaces.
#include "render/textures.hpp"

#include <spdlog/spdlog.h>

#include <unordered_set>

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
}  // namespace

unsigned int uiTexture(const std::string& name) {
    SceneRenderer* r = SceneRenderer::active();
    if (!r) return 0;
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
