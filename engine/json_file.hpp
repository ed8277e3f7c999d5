// Reading a JSON document from a file (// and /* */ comments allowed), and reading its fields
// with their types and ranges checked. Every asset and settings document is read this way, so a
// wrong field is logged the same way everywhere and costs only that field.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.hpp"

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
// an object has no fields. Only the field in error falls back: the rest of the document is
// read as usual.
class JsonFields {
  public:
    // `path` goes before every key in the log lines ("crash.sparks."), for nested objects.
    JsonFields(const nlohmann::json& doc, std::string source, std::string path = {})
        : doc_(doc), source_(std::move(source)), path_(std::move(path)) {}

    std::string text(std::string_view key, std::string fallback) const;
    bool flag(std::string_view key, bool fallback) const;
    int integer(std::string_view key, int fallback, int min = std::numeric_limits<int>::min(),
                int max = std::numeric_limits<int>::max()) const;
    // A whole number past the 32-bit range (byte counts, milliseconds).
    std::int64_t wholeNumber(std::string_view key, std::int64_t fallback, std::int64_t min,
                             std::int64_t max) const;
    float number(std::string_view key, float fallback,
                 float min = -std::numeric_limits<float>::max(),
                 float max = std::numeric_limits<float>::max()) const;
    // The same readers for a value that has no fallback here: nothing when the key is missing
    // or (logged) its value is refused.
    std::optional<std::string> textIf(std::string_view key) const;
    std::optional<bool> flagIf(std::string_view key) const;
    std::optional<int> integerIf(std::string_view key, int min, int max) const;
    std::optional<std::int64_t> wholeNumberIf(std::string_view key, std::int64_t min,
                                              std::int64_t max) const;
    std::optional<float> numberIf(std::string_view key, float min, float max) const;
    // "#rrggbb" or "#rrggbbaa".
    Color color(std::string_view key, Color fallback) const;
    // [x, y, z], each within [min, max].
    Vector3 vec3(std::string_view key, Vector3 fallback,
                 float min = -std::numeric_limits<float>::max(),
                 float max = std::numeric_limits<float>::max()) const;
    // A list of [x, y, z] points, each number within [min, max]; one bad point refuses the list.
    std::vector<Vector3> vec3s(std::string_view key, std::vector<Vector3> fallback,
                               float min = -std::numeric_limits<float>::max(),
                               float max = std::numeric_limits<float>::max()) const;
    // A list of whole numbers, each within [min, max]; one bad entry refuses the list.
    std::vector<int> integers(std::string_view key, std::vector<int> fallback,
                              int min = std::numeric_limits<int>::min(),
                              int max = std::numeric_limits<int>::max()) const;
    // A list of texts; one entry of another type refuses the list.
    std::vector<std::string> texts(std::string_view key, std::vector<std::string> fallback) const;
    // The object under `key` (an empty one when missing or of another type, logged).
    const nlohmann::json& object(std::string_view key) const;
    // The array under `key` (an empty one when missing or of another type, logged).
    const nlohmann::json& array(std::string_view key) const;
    // The fields of the object under `key`, logged as "key.field".
    JsonFields fields(std::string_view key) const;
    // Calls fn(JsonFields) for each entry of the list under `key` (logged as "key[i].field");
    // an entry that is not an object is logged and skipped.
    template <class Fn>
    void each(std::string_view key, Fn&& fn) const {
        const nlohmann::json& list = array(key);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = std::string(key) + "[" + std::to_string(i) + "]";
            if (!list[i].is_object()) {
                refuse(at, list[i], "an object");
                continue;
            }
            fn(JsonFields(list[i], source_, path_ + at + "."));
        }
    }

    // True when the document has `key`; logs it as missing (with what it should be) otherwise,
    // for the keys a document must have.
    bool require(std::string_view key, std::string_view expected) const;
    // The value under `key`, or null when missing, for shapes read by the caller.
    const nlohmann::json* find(std::string_view key) const;
    // Logs the value under `key` as not what was expected, for shapes read by the caller.
    void refuse(std::string_view key, std::string_view expected) const;

    const std::string& source() const { return source_; }

  private:
    void refuse(std::string_view key, const nlohmann::json& value, std::string_view expected) const;

    const nlohmann::json& doc_;
    std::string source_;
    std::string path_;
};

}  // namespace engine
