#include "engine/mixer_settings.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "engine/json_file.hpp"

namespace engine {

namespace {

float dbToGain(float db) {
    return std::pow(10.0f, db / 20.0f);
}

// A number at `key` within [lo, hi]; anything else is logged and leaves `value` as it was.
void readNumber(const nlohmann::json& obj, const char* key, float lo, float hi, float& value,
                const std::string& where) {
    if (!obj.is_object() || !obj.contains(key)) return;
    const auto& v = obj[key];
    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < lo ||
        v.get<double>() > hi) {
        spdlog::warn("sound mix {}: \"{}\" must be a number from {} to {} (is {}); using {}", where,
                     key, lo, hi, v.dump(), value);
        return;
    }
    value = v.get<float>();
}

}  // namespace

MixerSettings MixerSettings::fromJson(const nlohmann::json& doc, const std::string& where) {
    MixerSettings s;
    if (!doc.is_object()) {
        spdlog::warn("sound mix {}: not a JSON object; every clip plays at unity gain", where);
        return s;
    }
    float fadeMs = s.master.fadeSeconds * 1000;
    readNumber(doc, "fade_ms", 0, 100, fadeMs, where);
    s.master.fadeSeconds = fadeMs / 1000;
    if (doc.contains("master")) {
        const auto& m = doc["master"];
        readNumber(m, "gain_db", -60, 24, s.master.gainDb, where);
        readNumber(m, "ceiling_db", -40, 0, s.master.ceilingDb, where);
        float look = s.master.lookaheadSeconds * 1000, release = s.master.releaseSeconds * 1000;
        readNumber(m, "lookahead_ms", 0.1f, 10, look, where);
        readNumber(m, "release_ms", 1, 5000, release, where);
        s.master.lookaheadSeconds = look / 1000;
        s.master.releaseSeconds = release / 1000;
        if (m.contains("limiter")) {
            if (m["limiter"].is_boolean())
                s.master.limiter = m["limiter"].get<bool>();
            else
                spdlog::warn("sound mix {}: \"limiter\" must be true or false", where);
        }
    }
    if (doc.contains("spatial")) {
        const auto& sp = doc["spatial"];
        readNumber(sp, "near", 0.1f, 1000, s.spatial.nearDistance, where);
        readNumber(sp, "far", 1, 10000, s.spatial.farDistance, where);
        readNumber(sp, "pan", 0, 1, s.spatial.panWidth, where);
        s.spatial.farDistance = std::max(s.spatial.farDistance, s.spatial.nearDistance);
    }
    if (doc.contains("groups") && doc["groups"].is_object()) {
        for (const auto& [name, g] : doc["groups"].items()) {
            Group group;
            readNumber(g, "gain_db", -60, 24, group.gainDb, where + " group " + name);
            if (g.is_object() && g.contains("spatial") && g["spatial"].is_boolean())
                group.spatial = g["spatial"].get<bool>();
            s.groups[name] = group;
        }
    }
    if (doc.contains("default_group") && doc["default_group"].is_string())
        s.defaultGroup = doc["default_group"].get<std::string>();
    if (doc.contains("clips") && doc["clips"].is_object()) {
        for (const auto& [name, c] : doc["clips"].items()) {
            Clip clip;
            const std::string at = where + " clip " + name;
            if (c.is_object() && c.contains("group")) {
                if (c["group"].is_string() && s.groups.count(c["group"].get<std::string>()))
                    clip.group = c["group"].get<std::string>();
                else
                    spdlog::warn("sound mix {}: unknown group {}; it plays in \"{}\"", at,
                                 c["group"].dump(), s.defaultGroup);
            }
            readNumber(c, "gain_db", -60, 24, clip.gainDb, at);
            float voices = 0;
            readNumber(c, "max_voices", 0, MixerCore::kMaxVoices, voices, at);
            clip.maxVoices = static_cast<int>(voices);
            readNumber(c, "retrigger_ms", 0, 10000, clip.retriggerMs, at);
            s.clips[name] = clip;
        }
    }
    return s;
}

MixerSettings MixerSettings::load(const std::filesystem::path& file) {
    const JsonFile f = readJsonFile(file);
    if (!f.opened) {
        spdlog::warn("sound mix: {} is missing; every clip plays at unity gain", file.string());
        return {};
    }
    if (!f.ok()) {
        spdlog::warn("sound mix: {} is not valid JSON ({}); every clip plays at unity gain",
                     file.string(), f.error);
        return {};
    }
    return fromJson(f.doc, file.filename().string());
}

const MixerSettings::Group* MixerSettings::groupOf(const std::string& clipName) const {
    auto c = clips.find(clipName);
    const std::string& name =
        c != clips.end() && !c->second.group.empty() ? c->second.group : defaultGroup;
    auto g = groups.find(name);
    return g != groups.end() ? &g->second : nullptr;
}

void MixerSettings::applyTo(const std::string& clipName, ClipData& clip) const {
    float db = 0;
    if (const Group* g = groupOf(clipName)) db += g->gainDb;
    auto c = clips.find(clipName);
    if (c != clips.end()) {
        db += c->second.gainDb;
        clip.maxVoices = c->second.maxVoices;
        clip.retriggerSeconds = c->second.retriggerMs / 1000.0f;
    }
    clip.gain = dbToGain(db);
}

bool MixerSettings::isSpatial(const std::string& clipName) const {
    const Group* g = groupOf(clipName);
    return g && g->spatial;
}

void MixerSettings::place(float x, float y, float z, float& pan, float& gain) const {
    const float distance = std::sqrt(x * x + y * y + z * z);
    const float nearD = spatial.nearDistance, farD = spatial.farDistance;
    if (!std::isfinite(distance)) {
        pan = 0;
        gain = 0;
        return;
    }
    pan = std::clamp(x / std::max(distance, nearD), -1.0f, 1.0f) * spatial.panWidth;
    gain = nearD / std::max(distance, nearD);
    const float fadeFrom = farD * 0.5f;
    if (distance >= farD)
        gain = 0;
    else if (distance > fadeFrom && farD > fadeFrom)
        gain *= 1.0f - (distance - fadeFrom) / (farD - fadeFrom);
}

}  // namespace engine
