/*
 * Turns a JSON sound mix into per-clip gains, limits and placement. load() reads the file and
 * hands its document to fromJson(), which starts from the defaults and overwrites them section by
 * section. applyTo() and isSpatial() then look a clip up by name through groupOf(), which falls
 * back to the default group. place() needs no clip and works from the spatial distances alone.
 */
#include "engine/mixer_settings.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "engine/json_file.hpp"

namespace engine {

namespace {

// 0 dB gives 1, 20 dB gives 10 and -6 dB about 0.5.
float dbToGain(float db) {
    return std::pow(10.0f, db / 20.0f);
}

}  // namespace

MixerSettings MixerSettings::fromJson(const nlohmann::json& doc, const std::string& where) {
    MixerSettings s;
    if (!doc.is_object()) {
        spdlog::warn("sound mix {}: not a JSON object; every clip plays at unity gain", where);
        return s;
    }
    const JsonFields fields(doc, where);
    // Times are milliseconds in the file and seconds in memory, so the default is scaled up before
    // the call and the result scaled down: 20 becomes 0.02.
    s.master.fadeSeconds = fields.number("fade_ms", s.master.fadeSeconds * 1000, 0, 100) / 1000;
    {
        const JsonFields m = fields.fields("master");
        s.master.gainDb = m.number("gain_db", s.master.gainDb, -60, 24);
        s.master.ceilingDb = m.number("ceiling_db", s.master.ceilingDb, -40, 0);
        s.master.lookaheadSeconds =
            m.number("lookahead_ms", s.master.lookaheadSeconds * 1000, 0.1f, 10) / 1000;
        s.master.releaseSeconds =
            m.number("release_ms", s.master.releaseSeconds * 1000, 1, 5000) / 1000;
        s.master.limiter = m.flag("limiter", s.master.limiter);
    }
    {
        const JsonFields sp = fields.fields("spatial");
        s.spatial.nearDistance = sp.number("near", s.spatial.nearDistance, 0.1f, 1000);
        s.spatial.farDistance = sp.number("far", s.spatial.farDistance, 1, 10000);
        s.spatial.panWidth = sp.number("pan", s.spatial.panWidth, 0, 1);
        // Near and far are read separately and can cross: near 300 with the default far of 200
        // gives far 300.
        s.spatial.farDistance = std::max(s.spatial.farDistance, s.spatial.nearDistance);
    }
    // Groups come before clips, because a clip's group is checked against the groups read so far.
    for (const auto& [name, g] : fields.object("groups").items()) {
        const JsonFields gf(g, where, "groups." + name + ".");
        if (!g.is_object()) fields.fields("groups").refuse(name, "an object");
        Group group;
        group.gainDb = gf.number("gain_db", group.gainDb, -60, 24);
        group.spatial = gf.flag("spatial", group.spatial);
        s.groups[name] = group;
    }
    s.defaultGroup = fields.text("default_group", s.defaultGroup);
    for (const auto& [name, c] : fields.object("clips").items()) {
        const JsonFields cf(c, where, "clips." + name + ".");
        if (!c.is_object()) fields.fields("clips").refuse(name, "an object");
        Clip clip;
        // An unknown group leaves clip.group empty, which groupOf() reads as the default group.
        if (const nlohmann::json* group = cf.find("group")) {
            if (group->is_string() && s.groups.count(group->get<std::string>()))
                clip.group = group->get<std::string>();
            else
                spdlog::warn("sound mix {} clip {}: unknown group {}; it plays in \"{}\"", where,
                             name, group->dump(), s.defaultGroup);
        }
        clip.gainDb = cf.number("gain_db", clip.gainDb, -60, 24);
        clip.maxVoices = cf.integer("max_voices", clip.maxVoices, 0, MixerCore::kMaxVoices);
        clip.retriggerMs = cf.number("retrigger_ms", clip.retriggerMs, 0, 10000);
        s.clips[name] = clip;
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

// Null when the chosen group has no entry; callers then count it as 0 dB and not spatial. The
// pointer refers into `groups`.
const MixerSettings::Group* MixerSettings::groupOf(const std::string& clipName) const {
    auto c = clips.find(clipName);
    const std::string& name =
        c != clips.end() && !c->second.group.empty() ? c->second.group : defaultGroup;
    auto g = groups.find(name);
    return g != groups.end() ? &g->second : nullptr;
}

// Decibels add where gains would multiply: a group at -6 and a clip at +2 give -4 dB, a gain of
// about 0.63. A clip without an entry keeps the limits it came with.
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
    // A NaN or infinite position would otherwise carry through the divisions below into the pan.
    if (!std::isfinite(distance)) {
        pan = 0;
        gain = 0;
        return;
    }
    // Dividing by at least nearD narrows the pan of close sources and avoids dividing by zero at
    // the camera.
    pan = std::clamp(x / std::max(distance, nearD), -1.0f, 1.0f) * spatial.panWidth;
    gain = nearD / std::max(distance, nearD);
    // With near 10 and far 200, a source at 150 gets 10/150, then half of that, as it is midway
    // from 100 to 200.
    const float fadeFrom = farD * 0.5f;
    if (distance >= farD)
        gain = 0;
    else if (distance > fadeFrom && farD > fadeFrom)
        gain *= 1.0f - (distance - fadeFrom) / (farD - fadeFrom);
}

}  // namespace engine
