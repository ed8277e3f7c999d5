// UI documents: JSON nodes to scene objects with rect transforms and UI components.
//
// A node that is not an object, has no name or has a "children" that is not a list is
// malformed: it is logged and skipped with its children. A value of the wrong type inside a
// good node is logged and its default kept, so one bad colour never hides a page. Unknown
// keys are logged once per document.
#include "engine/ui_document.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "engine/json_file.hpp"

namespace engine::ui {

void logMissing(GameObject* root, std::string_view path, const char* type) {
    spdlog::error("ui: '{}' has no {} at '{}'", root ? root->name : "?", type, path);
}

namespace {

using nlohmann::json;

// One build of a document: where it came from and which unknown keys were already named.
struct Context {
    std::string source;
    std::set<std::string> reported;

    std::string where() const { return source.empty() ? std::string("ui") : source; }
    void unknown(const std::string& node, const std::string& key) {
        if (reported.insert(key).second)
            spdlog::warn("{}: unknown key '{}' (first seen on '{}'); ignored", where(), key, node);
    }
    void badValue(const std::string& node, const std::string& key, const char* want) {
        spdlog::warn("{}: '{}' has a bad '{}' (want {}); keeping the default", where(), node, key,
                     want);
    }
};

// Reads typed values out of one JSON object, naming bad ones and remembering unknown keys.
// Values are checked by the document's field reader; a bad one is logged as
// "<node>.<prefix><key>" and the default stays.
class Reader {
  public:
    Reader(const json& obj, Context& ctx, std::string node, std::string prefix = "")
        : obj_(obj),
          ctx_(ctx),
          node_(std::move(node)),
          prefix_(std::move(prefix)),
          fields_(obj, ctx.where(), node_ + "." + prefix_) {
        seen_.reserve(16);
    }

    // `key` is a literal: it is kept by address until finish().
    bool has(const char* key) { return raw(key) != nullptr; }
    const json* raw(const char* key) {
        seen_.push_back(key);
        const auto it = obj_.find(std::string_view(key));
        return it == obj_.end() ? nullptr : &*it;
    }
    void boolean(const char* key, bool& out) {
        if (has(key)) out = fields_.flag(key, out);
    }
    void number(const char* key, int& out, int min, int max) {
        if (has(key)) out = fields_.integer(key, out, min, max);
    }
    void number(const char* key, float& out, float min, float max) {
        if (has(key)) out = fields_.number(key, out, min, max);
    }
    void string(const char* key, std::string& out) {
        if (has(key)) out = fields_.text(key, out);
    }
    void vec2(const char* key, Vector2& out) {
        // Positions and sizes in reference units, far past any screen.
        constexpr double kMax = 1e6;
        const auto within = [](const json& v) {
            return v.is_number() && std::abs(v.get<double>()) <= kMax;
        };
        if (const json* v = raw(key)) {
            if (v->is_array() && v->size() == 2 && within((*v)[0]) && within((*v)[1]))
                out = {(*v)[0].get<float>(), (*v)[1].get<float>()};
            else
                bad(key, "[x, y] of numbers from -1000000 to 1000000");
        }
    }
    void color(const char* key, Color& out) {
        if (const json* v = raw(key)) {
            if (v->is_string() && isColorText(v->get_ref<const std::string&>()))
                out = parseColor(v->get_ref<const std::string&>(), out);
            else
                bad(key, "\"#rgb\", \"#rrggbb\" or \"#rrggbbaa\"");
        }
    }
    void bad(const char* key, const char* want) { fields_.refuse(key, want); }
    // Names every key of the object that no read asked for.
    void finish() {
        for (auto it = obj_.begin(); it != obj_.end(); ++it) {
            const std::string& key = it.key();
            const bool seen =
                std::any_of(seen_.begin(), seen_.end(), [&](const char* k) { return key == k; });
            if (!seen) ctx_.unknown(node_, prefix_ + key);
        }
    }
    static bool isColorText(const std::string& s);

