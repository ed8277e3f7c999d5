#include "engine/json_file.hpp"

#include <fstream>

namespace engine {

JsonFile readJsonFile(const std::filesystem::path& file) {
    JsonFile r;
    std::ifstream in(file);
    if (!in) return r;
    r.opened = true;
    try {
        r.doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/true,
                                      /*ignore_comments=*/true);
    } catch (const std::exception& e) {
        r.doc = nullptr;
        r.error = e.what();
    }
    return r;
}

}  // namespace engine
