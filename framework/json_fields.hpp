// Reading the fields of a configuration record from a JSON object: a key that is absent
// leaves the field as it is; a key that is present must hold the field's type, otherwise
// std::invalid_argument names the key ("RatePopUp.levelNumbers: expected a list of whole
// numbers").
#pragma once

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace jsonfields {

// A refused field: `key` is its dotted path in the record, `expected` what it should hold.
struct FieldError : std::invalid_argument {
    // The base class is built before the members, so the message uses the parameters. Keeping key
    // and expected apart lets a catcher use them without taking the message to pieces.
    FieldError(const std::string& key_, const std::string& expected_)
        : std::invalid_argument(key_ + ": expected " + expected_), key(key_), expected(expected_) {}
    std::string key;
    std::string expected;
};

[[noreturn]] inline void fail(const std::string& key, const std::string& expected) {
    throw FieldError(key, expected);
}

// Needed before the readers run on a parsed document: find on a value that is not an object finds
// nothing, so each field would quietly keep its old value. An empty key is reported as "document".
inline void requireObject(const nlohmann::json& doc, const std::string& key) {
    if (!doc.is_object()) fail(key.empty() ? std::string("document") : key, "an object");
}

// The pointer leads into doc and is valid only while doc lives unchanged. A key that holds null
// counts as present, so the typed readers refuse it.
inline const nlohmann::json* find(const nlohmann::json& doc, const char* key) {
    auto it = doc.find(key);
    return it == doc.end() ? nullptr : &*it;
}

// Prefix "RatePopUp" and key "levelNumbers" give "RatePopUp.levelNumbers"; with an empty prefix
// the key stands alone.
inline std::string join(const std::string& prefix, const char* key) {
    return prefix.empty() ? std::string(key) : prefix + "." + key;
}

// Strict on type: 0, 1 and "true" are refused, not converted.
inline void read(const nlohmann::json& doc, const char* key, const std::string& prefix, bool& out) {
    if (const auto* v = find(doc, key)) {
        if (!v->is_boolean()) fail(join(prefix, key), "true or false");
        out = v->get<bool>();
    }
}

// Stream output keeps limits short in messages: 0.5 is shown as 0.5, where std::to_string would
// give 0.500000.
inline std::string shown(float v) {
    std::ostringstream o;
    o << v;
    return o.str();
}

inline std::string range(long long min, long long max) {
    return "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
}

// A whole number within [min, max] (a count or a price: min 0).
inline void read(const nlohmann::json& doc, const char* key, const std::string& prefix, int& out,
                 long long min = INT32_MIN, long long max = INT32_MAX) {
    if (const auto* v = find(doc, key)) {
        // 3.0 is stored as a floating-point number and is refused here, although its value is
        // whole.
        if (!v->is_number_integer()) fail(join(prefix, key), "a whole number");
        // An unsigned value above INT64_MAX would turn negative as long long: 18446744073709551615
        // would read as -1 and could pass a negative min. It is replaced by max + 1, which the
        // range test refuses; max must therefore stay below the largest long long.
        const bool big = v->is_number_unsigned() && v->get<unsigned long long>() > INT64_MAX;
        const auto n = big ? max + 1 : v->get<long long>();
        if (n < min || n > max) fail(join(prefix, key), range(min, max));
        // Loses nothing as long as the caller's min and max lie within the range of int.
        out = static_cast<int>(n);
    }
}

// A number within [min, max].
inline void read(const nlohmann::json& doc, const char* key, const std::string& prefix, float& out,
                 float min = -3.0e38f, float max = 3.0e38f) {
    if (const auto* v = find(doc, key)) {
        if (!v->is_number()) fail(join(prefix, key), "a number");
        const double d = v->get<double>();
        // Compared as double, before narrowing, so 1e39 is refused instead of overflowing a float.
        // The negated form also refuses NaN, for which both comparisons are false.
        if (!(d >= min && d <= max))
            fail(join(prefix, key), "a number from " + shown(min) + " to " + shown(max));
        out = static_cast<float>(d);
    }
}

inline void read(const nlohmann::json& doc, const char* key, const std::string& prefix,
                 std::string& out) {
    if (const auto* v = find(doc, key)) {
        if (!v->is_string()) fail(join(prefix, key), "a text");
        out = v->get<std::string>();
    }
}

inline void read(const nlohmann::json& doc, const char* key, const std::string& prefix,
                 std::vector<int>& out, long long min = INT32_MIN, long long max = INT32_MAX) {
    if (const auto* v = find(doc, key)) {
        const std::string expected =
            "a list of whole numbers from " + std::to_string(min) + " to " + std::to_string(max);
        if (!v->is_array()) fail(join(prefix, key), expected);
        // Filled apart from out, so a bad element throws with the caller's list untouched.
        std::vector<int> list;
        for (const auto& e : *v) {
            // The order matters: the type is settled first, then values too large for long long
            // are caught before the conversions that compare with min and max.
            if (!e.is_number_integer() ||
                (e.is_number_unsigned() && e.get<unsigned long long>() > INT64_MAX) ||
                e.get<long long>() < min || e.get<long long>() > max)
                fail(join(prefix, key), expected);
            list.push_back(static_cast<int>(e.get<long long>()));
        }
        out = std::move(list);
    }
}

// A present list replaces the old one and is not appended to it, so [] empties the field. One
// element that is not a string refuses the whole list.
inline void read(const nlohmann::json& doc, const char* key, const std::string& prefix,
                 std::vector<std::string>& out) {
    if (const auto* v = find(doc, key)) {
        if (!v->is_array()) fail(join(prefix, key), "a list of texts");
        std::vector<std::string> list;
        for (const auto& e : *v) {
            if (!e.is_string()) fail(join(prefix, key), "a list of texts");
            list.push_back(e.get<std::string>());
        }
        out = std::move(list);
    }
}

// An enumeration written as its integer; values outside [0, last] are refused.
template <class E>
void readEnum(const nlohmann::json& doc, const char* key, const std::string& prefix, E& out,
              E last) {
    if (const auto* v = find(doc, key)) {
        if (!v->is_number_integer()) fail(join(prefix, key), "a whole number");
        const auto n = v->get<long long>();
        // Only the two ends are tested, so E should number its values from 0 to last without gaps.
        // An unsigned value above INT64_MAX becomes negative in the conversion and is refused by n
        // < 0.
        if (n < 0 || n > static_cast<long long>(last)) fail(join(prefix, key), "a known value");
        out = static_cast<E>(n);
    }
}

// The list form of readEnum, with the same bounds for each element; out changes only when all of
// them pass.
template <class E>
void readEnumList(const nlohmann::json& doc, const char* key, const std::string& prefix,
                  std::vector<E>& out, E last) {
    if (const auto* v = find(doc, key)) {
        if (!v->is_array()) fail(join(prefix, key), "a list of whole numbers");
        std::vector<E> list;
        for (const auto& e : *v) {
            if (!e.is_number_integer()) fail(join(prefix, key), "a list of whole numbers");
            const auto n = e.get<long long>();
            if (n < 0 || n > static_cast<long long>(last)) fail(join(prefix, key), "known values");
            list.push_back(static_cast<E>(n));
        }
        out = std::move(list);
    }
}

// A nested record: absent leaves it; present must be an object.
template <class Fn>
void readObject(const nlohmann::json& doc, const char* key, const std::string& prefix, Fn&& fn) {
    if (const auto* v = find(doc, key)) {
        const std::string path = join(prefix, key);
        if (!v->is_object()) fail(path, "an object");
        // The callback gets the nested object and its dotted path; handing that path on as the
        // prefix of its own reads makes errors name the full key.
        fn(*v, path);
    }
}

// The writing counterpart of readEnumList. Starting from array() makes an empty list come out as
// [] and not as null, which readEnumList would refuse.
template <class E>
nlohmann::json enumList(const std::vector<E>& list) {
    nlohmann::json out = nlohmann::json::array();
    for (E e : list) out.push_back(static_cast<int>(e));
    return out;
}

}  // namespace jsonfields
