/*
 * Builds screen animator components from a JSON document. attachUiAnimators walks the "animators"
 * list, finds each entry's object under the root and hands its other keys to the code for that
 * component, which reads the settings with fallbacks. Bad input costs little: a bad value falls
 * back, a bad target is dropped, an unresolved entry is skipped, and the rest still loads.
 */
#include "presentation/ui_animators.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "engine/components.hpp"
#include "engine/json_file.hpp"
#include "presentation/apprec_text.hpp"
#include "presentation/auto_hide.hpp"
#include "presentation/move_me_effect_ui.hpp"
#include "presentation/my_tweener.hpp"
#include "presentation/r_ui_tweener.hpp"
#include "presentation/rotate_me.hpp"
#include "presentation/video_player_script.hpp"

namespace {

using nlohmann::json;

// An empty path means the root itself. A value that is not a string gives null without a log line,
// so an entry with no "object" key is skipped silently, while a path that finds nothing is logged.
engine::GameObject* lookUp(engine::GameObject* root, const json& path) {
    if (!path.is_string()) return nullptr;
    const std::string p = path.get<std::string>();
    engine::Transform* t = p.empty() ? &root->transform() : root->transform().find(p);
    if (!t) spdlog::warn("ui animators: no object '{}' under '{}'", p, root->name);
    return t ? t->gameObject() : nullptr;
}

constexpr const char* kSource = "ui/animators.json";

// Times, angles and offsets: any number of a sane size.
float number(const json& j, const char* key, float fallback) {
    return engine::JsonFields(j, kSource).number(key, fallback, -1e6f, 1e6f);
}

// [x, y] or [x, y, z] of sane numbers; a missing z keeps the fallback's.
engine::Vector3 vec3(const json& j, const char* key, engine::Vector3 fallback) {
    const engine::JsonFields fields(j, kSource);
    const json* v = fields.find(key);
    if (!v) return fallback;
    const auto sane = [](const json& e) {
        return e.is_number() && std::abs(e.get<double>()) <= 1e6;
    };
    // The array is checked as a whole before any element is read, so one bad element rejects all
    // of it. With a fallback of (1, 1, 1), as for a tween's value, [0.4, 0.4] gives (0.4, 0.4, 1).
    if (!v->is_array() || v->size() < 2 || v->size() > 3 ||
        !std::all_of(v->begin(), v->end(), sane)) {
        fields.refuse(key, "[x, y] or [x, y, z] of numbers from -1000000 to 1000000");
        return fallback;
    }
    return {(*v)[0].get<float>(), (*v)[1].get<float>(),
            v->size() > 2 ? (*v)[2].get<float>() : fallback.z};
}

engine::EaseType ease(const json& j, const char* key, engine::EaseType fallback) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return fallback;
    if (auto e = engine::easeFromName(it->get<std::string>())) return *e;
    spdlog::warn("ui animators: unknown ease type '{}'", it->get<std::string>());
    return fallback;
}

void addMoveMe(engine::GameObject* o, const json& s) {
    auto* m = o->addComponent<MoveMe_EffectUI>();
    // The defaults chain: start falls back to the object's present position and end to start, so
    // settings with neither leave both points where the object stands.
    const engine::Vector3 start = vec3(s, "start", o->transform().localPosition);
    const engine::Vector3 end = vec3(s, "end", start);
    m->StartPosX = start.x;
    m->StartPosY = start.y;
    m->EndPosX = end.x;
    m->EndPosY = end.y;
    m->time = number(s, "time", m->time);
    m->randomWaitTime = static_cast<int>(number(s, "randomWaitTime", 2));
    // Moves the object to its start point at once; z is set to 0 whatever the settings or the old
    // position held.
    o->transform().localPosition = {start.x, start.y, 0};
    if (auto snd = s.find("sound"); snd != s.end() && snd->is_string()) {
        m->audioSource = o->addComponent<engine::AudioSource>();
        m->audioSource->clip = {snd->get<std::string>()};
    }
}

void addMyTweener(engine::GameObject* root, engine::GameObject* o, const json& s) {
    auto* m = o->addComponent<MyTweener>();
    if (auto it = s.find("anims"); it != s.end() && it->is_array())
        for (const auto& p : *it)
            if (engine::GameObject* a = lookUp(root, p)) m->anims.push_back(a);
    m->timee = number(s, "time", m->timee);
    m->delay = number(s, "delay", m->delay);
    m->deltachange = number(s, "deltachange", m->deltachange);
    m->easingmethod = ease(s, "ease", m->easingmethod);
    m->scalevalues = vec3(s, "scale", m->scalevalues);
}

