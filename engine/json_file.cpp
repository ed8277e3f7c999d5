#include "engine/json_file.hpp"

#include <spdlog/spdlog.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace engine {

namespace {

// The parse stops at the first value nested deeper than kMaxJsonDepth.
nlohmann::json parseBounded(std::istream* in, std::string_view text, std::string& error) {
    const nlohmann::json::parser_callback_t limit = [](int depth, nlohmann::json::parse_event_t,
                                                       nlohmann::json&) {
        if (depth > kMaxJsonDepth) {
            throw std::runtime_error("nested deeper than " + std::to_string(kMaxJsonDepth) +
                                     " levels");
        }
        return true;
    };
    try {
        if (in)
            return nlohmann::json::parse(*in, limit, /*allow_exceptions=*/true,
                                         /*ignore_comments=*/true);
        return nlohmann::json::parse(text.begin(), text.end(), limit, true, true);
    } catch (const std::exception& e) {
        error = e.what();
    }
    return nullptr;
}

const nlohmann::json& emptyObject() {
    static const nlohmann::json empty = nlohmann::json::object();
    return empty;
}

const nlohmann::json& emptyArray() {
    static const nlohmann::json empty = nlohmann::json::array();
    return empty;
}

}  // namespace

JsonFile readJsonFile(const std::filesystem::path& file) {
    JsonFile r;
    std::ifstream in(file);
    if (!in) return r;
    r.opened = true;
    r.doc = parseBounded(&in, {}, r.error);
    return r;
}

JsonFile parseJsonText(std::string_view text) {
    JsonFile r;
    r.opened = true;
    r.doc = parseBounded(nullptr, text, r.error);
    return r;
}

const nlohmann::json* JsonFields::find(std::string_view key) const {
    if (!doc_.is_object()) return nullptr;
    const auto it = doc_.find(key);
    return it == doc_.end() ? nullptr : &*it;
}

void JsonFields::wrongType(std::string_view key, const nlohmann::json& value,
                           const char* expected) const {
    spdlog::error(
        "{}: \"{}\" should be {}, not {}; using the built-in value", source_, key, expected,
        value.is_number() || value.is_boolean() ? value.dump() : std::string(value.type_name()));
}

std::string JsonFields::text(std::string_view key, std::string fallback) const {
    const nlohmann::json* v = find(key);
    if (!v) return fallback;
    if (!v->is_string()) {
        wrongType(key, *v, "a text");
        return fallback;
    }
    return v->get<std::string>();
}

bool JsonFields::flag(std::string_view key, bool fallback) const {
    const nlohmann::json* v = find(key);
    if (!v) return fallback;
    if (!v->is_boolean()) {
        wrongType(key, *v, "true or false");
        return fallback;
    }
    return v->get<bool>();
}

int JsonFields::integer(std::string_view key, int fallback, int min, int max) const {
    const nlohmann::json* v = find(key);
    if (!v) return fallback;
    const std::string expected =
        "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    if (v->is_number_integer() &&
        !(v->is_number_unsigned() &&
          v->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))) {
        const auto n = v->get<std::int64_t>();
        if (n >= min && n <= max) return static_cast<int>(n);
    }
    wrongType(key, *v, expected.c_str());
    return fallback;
}

float JsonFields::number(std::string_view key, float fallback, float min, float max) const {
    const nlohmann::json* v = find(key);
    if (!v) return fallback;
    if (v->is_number()) {
        const double d = v->get<double>();
        if (std::isfinite(d) && d >= min && d <= max) return static_cast<float>(d);
    }
    const std::string expected =
        "a number from " + fmt::format("{}", min) + " to " + fmt::format("{}", max);
    wrongType(key, *v, expected.c_str());
    return fallback;
}

const nlohmann::json& JsonFields::object(std::string_view key) const {
    const nlohmann::json* v = find(key);
    if (!v) return emptyObject();
    if (!v->is_object()) {
        wrongType(key, *v, "an object");
        return emptyObject();
    }
    return *v;
}

const nlohmann::json& JsonFields::array(std::string_view key) const {
    const nlohmann::json* v = find(key);
    if (!v) return emptyArray();
    if (!v->is_array()) {
        wrongType(key, *v, "a list");
        return emptyArray();
    }
    return *v;
}

}  // namespace engine
