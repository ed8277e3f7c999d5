/*
 * Turns JSON text into a document and hands out its fields with type and range checks.
 * readJsonFile and parseJsonText both go through parseBounded, which feeds the parser's events to
 * a depth-limited builder and turns exceptions into an error text. In JsonFields, find looks a key
 * up, small helpers test the value, and refuse logs a mismatch; readers with a fallback then
 * return it, the others return nothing. JsonFields keeps a reference to the document, so the
 * document must outlive it and the pointers and references it gives out.
 */
#include "engine/json_file.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace engine {

namespace {

// Builds the document as nlohmann's own DOM builder does, but stops at the first value nested
// deeper than kMaxJsonDepth. (A parser callback would do the same check at every event through
// a std::function and the callback builder's bookkeeping: a third of the parse.)
class BoundedDomBuilder : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
    using Base = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;

  public:
    // With exceptions allowed, the base class throws on a syntax error, and parseBounded catches
    // it and keeps its message.
    explicit BoundedDomBuilder(nlohmann::json& root) : Base(root, /*allow_exceptions=*/true) {}

    // These methods hide the base's, which are not virtual; the parser still calls them because
    // sax_parse is a template over the handler's type. The check comes first, so a value nested
    // too deep is never stored.
    bool null() { return check() && Base::null(); }
    bool boolean(bool v) { return check() && Base::boolean(v); }
    bool number_integer(number_integer_t v) { return check() && Base::number_integer(v); }
    bool number_unsigned(number_unsigned_t v) { return check() && Base::number_unsigned(v); }
    bool number_float(number_float_t v, const string_t& s) {
        return check() && Base::number_float(v, s);
    }
    bool string(string_t& v) { return check() && Base::string(v); }
    bool binary(binary_t& v) { return check() && Base::binary(v); }
    bool key(string_t& v) { return check() && Base::key(v); }
    bool start_object(std::size_t n) {
        // Runs before the count goes up, so a container is judged by those around it. The result
        // can be dropped because check either returns true or throws.
        check();
        ++open_;
        return Base::start_object(n);
    }
    bool end_object() {
        --open_;
        return Base::end_object();
    }
    bool start_array(std::size_t n) {
        check();
        ++open_;
        return Base::start_array(n);
    }
    bool end_array() {
        --open_;
        return Base::end_array();
    }

  private:
    // A value, key or container inside more than kMaxJsonDepth open containers.
    bool check() const {
        // With the limit at 64, a value inside 64 open containers passes. A 65th container may
        // still open, but the first key or value in it throws.
        if (open_ > kMaxJsonDepth)
            throw std::runtime_error("nested deeper than " + std::to_string(kMaxJsonDepth) +
                                     " levels");
        return true;
    }
    int open_ = 0;
};

// Reads the stream when `in` is set and `text` otherwise. On failure the half-built document is
// dropped for a JSON null and `error` is filled, which is what JsonFile::ok() tests.
nlohmann::json parseBounded(std::istream* in, std::string_view text, std::string& error) {
    nlohmann::json doc;
    try {
        BoundedDomBuilder builder(doc);
        const bool ok =
            in ? nlohmann::json::sax_parse(*in, &builder, nlohmann::json::input_format_t::json,
                                           /*strict=*/true, /*ignore_comments=*/true)
               : nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                           nlohmann::json::input_format_t::json, true, true);
        if (ok) return doc;
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    error = "not a JSON document";
    return nullptr;
}

// Callers receive a reference, so the empty object has to outlive the call; the static also keeps
// a JsonFields built on it by fields() valid.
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
    // A file that cannot be opened returns with `opened` false and no error text, so the caller
    // can tell it from one that holds bad JSON.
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

// The pointer leads into the document itself. A key whose value is JSON null is found, so the
// typed readers refuse and log it instead of treating it as missing.
const nlohmann::json* JsonFields::find(std::string_view key) const {
    if (!doc_.is_object()) return nullptr;
    const auto it = doc_.find(key);
    return it == doc_.end() ? nullptr : &*it;
}

// A string over 40 bytes is shown by its kind to keep the log line short. The replace handler
// matters for shorter ones: dump throws on invalid UTF-8 by default, and a log call must not fail
// over the value it reports.
void JsonFields::refuse(std::string_view key, const nlohmann::json& value,
                        std::string_view expected) const {
    // A short picture of the value: numbers and flags as written, anything else by its kind.
    std::string shown = value.is_number() || value.is_boolean() ? value.dump()
                        : value.is_string() && value.get_ref<const std::string&>().size() <= 40
                            ? value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                            : std::string(value.type_name());
    spdlog::error("{}: \"{}{}\" should be {}, not {}; using the built-in value", source_, path_,
                  key, expected, shown);
}

