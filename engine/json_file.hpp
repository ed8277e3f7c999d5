// Reading a JSON document from a file (// and /* */ comments allowed). The caller words its own
// log line and picks its own fallback from what went wrong.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace engine {

struct JsonFile {
    nlohmann::json doc;   // the document when ok()
    bool opened = false;  // the file exists and could be read
    std::string error;    // why the text is not JSON; empty when it parsed
    bool ok() const { return opened && error.empty(); }
};

JsonFile readJsonFile(const std::filesystem::path& file);

}  // namespace engine
