/*
 * Turns a JSON document into the rules the ad network answers by, keeping a default wherever the
 * document is silent or wrong. Loading parses the file and hands the document to fromJson, which
 * walks it twice: first the top-level keys, then the object of each ad kind. Every value goes
 * through a Reader, which checks type and range before storing it, so one bad value never spoils
 * the rest. The table of kinds ties the JSON names to the enum for both passes and for kindName.
 */
#include "platform/ads/ads_policy.hpp"

#include <spdlog/spdlog.h>

#include <fstream>

namespace platform::ads {

namespace {

// Each checker writes to `out` only once the value has passed, so a refused value leaves whatever
// was there before. `error` belongs to the caller and may be null.
struct Reader {
    std::string* error;
    void problem(const std::string& what) {
        spdlog::error("ads policy: {}; keeping the default", what);
        // Only the first problem is kept for the caller; later ones go to the log alone.
        if (error && error->empty()) *error = what;
    }

    void number(const nlohmann::json& v, const std::string& key, double lo, double hi,
                double& out) {
        if (!v.is_number()) return problem(key + " must be a number");
        const double d = v.get<double>();
        // Both ends are allowed: a fill of 0 or of 1 passes, 1.01 is refused.
        if (d < lo || d > hi)
            return problem(fmt::format("{} must be within {}..{}; got {}", key, lo, hi, d));
        out = d;
    }
    void whole(const nlohmann::json& v, const std::string& key, int lo, int hi, int& out) {
        // A number written with a fraction or an exponent, such as 300.0, is a float to the parser
        // and is refused here.
        if (!v.is_number_integer()) return problem(key + " must be a whole number");
        // Read wide before the range check: 3000000000 is then refused as out of range, where
        // reading it as an int would have changed its value first.
        const auto n = v.get<long long>();
        if (n < lo || n > hi)
            return problem(fmt::format("{} must be within {}..{}; got {}", key, lo, hi, n));
        out = static_cast<int>(n);
    }
    void flag(const nlohmann::json& v, const std::string& key, bool& out) {
        if (!v.is_boolean()) return problem(key + " must be true or false");
        out = v.get<bool>();
    }
    void script(const nlohmann::json& v, const std::string& key, std::vector<Answer>& out) {
        if (!v.is_array()) return problem(key + " must be a list of \"fill\", \"fail\", \"none\"");
        // Built aside and moved over at the end, so a bad entry halfway through the list leaves
        // the old script whole.
        std::vector<Answer> s;
        for (const auto& e : v) {
            const std::string a = e.is_string() ? e.get<std::string>() : std::string();
            if (a == "fill") {
                s.push_back(Answer::Fill);
            } else if (a == "fail") {
                s.push_back(Answer::Fail);
            } else if (a == "none") {
                s.push_back(Answer::Silent);
            } else {
                return problem(key + " entries must be \"fill\", \"fail\" or \"none\"");
            }
        }
        out = std::move(s);
    }