// Stays silent when the key is missing; require is the call that reports that.
void JsonFields::refuse(std::string_view key, std::string_view expected) const {
    if (const nlohmann::json* v = find(key)) refuse(key, *v, expected);
}

// Tests presence alone: a value of the wrong type still counts as there and is left to the typed
// reader.
bool JsonFields::require(std::string_view key, std::string_view expected) const {
    if (find(key)) return true;
    spdlog::error("{}: \"{}{}\" is missing, should be {}; using the built-in value", source_, path_,
                  key, expected);
    return false;
}

std::optional<std::string> JsonFields::textIf(std::string_view key) const {
    const nlohmann::json* v = find(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) {
        refuse(key, *v, "a text");
        return std::nullopt;
    }
    return v->get<std::string>();
}

std::string JsonFields::text(std::string_view key, std::string fallback) const {
    std::optional<std::string> v = textIf(key);
    return v ? std::move(*v) : std::move(fallback);
}

std::optional<bool> JsonFields::flagIf(std::string_view key) const {
    const nlohmann::json* v = find(key);
    if (!v) return std::nullopt;
    // There is no conversion: 0, 1 and the text "true" are refused.
    if (!v->is_boolean()) {
        refuse(key, *v, "true or false");
        return std::nullopt;
    }
    return v->get<bool>();
}

bool JsonFields::flag(std::string_view key, bool fallback) const {
    return flagIf(key).value_or(fallback);
}

namespace {

// A whole number of the document within [min, max], or nothing.
std::optional<std::int64_t> wholeIn(const nlohmann::json& v, std::int64_t min, std::int64_t max) {
    // Goes by how the number was written: 3.0 is stored as a float and refused even though its
    // value is whole.
    if (!v.is_number_integer()) return std::nullopt;
    // Values above INT64_MAX must go before the signed read below, which would wrap them:
    // 18446744073709551615 would turn into -1 and could pass the range test.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    const auto n = v.get<std::int64_t>();
    if (n < min || n > max) return std::nullopt;
    return n;
}

std::optional<float> numberIn(const nlohmann::json& v, float min, float max) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    // NaN compares false with both bounds, so it needs its own test. Since the bounds are floats,
    // a value such as 1e300 is refused here and cannot overflow in the cast.
    if (!std::isfinite(d) || d < min || d > max) return std::nullopt;
    return static_cast<float>(d);
}

std::string wholeRange(std::int64_t min, std::int64_t max) {
    return fmt::format("a whole number from {} to {}", min, max);
}

std::string numberRange(float min, float max) {
    return fmt::format("a number from {} to {}", min, max);
}

// Gives 0 to 15, so 'c' and 'C' are both 12, and -1 for a character that is not a hex digit.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int JsonFields::integer(std::string_view key, int fallback, int min, int max) const {
    // The cast loses nothing: min, max and the fallback are ints, so the 64-bit result fits.
    return static_cast<int>(wholeNumber(key, fallback, min, max));
}

std::optional<int> JsonFields::integerIf(std::string_view key, int min, int max) const {
    if (const auto n = wholeNumberIf(key, min, max)) return static_cast<int>(*n);
    return std::nullopt;
}

// integer, integerIf and wholeNumber come through here, so a single whole-number key has one range
// check and one log wording.
std::optional<std::int64_t> JsonFields::wholeNumberIf(std::string_view key, std::int64_t min,
                                                      std::int64_t max) const {
    const nlohmann::json* v = find(key);
    if (!v) return std::nullopt;
    if (const auto n = wholeIn(*v, min, max)) return *n;
    refuse(key, *v, wholeRange(min, max));
    return std::nullopt;
}

std::int64_t JsonFields::wholeNumber(std::string_view key, std::int64_t fallback, std::int64_t min,
                                     std::int64_t max) const {
    return wholeNumberIf(key, min, max).value_or(fallback);
}

std::optional<float> JsonFields::numberIf(std::string_view key, float min, float max) const {
    const nlohmann::json* v = find(key);
    if (!v) return std::nullopt;
    if (const auto n = numberIn(*v, min, max)) return *n;
    refuse(key, *v, numberRange(min, max));
    return std::nullopt;
}

float JsonFields::number(std::string_view key, float fallback, float min, float max) const {
    return numberIf(key, min, max).value_or(fallback);
}

