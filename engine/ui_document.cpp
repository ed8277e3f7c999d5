// Placeholder: the document builder is being written.
#include "engine/ui_document.hpp"

#include <spdlog/spdlog.h>

namespace engine::ui {
void logMissing(GameObject* root, std::string_view path, const char* type) {
    spdlog::error("ui: '{}' has no {} at '{}'", root->name, type, path);
}
GameObject* build(const nlohmann::json&, Transform*, const std::string&) {
    return nullptr;
}
GameObject* buildFile(const std::string&, Transform*) {
    return nullptr;
}
Color parseColor(const std::string&, Color fallback) {
    return fallback;
}
}  // namespace engine::ui