    // A load-rule key; false when `key` is not one.
    bool ruleKey(const std::string& key, const nlohmann::json& v, const std::string& where,
                 LoadRule& r) {
        // The name used in messages: "fill" at the top level, "banner.fill" inside a kind's
        // object.
        const std::string name = where.empty() ? key : where + "." + key;
        if (key == "fill") {
            number(v, name, 0.0, 1.0, r.fill);
        } else if (key == "latency_ms") {
            whole(v, name, 0, 600000, r.latencyMs);
        } else if (key == "fail_after") {
            whole(v, name, 0, 1000000, r.failAfter);
        } else if (key == "never_answer") {
            flag(v, name, r.neverAnswer);
        } else if (key == "answer_twice") {
            flag(v, name, r.answerTwice);
        } else if (key == "script") {
            script(v, name, r.script);
        } else {
            return false;
        }
        // True even when the value was refused: the key itself is known, so the caller must not
        // report it as unknown too.
        return true;
    }
};

// A kind needs a row here to be configurable at all: both passes of fromJson loop over this table,
// and so does kindName.
const std::pair<const char*, AdKind> kKinds[] = {{"init", AdKind::Init},
                                                 {"interstitial", AdKind::Interstitial},
                                                 {"rewarded", AdKind::Rewarded},
                                                 {"banner", AdKind::Banner},
                                                 {"app_open", AdKind::AppOpen}};

}  // namespace

const char* kindName(AdKind kind) {
    for (const auto& [name, k] : kKinds)
        if (k == kind) return name;
    return "?";
}

const LoadRule& AdsPolicy::rule(AdKind kind) const {
    switch (kind) {
        case AdKind::Init:
            return init;
        case AdKind::Interstitial:
            return interstitial;
        case AdKind::Rewarded:
            return rewarded;
        case AdKind::Banner:
            return banner;
        case AdKind::AppOpen:
            return appOpen;
    }
    // Reached only by a value outside the enum; it keeps the returned reference valid.
    return interstitial;
}

// Reuses the switch of the const overload. Casting the const away is allowed because this overload
// runs only on a non-const policy.
LoadRule& AdsPolicy::rule(AdKind kind) {
    return const_cast<LoadRule&>(static_cast<const AdsPolicy*>(this)->rule(kind));
}

AdsPolicy AdsPolicy::fromJson(const nlohmann::json& doc, std::string* error) {
    AdsPolicy p;
    Reader r{error};
    if (!doc.is_object()) {
        r.problem("the policy must be a JSON object");
        return p;
    }
    // Top-level answering keys apply to every kind; a kind's own object then overrides them.
    for (const auto& [key, v] : doc.items()) {
        // A throwaway rule that answers one question: is this an answering key? If so, the value
        // is applied to the real rule of each kind.
        LoadRule probe;
        if (r.ruleKey(key, v, "", probe)) {
            for (const auto& [name, kind] : kKinds) r.ruleKey(key, v, "", p.rule(kind));
            continue;
        }
        // Kind objects are left to the second pass; without this check they would be logged as
        // unknown keys.
        bool isKind = false;
        for (const auto& [name, kind] : kKinds) isKind = isKind || key == name;
        if (isKind) continue;
        if (key == "seed") {
            // Starts at the policy's own default, so a refused seed still assigns 1.
            int s = 1;
            r.whole(v, key, 0, 2147483647, s);
            p.seed = static_cast<std::uint32_t>(s);
        } else if (key == "auto_close") {
            r.flag(v, key, p.autoClose);
        } else if (key == "watch_videos") {
            r.flag(v, key, p.watchVideos);
        } else if (key == "skip_after_ms") {
            r.whole(v, key, 0, 600000, p.skipAfterMs);
        } else if (key == "close_lock_ms") {
            r.whole(v, key, 0, 600000, p.closeLockMs);
        } else if (key == "video_seconds") {
            r.whole(v, key, 1, 600, p.videoSeconds);
        } else {
            spdlog::warn("ads policy: unknown key '{}' ignored", key);
        }
    }
    // Runs after the whole top level, so the order of keys in the file does not matter. With
    // {"banner": {"latency_ms": 900}, "latency_ms": 100} the banner answers after 900 ms and the
    // other kinds after 100.
    for (const auto& [name, kind] : kKinds) {
        auto it = doc.find(name);
        if (it == doc.end()) continue;
        if (!it->is_object()) {
            r.problem(std::string(name) + " must be an object of answering keys");
            continue;
        }
        for (const auto& [key, v] : it->items())
            if (!r.ruleKey(key, v, name, p.rule(kind)))
                spdlog::warn("ads policy: unknown key '{}.{}' ignored", name, key);
    }
    return p;
}

AdsPolicy AdsPolicy::load(const std::filesystem::path& file, bool* ok) {
    // Stays false on both early returns. It turns true only when no value was refused; unknown
    // keys merely warn and do not count. A document with one bad value still yields its good ones,
    // with `ok` false.
    if (ok) *ok = false;
    std::ifstream in(file);
    if (!in) {
        spdlog::error("ads policy: cannot read {}; the network fills every request", file.string());
        return {};
    }
    // With exceptions off, a syntax error comes back as a discarded value, which the next check
    // catches.
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) {
        spdlog::error("ads policy: {} is not valid JSON; the network fills every request",
                      file.string());
        return {};
    }
    std::string error;
    AdsPolicy p = fromJson(doc, &error);
    if (ok) *ok = error.empty();
    return p;
}

}  // namespace platform::ads