Color JsonFields::color(std::string_view key, Color fallback) const {
    const nlohmann::json* v = find(key);
    if (!v) return fallback;
    if (v->is_string()) {
        const std::string& t = v->get_ref<const std::string&>();
        // Seven characters cover "#ff8800" and nine add two more digits, as in "#ff880080"; a
        // short "#fff" fails on length. Color::fromHex is reached only with text that passed this
        // test.
        const bool hex =
            (t.size() == 7 || t.size() == 9) && t[0] == '#' &&
            std::all_of(t.begin() + 1, t.end(), [](char c) { return hexDigit(c) >= 0; });
        if (hex) return Color::fromHex(t.c_str());
    }
    refuse(key, *v, "a colour \"#rrggbb\" or \"#rrggbbaa\"");
    return fallback;
}

Vector3 JsonFields::vec3(std::string_view key, Vector3 fallback, float min, float max) const {
    const nlohmann::json* v = find(key);
    if (!v) return fallback;
    // The size is tested before the elements are indexed, so a shorter list is refused and never
    // read past its end.
    if (v->is_array() && v->size() == 3) {
        const auto x = numberIn((*v)[0], min, max), y = numberIn((*v)[1], min, max),
                   z = numberIn((*v)[2], min, max);
        if (x && y && z) return {*x, *y, *z};
    }
    refuse(key, *v, "[x, y, z] of " + fmt::format("numbers from {} to {}", min, max));
    return fallback;
}

std::vector<Vector3> JsonFields::vec3s(std::string_view key, std::vector<Vector3> fallback,
                                       float min, float max) const {
    const nlohmann::json* v = find(key);
    if (!v) return fallback;
    const std::string point = fmt::format("[x, y, z] of numbers from {} to {}", min, max);
    if (!v->is_array()) {
        refuse(key, *v, "a list of " + point);
        return fallback;
    }
    std::vector<Vector3> out;
    out.reserve(v->size());
    for (std::size_t i = 0; i < v->size(); ++i) {
        const nlohmann::json& p = (*v)[i];
        std::optional<float> x, y, z;
        if (p.is_array() && p.size() == 3)
            x = numberIn(p[0], min, max), y = numberIn(p[1], min, max),
            z = numberIn(p[2], min, max);
        if (!x || !y || !z) {
            // The log names the bad point by its index: for key "path" a wrong third point is
            // reported as "path[2]". The points read so far are dropped, so the caller gets the
            // full list or the fallback, never a mix.
            refuse(std::string(key) + "[" + std::to_string(i) + "]", p, point);
            return fallback;
        }
        out.push_back({*x, *y, *z});
    }
    return out;
}

// An empty list is valid and gives an empty result, not the fallback. A bad entry stops the loop,
// and the log names the list as a whole, not the entry.
std::vector<int> JsonFields::integers(std::string_view key, std::vector<int> fallback, int min,
                                      int max) const {
    const nlohmann::json* v = find(key);
    if (!v) return fallback;
    std::vector<int> out;
    bool ok = v->is_array();
    if (ok) {
        out.reserve(v->size());
        for (const auto& e : *v) {
            const auto n = wholeIn(e, min, max);
            if (!n) {
                ok = false;
                break;
            }
            out.push_back(static_cast<int>(*n));
        }
    }
    if (ok) return out;
    refuse(key, *v, fmt::format("a list of whole numbers from {} to {}", min, max));
    return fallback;
}

// Entries must already be texts; a number among them is not converted and makes the whole list
// fall back.
std::vector<std::string> JsonFields::texts(std::string_view key,
                                           std::vector<std::string> fallback) const {
    const nlohmann::json* v = find(key);
    if (!v) return fallback;
    std::vector<std::string> out;
    bool ok = v->is_array();
    if (ok) {
        for (const auto& e : *v) {
            if (!e.is_string()) {
                ok = false;
                break;
            }
            out.push_back(e.get<std::string>());
        }
    }
    if (ok) return out;
    refuse(key, *v, "a list of texts");
    return fallback;
}

// Returns a reference into the document or to the shared empty object, so callers can loop over it
// or look up keys without a null test.
const nlohmann::json& JsonFields::object(std::string_view key) const {
    const nlohmann::json* v = find(key);
    if (!v) return emptyObject();
    if (!v->is_object()) {
        refuse(key, *v, "an object");
        return emptyObject();
    }
    return *v;
}

const nlohmann::json& JsonFields::array(std::string_view key) const {
    const nlohmann::json* v = find(key);
    if (!v) return emptyArray();
    if (!v->is_array()) {
        refuse(key, *v, "a list");
        return emptyArray();
    }
    return *v;
}

JsonFields JsonFields::fields(std::string_view key) const {
    // Prefixes add up along nested calls: fields("crash") and then fields("sparks") log their keys
    // as "crash.sparks.key". When the object is missing, the result reads from the shared empty
    // one, so its readers give their fallbacks without a log line.
    return JsonFields(object(key), source_, path_ + std::string(key) + ".");
}

}  // namespace engine