void addRuiTweener(engine::GameObject* root, engine::GameObject* o, const json& s) {
    auto* r = o->addComponent<RUITweener>();
    auto it = s.find("targets");
    // The component is already attached here, so settings without a target list leave a tweener
    // with nothing added to its targetset.
    if (it == s.end() || !it->is_array()) return;
    for (const auto& e : *it) {
        if (!e.is_object()) continue;
        Targets t;
        // Without an "object" key the target is the entry's own object; a key whose path fails
        // does not fall back to it but drops the target.
        t.twobject = e.contains("object") ? lookUp(root, e["object"]) : o;
        if (!t.twobject) continue;
        const std::string kind = engine::JsonFields(e, kSource).text("animtype", "scaleto");
        if (kind == "scaleto") {
            t.animtype = Targets::Animtype::scaleto;
        } else if (kind == "moveto") {
            t.animtype = Targets::Animtype::moveto;
        } else if (kind == "rotateto") {
            t.animtype = Targets::Animtype::rotateto;
        } else if (kind == "punchscale") {
            t.animtype = Targets::Animtype::punchscale;
        } else {
            // A missing kind means scaleto, but a misspelt one drops this target; the following
            // ones are still read.
            spdlog::warn("ui animators: unknown tween kind '{}' on '{}'", kind, o->name);
            continue;
        }
        t.targetvalue = vec3(e, "value", engine::Vector3::one());
        t.time = number(e, "time", t.time);
        t.delay = number(e, "delay", t.delay);
        t.easetype = ease(e, "ease", t.easetype);
        if (auto l = e.find("loop"); l != e.end() && l->is_string()) {
            // An unknown loop name leaves the default looptype without a log line, unlike an
            // unknown ease.
            if (auto lt = engine::loopFromName(l->get<std::string>())) t.looptype = *lt;
        }
        t.islocal = engine::JsonFields(e, kSource).flag("local", false);
        r->targetset.push_back(t);
    }
}

void addVideo(engine::GameObject* root, engine::GameObject* o, const json& s) {
    auto* player = o->addComponent<VideoPlayer>();
    const engine::JsonFields fields(s, kSource);
    player->clip = fields.text("clip", "");
    player->texture = fields.text("texture", "");
    player->available = fields.flag("available", true);
    player->prepareSeconds = number(s, "prepareSeconds", player->prepareSeconds);
    auto* v = o->addComponent<VideoPlayerScript>();
    // The script needs its player set before it is enabled, because its coroutine ends at once
    // when player is null.
    v->player = player;
    if (engine::GameObject* img = s.contains("image") ? lookUp(root, s["image"]) : nullptr)
        v->img = img->getComponent<engine::RawImage>();
    // Also reached when the object exists but carries no RawImage. The script stays attached and
    // still plays the video, only without a panel to scale.
    if (!v->img) spdlog::warn("ui animators: the video panel on '{}' has no raw image", o->name);
}

}  // namespace

void attachUiAnimators(engine::GameObject* root, const json& doc) {
    if (!root) return;
    auto list = doc.find("animators");
    // find also gives end() for a document that is not an object, so a top-level array ends here
    // too.
    if (list == doc.end() || !list->is_array()) {
        spdlog::warn("ui animators: the document has no \"animators\" list");
        return;
    }
    for (const auto& entry : *list) {
        if (!entry.is_object()) continue;
        engine::GameObject* o = lookUp(root, entry.value("object", json()));
        if (!o) continue;
        // nlohmann::json keeps object keys sorted, so components are added in key order, not in
        // the order written: ApprecText comes before AutoHide, and rotateMe after the capitalised
        // names.
        for (const auto& [key, s] : entry.items()) {
            if (key == "object" || key == "_comment") continue;
            if (!s.is_object()) {
                spdlog::warn("ui animators: '{}' on '{}' needs an object of settings", key,
                             o->name);
            } else if (key == "MoveMe_EffectUI") {
                addMoveMe(o, s);
            } else if (key == "MyTweener") {
                addMyTweener(root, o, s);
            } else if (key == "RUITweener") {
                addRuiTweener(root, o, s);
            } else if (key == "rotateMe") {
                auto* r = o->addComponent<rotateMe>();
                r->rotateX = number(s, "x", 0);
                r->rotateY = number(s, "y", 0);
                r->rotateZ = number(s, "z", 0);
            } else if (key == "ApprecText") {
                o->addComponent<ApprecText>()->displaytext = o->getComponent<engine::Text>();
            } else if (key == "AutoHide") {
                o->addComponent<AutoHide>()->seconds = number(s, "seconds", 1.2f);
            } else if (key == "VideoPlayerScript") {
                addVideo(root, o, s);
            } else {
                spdlog::warn("ui animators: unknown component '{}' on '{}'", key, o->name);
            }
        }
    }
}