  private:
    const json& obj_;
    Context& ctx_;
    std::string node_;
    std::string prefix_;
    // The keys asked for, a handful per object: a short list is quicker to fill and to search
    // than a set of strings.
    std::vector<const char*> seen_;
    JsonFields fields_;
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Reader::isColorText(const std::string& s) {
    if (s.size() != 4 && s.size() != 7 && s.size() != 9) return false;
    if (s[0] != '#') return false;
    for (size_t i = 1; i < s.size(); ++i)
        if (hexDigit(s[i]) < 0) return false;
    return true;
}

struct AnchorName {
    const char* name;
    Vector2 point;
};
constexpr std::array<AnchorName, 9> kAnchors{{
    {"top-left", {0, 1}},
    {"top", {0.5f, 1}},
    {"top-right", {1, 1}},
    {"left", {0, 0.5f}},
    {"center", {0.5f, 0.5f}},
    {"right", {1, 0.5f}},
    {"bottom-left", {0, 0}},
    {"bottom", {0.5f, 0}},
    {"bottom-right", {1, 0}},
}};

constexpr std::array<const char*, 9> kAlignNames{"UpperLeft",  "UpperCenter",  "UpperRight",
                                                 "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                 "LowerLeft",  "LowerCenter",  "LowerRight"};

// References to children by path, resolved once the node's children exist.
struct Deferred {
    Toggle* toggle = nullptr;
    std::string toggleGraphic;
    Dropdown* dropdown = nullptr;
    std::string dropdownCaption;
    ScrollRect* scroll = nullptr;
    std::string scrollContent;
};

void readRect(Reader& r, RectTransform& rt, const std::string& node, Context& ctx) {
    if (const json* a = r.raw("anchor")) {
        bool ok = false;
        if (a->is_string()) {
            for (const auto& an : kAnchors) {
                if (*a == an.name) {
                    rt.anchorMin = rt.anchorMax = rt.pivot = an.point;
                    ok = true;
                }
            }
        }
        if (!ok)
            r.bad("anchor",
                  "top-left, top, top-right, left, center, right, bottom-left, "
                  "bottom or bottom-right");
    }
    const json* rect = r.raw("rect");
    if (!rect) return;
    if (rect->is_string() && *rect == "stretch") {
        rt.stretch();
        return;
    }
    if (!rect->is_object()) {
        r.bad("rect", "\"stretch\" or an object");
        return;
    }
    Reader rr(*rect, ctx, node, "rect.");
    rr.vec2("anchorMin", rt.anchorMin);
    rr.vec2("anchorMax", rt.anchorMax);
    rr.vec2("pivot", rt.pivot);
    rr.vec2("size", rt.sizeDelta);
    Vector2 pos = rt.anchoredPosition();
    rr.vec2("pos", pos);
    rt.setAnchoredPosition(pos);
    rr.finish();
}

void readImage(const json& j, GameObject* obj, const std::string& node, Context& ctx) {
    auto* img = obj->addComponent<Image>();
    if (!j.is_object()) {
        ctx.badValue(node, "image", "an object");
        return;
    }
    Reader r(j, ctx, node, "image.");
    r.string("sprite", img->sprite);
    r.color("color", img->color);
    r.boolean("raycast", img->raycastTarget);
    std::string fill;
    r.string("fill", fill);
    if (!fill.empty()) {
        img->type = Image::Type::Filled;
        if (fill == "horizontal")
            img->fillMethod = Image::FillMethod::Horizontal;
        else if (fill == "vertical")
            img->fillMethod = Image::FillMethod::Vertical;
        else if (fill == "radial")
            img->fillMethod = Image::FillMethod::Radial360;
        else
            r.bad("fill", "horizontal, vertical or radial");
    }
    r.number("origin", img->fillOrigin, 0, 3);
    r.boolean("clockwise", img->fillClockwise);
    r.number("amount", img->fillAmount, 0, 1);
    img->fillAmount = std::clamp(img->fillAmount, 0.0f, 1.0f);
    r.boolean("preserveAspect", img->preserveAspect);
    r.finish();
}

void readRawImage(const json& j, GameObject* obj, const std::string& node, Context& ctx) {
    auto* raw = obj->addComponent<RawImage>();
    if (!j.is_object()) {
        ctx.badValue(node, "rawimage", "an object");
        return;
    }
    Reader r(j, ctx, node, "rawimage.");
    r.string("texture", raw->texture);
    r.color("color", raw->color);
    r.boolean("raycast", raw->raycastTarget);
    r.finish();
}

void readText(const json& j, GameObject* obj, const std::string& node, Context& ctx) {
    auto* text = obj->addComponent<Text>();
    if (!j.is_object()) {
        ctx.badValue(node, "text", "an object");
        return;
    }
    Reader r(j, ctx, node, "text.");
    r.string("text", text->text);
    r.number("size", text->fontSize, 1, 1000);
    r.color("color", text->color);
    r.boolean("bold", text->bold);
    std::string align;
    r.string("align", align);
    if (!align.empty()) {
        bool ok = false;
        for (size_t i = 0; i < kAlignNames.size(); ++i) {
            if (align == kAlignNames[i]) {
                text->alignment = static_cast<TextAnchor>(i);
                ok = true;
            }
        }
        if (!ok) r.bad("align", "UpperLeft .. LowerRight");
    }
    r.color("outline", text->outlineColor);
    r.boolean("raycast", text->raycastTarget);
    r.finish();
}

GameObject* buildNode(const json& node, Transform* parent, Context& ctx) {
    if (!node.is_object()) {
        spdlog::error("{}: a node must be an object, got {}; skipped", ctx.where(),
                      node.type_name());
        return nullptr;
    }
    auto name = node.find("name");
    if (name == node.end() || !name->is_string() || name->get<std::string>().empty()) {
        spdlog::error("{}: a node under '{}' has no \"name\"; skipped with its children",
                      ctx.where(), parent ? parent->gameObject()->name : "(root)");
        return nullptr;
    }
    const std::string nodeName = name->get<std::string>();
    auto children = node.find("children");
    if (children != node.end() && !children->is_array()) {
        spdlog::error("{}: '{}' has a \"children\" that is not a list; skipped", ctx.where(),
                      nodeName);
        return nullptr;
    }

    GameObject* obj = GameObject::create(nodeName, parent);
    Reader r(node, ctx, nodeName);
    r.has("name");
    r.has("children");
    auto* rt = obj->addComponent<RectTransform>();
    readRect(r, *rt, nodeName, ctx);

    if (const json* s = r.raw("scale")) {
        const auto within = [](const json& v) {
            return v.is_number() && std::abs(v.get<double>()) <= 1e6;
        };
        if (s->is_array() && (s->size() == 2 || s->size() == 3) &&
            std::all_of(s->begin(), s->end(), within)) {
            obj->transform().localScale = {(*s)[0].get<float>(), (*s)[1].get<float>(),
                                           s->size() == 3 ? (*s)[2].get<float>() : 1.0f};
        } else {
            r.bad("scale", "[x, y] or [x, y, z] of numbers from -1000000 to 1000000");
        }
    }
    float rotation = 0;
    r.number("rotation", rotation, -36000, 36000);
    if (rotation != 0) obj->transform().setLocalEulerAngles({0, 0, rotation});

    if (const json* j = r.raw("canvas")) {
        if (parent) {
            spdlog::warn("{}: '{}': a canvas belongs on a root node; ignored", ctx.where(),
                         nodeName);
        } else {
            auto* canvas = obj->addComponent<Canvas>();
            if (j->is_object()) {
                Reader cr(*j, ctx, nodeName, "canvas.");
                cr.number("sortingOrder", canvas->sortingOrder, -32768, 32767);
                cr.vec2("referenceResolution", canvas->referenceResolution);
                cr.finish();
            } else {
                r.bad("canvas", "an object");
            }
        }
    }
    if (const json* j = r.raw("image")) readImage(*j, obj, nodeName, ctx);
    if (const json* j = r.raw("rawimage")) readRawImage(*j, obj, nodeName, ctx);
    if (const json* j = r.raw("text")) readText(*j, obj, nodeName, ctx);

    Deferred later;
    auto selectable = [&](Selectable* s, const json& j, const char* key) {
        s->targetGraphic = obj->getComponent<Graphic>();
        if (!j.is_object()) {
            r.bad(key, "an object");
            return std::optional<Reader>{};
        }
        std::optional<Reader> sr(std::in_place, j, ctx, nodeName, std::string(key) + ".");
        sr->boolean("interactable", s->interactable);
        return sr;
    };
    if (const json* j = r.raw("button")) {
        if (auto br = selectable(obj->addComponent<Button>(), *j, "button")) br->finish();
    }
    if (const json* j = r.raw("toggle")) {
        auto* toggle = obj->addComponent<Toggle>();
        if (auto tr = selectable(toggle, *j, "toggle")) {
            tr->boolean("isOn", toggle->isOn);
            tr->string("graphic", later.toggleGraphic);
            tr->finish();
        }
        later.toggle = toggle;
    }
    if (const json* j = r.raw("dropdown")) {
        auto* dd = obj->addComponent<Dropdown>();
        if (auto dr = selectable(dd, *j, "dropdown")) {
            if (const json* opts = dr->raw("options")) {
                if (opts->is_array()) {
                    for (const json& o : *opts) {
                        if (o.is_string())
                            dd->options.push_back(o.get<std::string>());
                        else
                            dr->bad("options", "a list of texts");
                    }
                } else {
                    dr->bad("options", "a list of texts");
                }
            }
            dr->number("value", dd->value, 0, 100000);
            dr->string("caption", later.dropdownCaption);
            dr->finish();
        }
        later.dropdown = dd;
    }
    if (const json* j = r.raw("scroll")) {
        auto* sr = obj->addComponent<ScrollRect>();
        if (j->is_object()) {
            Reader rr(*j, ctx, nodeName, "scroll.");
            rr.string("content", later.scrollContent);
            rr.boolean("horizontal", sr->horizontal);
            rr.boolean("vertical", sr->vertical);
            rr.number("sensitivity", sr->scrollSensitivity, 0, 10000);
            rr.finish();
        } else {
            r.bad("scroll", "an object");
        }
        later.scroll = sr;
    }
    bool active = true;
    r.boolean("active", active);
    r.finish();

    if (children != node.end())
        for (const json& child : *children) buildNode(child, &obj->transform(), ctx);

    // Paths to children can be resolved now that they exist.
    auto child = [&](const std::string& path, const char* what) -> GameObject* {
        if (path.empty()) return nullptr;
        Transform* t = obj->transform().find(path);
        if (!t)
            spdlog::warn("{}: '{}': {} '{}' is not a child path; left unset", ctx.where(), nodeName,
                         what, path);
        return t ? t->gameObject() : nullptr;
    };
    if (later.toggle) {
        later.toggle->graphic = child(later.toggleGraphic, "toggle graphic");
        if (later.toggle->graphic) later.toggle->graphic->setActive(later.toggle->isOn);
    }
    if (later.dropdown) {
        if (GameObject* c = child(later.dropdownCaption, "dropdown caption")) {
            later.dropdown->captionText = c->getComponent<Text>();
            if (!later.dropdown->captionText)
                spdlog::warn("{}: '{}': dropdown caption '{}' has no text", ctx.where(), nodeName,
                             later.dropdownCaption);
        }
        int v = later.dropdown->value;
        later.dropdown->value = -1;  // so the caption is written
        later.dropdown->setValue(v);
    }
    if (later.scroll) {
        if (GameObject* c = child(later.scrollContent, "scroll content"))
            later.scroll->content = c->getComponent<RectTransform>();
    }
    if (!active) obj->setActive(false);
    return obj;
}

}  // namespace

GameObject* build(const nlohmann::json& node, Transform* parent, const std::string& source) {
    Context ctx{source, {}};
    return buildNode(node, parent, ctx);
}

GameObject* buildFile(const std::string& path, Transform* parent) {
    JsonFile f = readJsonFile(path);
    if (!f.opened) {
        spdlog::error("ui: cannot open '{}'; no page built", path);
        return nullptr;
    }
    if (!f.ok()) {
        spdlog::error("ui: '{}' is not valid JSON; no page built", path);
        return nullptr;
    }
    return build(f.doc, parent, path);
}

Color parseColor(const std::string& text, Color fallback) {
    if (!Reader::isColorText(text)) return fallback;
    auto byte = [&](size_t i) { return (hexDigit(text[i]) * 16 + hexDigit(text[i + 1])) / 255.0f; };
    auto nibble = [&](size_t i) { return hexDigit(text[i]) * 17 / 255.0f; };
    if (text.size() == 4) return {nibble(1), nibble(2), nibble(3), 1.0f};
    return {byte(1), byte(3), byte(5), text.size() == 9 ? byte(7) : 1.0f};
}

}  // namespace engine::ui
