// Reading a JSON document from a file (// and /* */ comments allowed), and reading its fields
// with their types checked. The caller words its own log line and picks its own fallback from
// what went wrong.
#pragma once

#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace engine {

struct JsonFile {
    nlohmann::json doc;   // the document when ok()
    bool opened = false;  // the file exists and could be read
    std::string error;    // why the text is not JSON; empty when it parsed
    bool ok() const { return opened && error.empty(); }
};

// Documents nest no deeper than this; a deeper one is refused as not JSON.
inline constexpr int kMaxJsonDepth = 64;

JsonFile readJsonFile(const std::filesystem::path& file);
// The same for a text in memory; `opened` is always true.
JsonFile parseJsonText(std::string_view text);

// One document's fields, read with their types checked: a missing key gives the fallback
// quietly; a key of another type, or a number outside [min, max], gives the fallback with an
// error log line naming the document, the key and what was expected. A document that is not
// an object has no fields.
class JsonFields {
  public:
    JsonFields(const nlohmann::json& doc, std::string source)
        : doc_(doc), source_(std::move(source)) {}

    std::string text(std::string_view key, std::string fallback) const;
    bool flag(std::string_view key, bool fallback) const;
    int integer(std::string_view key, int fallback, int min = std::numeric_limits<int>::min(),
                int max = std::numeric_limits<int>::max()) const;
    float number(std::string_view key, float fallback,
                 float min = -std::numeric_limits<float>::max(),
                 float max = std::numeric_limits<float>::max()) const;
    // The object under `key` (an empty one when missing or of another type, logged).
    const nlohmann::json& object(std::string_view key) const;
    // The array under `key` (an empty one when missing or of another type, logged).
    const nlohmann::json& array(std::string_view key) const;

    const std::string& source() const { return source_; }

  private:
    const nlohmann::json* find(std::string_view key) const;
    void wrongType(std::string_view key, const nlohmann::json& value, const char* expected) const;

    const nlohmann::json& doc_;
    std::string source_;
};

}  // namespace engine
