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
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "engine/json_file.hpp"

namespace engine::ui {

// A null root is named "?", so a caller can report a failed lookup even when the page itself was
// not built. For a root named Menu the line reads: ui: 'Menu' has no Text at 'Title'.
void logMissing(GameObject* root, std::string_view path, const char* type) {
    spdlog::error("ui: '{}' has no {} at '{}'", root ? root->name : "?", type, path);
}

namespace {

using nlohmann::json;

// One build of a document: where it came from and which unknown keys were already named.
struct Context {
    std::string source;
    // Holds keys with their prefix but without the node: "image.colour" on ten nodes is logged
    // once, for the first of them, while "text.colour" is a separate entry.
    std::set<std::string> reported;

    // An empty source is shown as "ui", so log lines start with a usable label even for documents
    // built from memory.
    std::string where() const { return source.empty() ? std::string("ui") : source; }
    void unknown(const std::string& node, const std::string& key) {
        // The insert succeeds only the first time a key comes in, which makes the set both the
        // test and the record.
        if (reported.insert(key).second)
            spdlog::warn("{}: unknown key '{}' (first seen on '{}'); ignored", where(), key, node);
    }
    // For component values that are not objects, found by the read functions before they have a
    // Reader of their own for the value.
    void badValue(const std::string& node, const std::string& key, const char* want) {
        spdlog::warn("{}: '{}' has a bad '{}' (want {}); keeping the default", where(), node, key,
                     want);
    }
};

// Reads typed values out of one JSON object, naming bad ones and remembering unknown keys.
// Values are checked by the document's field reader; a bad one is logged as
// "<node>.<prefix><key>" and leaves its value unset (the component's default stays).
class Reader {
  public:
    // The object and the context are held by reference, so both must outlive the Reader. fields_
    // is initialised from node_ and prefix_ and therefore has to stay declared after them, since
    // members are initialised in declaration order.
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
    // Returns a pointer into the document, or null when the key is absent. The typed reads go
    // through here, directly or by has(), so finish() knows what was asked for.
    const json* raw(const char* key) {
        // Recorded before the lookup and whatever the value turns out to be, so a known key with a
        // bad value is logged as bad but not also as unknown.
        seen_.push_back(key);
        const auto it = obj_.find(std::string_view(key));
        return it == obj_.end() ? nullptr : &*it;
    }
    // A missing key returns before fields_ is asked, so it leaves `out` unset without a log line.
    // The number and string reads below follow the same pattern.
    void boolean(const char* key, std::optional<bool>& out) {
        if (has(key)) out = fields_.flagIf(key);
    }
    void number(const char* key, std::optional<int>& out, int min, int max) {
        if (has(key)) out = fields_.integerIf(key, min, max);
    }
    void number(const char* key, std::optional<float>& out, float min, float max) {
        if (has(key)) out = fields_.numberIf(key, min, max);
    }
    void string(const char* key, std::optional<std::string>& out) {
        if (has(key)) out = fields_.textIf(key);
    }
    // A text that only matters when set: empty when missing or refused.
    void string(const char* key, std::string& out) {
        if (has(key)) out = fields_.text(key, out);
    }
    void vec2(const char* key, std::optional<Vector2>& out) {
        // Positions and sizes in reference units, far past any screen.
        constexpr double kMax = 1e6;
        // Checked as a double before vec2 narrows it to float, so a huge number is refused instead
        // of being converted out of range.
        const auto within = [](const json& v) {
            return v.is_number() && std::abs(v.get<double>()) <= kMax;
        };
        if (const json* v = raw(key)) {
            // The type and size tests come first, because the element accesses after them need an
            // array of exactly two values. One bad coordinate refuses the whole pair: [10, "x"]
            // sets neither x nor y.
            if (v->is_array() && v->size() == 2 && within((*v)[0]) && within((*v)[1]))
                out = Vector2{(*v)[0].get<float>(), (*v)[1].get<float>()};
            else
                bad(key, "[x, y] of numbers from -1000000 to 1000000");
        }
    }
    void color(const char* key, std::optional<Color>& out) {
        if (const json* v = raw(key)) {
            // The text is checked first, so the white fallback passed to parseColor is never what
            // comes back. A malformed colour is logged and stays unset instead of turning white.
            if (v->is_string() && isColorText(v->get_ref<const std::string&>()))
                out = parseColor(v->get_ref<const std::string&>(), Color::white());
            else
                bad(key, "\"#rgb\", \"#rrggbb\" or \"#rrggbbaa\"");
        }
    }
    // Sends the checks made in this file through fields_, so they are reported along with those
    // that JsonFields makes itself.
    void bad(const char* key, const char* want) { fields_.refuse(key, want); }
    // Names every key of the object that no read asked for.
    void finish() {
        // Call this after the last read of the object: a key that is read later would already have
        // been reported as unknown.
        for (auto it = obj_.begin(); it != obj_.end(); ++it) {
            const std::string& key = it.key();
            const bool seen =
                std::any_of(seen_.begin(), seen_.end(), [&](const char* k) { return key == k; });
            if (!seen) ctx_.unknown(node_, prefix_ + key);
        }
    }
    // Static, because parseColor uses the same test without having a Reader.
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

// T is deduced from both arguments, so the spec's optional and the component's field must have
// exactly the same type; an optional int does not go into a float field.
template <class T>
void put(const std::optional<T>& value, T& out) {
    if (value) out = *value;
}

// Gives 0 to 15, or -1 for a character that is not a hex digit. isColorText relies on the -1, and
// parseColor only does arithmetic on digits that passed that test.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Reader::isColorText(const std::string& s) {
    // Lengths include the '#': 4 for #rgb, 7 for #rrggbb, 9 for #rrggbbaa. A short form with
    // alpha, such as #rgba, has length 5 and is refused.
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
// Points are fractions of the parent rect with y up, so the top names have y = 1 and the bottom
// names y = 0.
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

// The order must match the TextAnchor enum, because readText casts the index found here straight
// to it: "MiddleLeft" is at index 3, which is TextAnchor::MiddleLeft. Reordering either one alone
// would silently misalign texts.
constexpr std::array<const char*, 9> kAlignNames{"UpperLeft",  "UpperCenter",  "UpperRight",
                                                 "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                 "LowerLeft",  "LowerCenter",  "LowerRight"};

// What a node makes, read and checked once: build() only creates the objects and sets the
// values its document gave (an unset value keeps the component's default).
struct ImageSpec {
    std::optional<std::string> sprite;
    std::optional<Color> color;
    std::optional<bool> raycast;
    bool filled = false;  // "fill" was given: a filled image
    std::optional<Image::FillMethod> fillMethod;
    std::optional<int> origin;
    std::optional<bool> clockwise;
    std::optional<float> amount;
    std::optional<bool> preserveAspect;
};

struct RawImageSpec {
    std::optional<std::string> texture;
    std::optional<Color> color;
    std::optional<bool> raycast;
};

struct TextSpec {
    std::optional<std::string> text;
    std::optional<int> size;
    std::optional<Color> color;
    std::optional<bool> bold;
    std::optional<TextAnchor> align;
    std::optional<Color> outline;
    std::optional<bool> raycast;
};

struct CanvasSpec {
    bool object = false;  // the value was an object (anything else was logged)
    std::optional<int> sortingOrder;
    std::optional<Vector2> referenceResolution;
};

// Button, toggle and drop-down alike; a kind only uses its own fields. Paths to children are
// resolved once the children exist.
struct SelectableSpec {
    std::optional<bool> interactable;
    std::optional<bool> isOn;
    // Child path of the toggle's graphic; empty means none, and buildNode then skips the lookup
    // without a warning.
    std::string graphic;
    std::vector<std::string> options;
    // Index into `options` as stored here, after entries that are not texts have been left out.
    std::optional<int> value;
    std::string caption;
};

struct ScrollSpec {
    std::string content;
    std::optional<bool> horizontal, vertical;
    std::optional<float> sensitivity;
};

}  // namespace

struct Document::Node {
    std::string name;
    std::optional<Vector2> anchor;  // anchorMin = anchorMax = pivot
    // None leaves the rect transform as the anchor and the component defaults make it; Stretch
    // fills the parent; Fields applies whichever of the five optionals below are set.
    enum class Rect { None, Stretch, Fields } rect = Rect::None;
    std::optional<Vector2> anchorMin, anchorMax, pivot, size, pos;
    std::optional<Vector3> scale;
    float rotation = 0;
    // An engaged optional means the key was present, even if its value was refused. Here and in
    // the component specs below, buildNode then still adds the component, with its default values.
    std::optional<CanvasSpec> canvas;  // only a root's; a child's was logged and dropped
    std::optional<ImageSpec> image;
    std::optional<RawImageSpec> rawImage;
    std::optional<TextSpec> text;
    std::optional<SelectableSpec> button, toggle, dropdown;
    std::optional<ScrollSpec> scroll;
    bool active = true;
    // Node is still incomplete at this point; std::vector allows that as an element type since
    // C++17, so the tree can be held by value.
    std::vector<Node> children;
};

namespace {

using DocNode = Document::Node;

// Reads the named anchor and the rect separately, and leaves combining them to buildNode. `r` is
// the node's own reader; the fields inside "rect" get a second one, so their unknown keys are
// reported with the "rect." prefix.
void readRect(Reader& r, DocNode& n, Context& ctx) {
    if (const json* a = r.raw("anchor")) {
        bool ok = false;
        if (a->is_string()) {
            for (const auto& an : kAnchors) {
                if (*a == an.name) {
                    n.anchor = an.point;
                    ok = true;
                }
            }
        }
        // Reached both for a value that is not a string and for a name missing from kAnchors;
        // n.anchor stays unset in either case.
        if (!ok)
            r.bad("anchor",
                  "top-left, top, top-right, left, center, right, bottom-left, "
                  "bottom or bottom-right");
    }
    const json* rect = r.raw("rect");
    if (!rect) return;
    if (rect->is_string() && *rect == "stretch") {
        n.rect = DocNode::Rect::Stretch;
        return;
    }
    // A string other than "stretch" ends up here too: it is logged and n.rect stays None.
    if (!rect->is_object()) {
        r.bad("rect", "\"stretch\" or an object");
        return;
    }
    n.rect = DocNode::Rect::Fields;
    Reader rr(*rect, ctx, n.name, "rect.");
    rr.vec2("anchorMin", n.anchorMin);
    rr.vec2("anchorMax", n.anchorMax);
    rr.vec2("pivot", n.pivot);
    rr.vec2("size", n.size);
    rr.vec2("pos", n.pos);
    rr.finish();
}

// Returns an empty spec when the value is not an object. readNode stores it all the same, so the
// node still gets an Image with default values; readRawImage and readText work alike.
ImageSpec readImage(const json& j, const std::string& node, Context& ctx) {
    ImageSpec img;
    if (!j.is_object()) {
        ctx.badValue(node, "image", "an object");
        return img;
    }
    Reader r(j, ctx, node, "image.");
    r.string("sprite", img.sprite);
    r.color("color", img.color);
    r.boolean("raycast", img.raycast);
    std::string fill;
    r.string("fill", fill);
    if (!fill.empty()) {
        // Set before the name is checked, so an unrecognised fill still makes a filled image,
        // using the component's default method, Horizontal.
        img.filled = true;
        if (fill == "horizontal")
            img.fillMethod = Image::FillMethod::Horizontal;
        else if (fill == "vertical")
            img.fillMethod = Image::FillMethod::Vertical;
        else if (fill == "radial")
            img.fillMethod = Image::FillMethod::Radial360;
        else
            r.bad("fill", "horizontal, vertical or radial");
    }
    r.number("origin", img.origin, 0, 3);
    r.boolean("clockwise", img.clockwise);
    r.number("amount", img.amount, 0.0f, 1.0f);
    r.boolean("preserveAspect", img.preserveAspect);
    r.finish();
    return img;
}

RawImageSpec readRawImage(const json& j, const std::string& node, Context& ctx) {
    RawImageSpec raw;
    if (!j.is_object()) {
        ctx.badValue(node, "rawimage", "an object");
        return raw;
    }
    Reader r(j, ctx, node, "rawimage.");
    r.string("texture", raw.texture);
    r.color("color", raw.color);
    r.boolean("raycast", raw.raycast);
    r.finish();
    return raw;
}

TextSpec readText(const json& j, const std::string& node, Context& ctx) {
    TextSpec text;
    if (!j.is_object()) {
        ctx.badValue(node, "text", "an object");
        return text;
    }
    Reader r(j, ctx, node, "text.");
    r.string("text", text.text);
    r.number("size", text.size, 1, 1000);
    r.color("color", text.color);
    r.boolean("bold", text.bold);
    std::string align;
    r.string("align", align);
    // An empty name, whether missing, refused or given as "", leaves the alignment unset and the
    // component's MiddleCenter in place.
    if (!align.empty()) {
        bool ok = false;
        for (size_t i = 0; i < kAlignNames.size(); ++i) {
            if (align == kAlignNames[i]) {
                text.align = static_cast<TextAnchor>(i);
                ok = true;
            }
        }
        if (!ok) r.bad("align", "UpperLeft .. LowerRight");
    }
    r.color("outline", text.outline);
    r.boolean("raycast", text.raycast);
    r.finish();
    return text;
}

// A node's own problems that skip it with its children, or empty when it is a node.
std::string nodeProblem(const json& node, const Context& ctx, const std::string& parentName) {
    // The order matters: the value must be an object before its keys are looked up, and the name
    // must be a usable string before the last message quotes it. Only the first problem found is
    // returned.
    if (!node.is_object())
        return fmt::format("{}: a node must be an object, got {}; skipped", ctx.where(),
                           node.type_name());
    auto name = node.find("name");
    if (name == node.end() || !name->is_string() || name->get_ref<const std::string&>().empty())
        return fmt::format("{}: a node under '{}' has no \"name\"; skipped with its children",
                           ctx.where(), parentName);
    auto children = node.find("children");
    if (children != node.end() && !children->is_array())
        return fmt::format("{}: '{}' has a \"children\" that is not a list; skipped", ctx.where(),
                           name->get_ref<const std::string&>());
    return {};
}

// Reads a well-formed node (see nodeProblem) and its children; a malformed child is logged and
// left out. `root`: the node may carry a canvas.
DocNode readNode(const json& node, Context& ctx, bool root) {
    DocNode n;
    // Dereferenced without a check, so callers must have ruled out a missing or non-text name
    // first: read() does it for the root, the child loop below for the rest.
    n.name = node.find("name")->get<std::string>();
    Reader r(node, ctx, n.name);
    // These two reads only mark the keys as known, so finish() does not report them; their values
    // are taken from `node` directly.
    r.has("name");
    r.has("children");
    readRect(r, n, ctx);

    if (const json* s = r.raw("scale")) {
        const auto within = [](const json& v) {
            return v.is_number() && std::abs(v.get<double>()) <= 1e6;
        };
        // The size test must come before the elements are read. Two numbers get a z of 1, so [2,
        // 3] becomes (2, 3, 1) and depth is left unscaled.
        if (s->is_array() && (s->size() == 2 || s->size() == 3) &&
            std::all_of(s->begin(), s->end(), within)) {
            n.scale = Vector3{(*s)[0].get<float>(), (*s)[1].get<float>(),
                              s->size() == 3 ? (*s)[2].get<float>() : 1.0f};
        } else {
            r.bad("scale", "[x, y] or [x, y, z] of numbers from -1000000 to 1000000");
        }
    }
    std::optional<float> rotation;
    // The limits allow 100 full turns either way. A missing or refused value becomes 0, which
    // buildNode treats as nothing to apply.
    r.number("rotation", rotation, -36000.0f, 36000.0f);
    n.rotation = rotation.value_or(0.0f);

    if (const json* j = r.raw("canvas")) {
        // raw() has already marked the key as seen, so a child's canvas gives this warning only
        // and not an unknown-key one as well.
        if (!root) {
            spdlog::warn("{}: '{}': a canvas belongs on a root node; ignored", ctx.where(), n.name);
        } else {
            CanvasSpec& canvas = n.canvas.emplace();
            canvas.object = j->is_object();
            if (canvas.object) {
                Reader cr(*j, ctx, n.name, "canvas.");
                cr.number("sortingOrder", canvas.sortingOrder, -32768, 32767);
                cr.vec2("referenceResolution", canvas.referenceResolution);
                cr.finish();
            } else {
                r.bad("canvas", "an object");
            }
        }
    }
    if (const json* j = r.raw("image")) n.image = readImage(*j, n.name, ctx);
    if (const json* j = r.raw("rawimage")) n.rawImage = readRawImage(*j, n.name, ctx);
    if (const json* j = r.raw("text")) n.text = readText(*j, n.name, ctx);

    // Shared start of the three clickable kinds. It returns a reader that has already taken
    // "interactable", or an empty optional after logging a value that is not an object. The caller
    // reads its own keys from the reader and must call finish() on it.
    auto selectable = [&](SelectableSpec& s, const json& j, const char* key) {
        if (!j.is_object()) {
            r.bad(key, "an object");
            return std::optional<Reader>{};
        }
        std::optional<Reader> sr(std::in_place, j, ctx, n.name, std::string(key) + ".");
        sr->boolean("interactable", s.interactable);
        return sr;
    };
    if (const json* j = r.raw("button")) {
        // A button has no keys beyond "interactable", so it is finished at once; the emplace has
        // already recorded the button, even if its value was refused.
        if (auto br = selectable(n.button.emplace(), *j, "button")) br->finish();
    }
    if (const json* j = r.raw("toggle")) {
        SelectableSpec& toggle = n.toggle.emplace();
        if (auto tr = selectable(toggle, *j, "toggle")) {
            tr->boolean("isOn", toggle.isOn);
            tr->string("graphic", toggle.graphic);
            tr->finish();
        }
    }
    if (const json* j = r.raw("dropdown")) {
        SelectableSpec& dd = n.dropdown.emplace();
        if (auto dr = selectable(dd, *j, "dropdown")) {
            if (const json* opts = dr->raw("options")) {
                if (opts->is_array()) {
                    // Entries that are not texts are logged and dropped, and later ones move up:
                    // ["A", 5, "B"] keeps B at index 1, and "value" counts in that shortened list.
                    for (const json& o : *opts) {
                        if (o.is_string())
                            dd.options.push_back(o.get<std::string>());
                        else
                            dr->bad("options", "a list of texts");
                    }
                } else {
                    dr->bad("options", "a list of texts");
                }
            }
            dr->number("value", dd.value, 0, 100000);
            dr->string("caption", dd.caption);
            dr->finish();
        }
    }
    if (const json* j = r.raw("scroll")) {
        ScrollSpec& sr = n.scroll.emplace();
        if (j->is_object()) {
            Reader rr(*j, ctx, n.name, "scroll.");
            rr.string("content", sr.content);
            rr.boolean("horizontal", sr.horizontal);
            rr.boolean("vertical", sr.vertical);
            rr.number("sensitivity", sr.sensitivity, 0.0f, 10000.0f);
            rr.finish();
        } else {
            r.bad("scroll", "an object");
        }
    }
    std::optional<bool> active;
    r.boolean("active", active);
    n.active = active.value_or(true);
    // Must follow all reads of the node, including "active" just above, or valid keys would be
    // logged as unknown.
    r.finish();

    if (auto children = node.find("children"); children != node.end()) {
        n.children.reserve(children->size());
        for (const json& child : *children) {
            // Checked before the recursion because readNode assumes a well-formed node. A bad
            // child is dropped with its subtree while its siblings are still read.
            if (std::string problem = nodeProblem(child, ctx, n.name); !problem.empty()) {
                spdlog::error("{}", problem);
                continue;
            }
            n.children.push_back(readNode(child, ctx, false));
        }
    }
    return n;
}

// Call after the node's image, raw image or text has been added: the lookup only finds a graphic
// that is already on the object.
void applySelectable(Selectable& s, const SelectableSpec& spec, GameObject* obj) {
    s.targetGraphic = obj->getComponent<Graphic>();
    put(spec.interactable, s.interactable);
}

// Creates one object and its components, then its children, then the references to those children.
// The spec is only read, so the same tree can be built any number of times, each time giving new
// objects.
GameObject* buildNode(const DocNode& n, Transform* parent, const std::string& source) {
    GameObject* obj = GameObject::create(n.name, parent);
    // Added to every node, with or without a "rect", so any built child can serve as scroll
    // content.
    auto* rt = obj->addComponent<RectTransform>();
    // Applied before the rect so that explicit fields win: "top-right" sets both anchors and the
    // pivot to (1, 1), and a rect.pivot of [0.5, 1] then replaces the pivot alone.
    if (n.anchor) rt->anchorMin = rt->anchorMax = rt->pivot = *n.anchor;
    if (n.rect == DocNode::Rect::Stretch) {
        rt->stretch();
    } else if (n.rect == DocNode::Rect::Fields) {
        put(n.anchorMin, rt->anchorMin);
        put(n.anchorMax, rt->anchorMax);
        put(n.pivot, rt->pivot);
        put(n.size, rt->sizeDelta);
        // Goes through the setter because the position is not a field of RectTransform: it is the
        // transform's local x and y.
        if (n.pos) rt->setAnchoredPosition(*n.pos);
    }
    if (n.scale) obj->transform().localScale = *n.scale;
    if (n.rotation != 0) obj->transform().setLocalEulerAngles({0, 0, n.rotation});

    if (n.canvas) {
        // readNode has already dropped canvases on child nodes, so this concerns the document's
        // root when it is built under an existing parent. The rest of the page is still built.
        if (parent) {
            spdlog::warn("{}: '{}': a canvas belongs on a root node; ignored",
                         source.empty() ? std::string("ui") : source, n.name);
        } else {
            auto* canvas = obj->addComponent<Canvas>();
            put(n.canvas->sortingOrder, canvas->sortingOrder);
            put(n.canvas->referenceResolution, canvas->referenceResolution);
        }
    }
    if (n.image) {
        const ImageSpec& s = *n.image;
        auto* img = obj->addComponent<Image>();
        put(s.sprite, img->sprite);
        put(s.color, img->color);
        put(s.raycast, img->raycastTarget);
        if (s.filled) img->type = Image::Type::Filled;
        put(s.fillMethod, img->fillMethod);
        put(s.origin, img->fillOrigin);
        put(s.clockwise, img->fillClockwise);
        put(s.amount, img->fillAmount);
        img->fillAmount = std::clamp(img->fillAmount, 0.0f, 1.0f);
        put(s.preserveAspect, img->preserveAspect);
    }
    if (n.rawImage) {
        auto* raw = obj->addComponent<RawImage>();
        put(n.rawImage->texture, raw->texture);
        put(n.rawImage->color, raw->color);
        put(n.rawImage->raycast, raw->raycastTarget);
    }
    if (n.text) {
        const TextSpec& s = *n.text;
        auto* text = obj->addComponent<Text>();
        put(s.text, text->text);
        put(s.size, text->fontSize);
        put(s.color, text->color);
        put(s.bold, text->bold);
        put(s.align, text->alignment);
        put(s.outline, text->outlineColor);
        put(s.raycast, text->raycastTarget);
    }
    // Selectables are added after the graphics because applySelectable looks for one on the same
    // object.
    if (n.button) applySelectable(*obj->addComponent<Button>(), *n.button, obj);
    Toggle* toggle = nullptr;
    if (n.toggle) {
        toggle = obj->addComponent<Toggle>();
        applySelectable(*toggle, *n.toggle, obj);
        // Written directly instead of through setIsOn: this is the initial state, not a change to
        // announce. The graphic is brought in line further down, once it is known.
        put(n.toggle->isOn, toggle->isOn);
    }
    Dropdown* dropdown = nullptr;
    if (n.dropdown) {
        dropdown = obj->addComponent<Dropdown>();
        applySelectable(*dropdown, *n.dropdown, obj);
        dropdown->options.insert(dropdown->options.end(), n.dropdown->options.begin(),
                                 n.dropdown->options.end());
        // May still be outside the options here; the setValue call below clamps it.
        put(n.dropdown->value, dropdown->value);
    }
    ScrollRect* scroll = nullptr;
    if (n.scroll) {
        scroll = obj->addComponent<ScrollRect>();
        put(n.scroll->horizontal, scroll->horizontal);
        put(n.scroll->vertical, scroll->vertical);
        put(n.scroll->sensitivity, scroll->scrollSensitivity);
    }

    // Children are created in document order, and since later siblings draw on top, the order of
    // the list in the file decides what covers what.
    for (const DocNode& child : n.children) buildNode(child, &obj->transform(), source);

    // Paths to children can be resolved now that they exist.
    auto child = [&](const std::string& path, const char* what) -> GameObject* {
        // An empty path means that no child was named, which is allowed and not worth a warning. A
        // path that leads nowhere is logged, including one to a child that was skipped as
        // malformed.
        if (path.empty()) return nullptr;
        Transform* t = obj->transform().find(path);
        if (!t)
            spdlog::warn("{}: '{}': {} '{}' is not a child path; left unset",
                         source.empty() ? std::string("ui") : source, n.name, what, path);
        return t ? t->gameObject() : nullptr;
    };
    if (toggle) {
        toggle->graphic = child(n.toggle->graphic, "toggle graphic");
        // Shows or hides the graphic to match the starting value, which was set without any event.
        if (toggle->graphic) toggle->graphic->setActive(toggle->isOn);
    }
    if (dropdown) {
        // The caption is resolved before setValue runs below, since that call is what writes the
        // chosen option's text into it.
        if (GameObject* c = child(n.dropdown->caption, "dropdown caption")) {
            dropdown->captionText = c->getComponent<Text>();
            if (!dropdown->captionText)
                spdlog::warn("{}: '{}': dropdown caption '{}' has no text",
                             source.empty() ? std::string("ui") : source, n.name,
                             n.dropdown->caption);
        }
        int v = dropdown->value;
        dropdown->value = -1;  // so the caption is written
        dropdown->setValue(v);
    }
    if (scroll) {
        if (GameObject* c = child(n.scroll->content, "scroll content"))
            scroll->content = c->getComponent<RectTransform>();
    }
    // Done last, when children and references are in place. Only false is applied; otherwise the
    // object stays as it was created.
    if (!n.active) obj->setActive(false);
    return obj;
}

}  // namespace

// Does all checking and logging of values once, so that build() can be repeated without parsing or
// reporting them again. A malformed root gives a document that builds nothing; malformed children
// are merely missing from the tree.
Document Document::read(const nlohmann::json& node, std::string source) {
    Document d;
    Context ctx{std::move(source), {}};
    // Copied from the context because `source` has been moved from on the line above.
    d.source_ = ctx.source;
    // The root's own problem names the parent it is built under: it is logged at each build.
    if (!node.is_object() || !node.contains("name") || !node["name"].is_string() ||
        node["name"].get_ref<const std::string&>().empty() ||
        (node.contains("children") && !node["children"].is_array())) {
        // Only what the message needs: the kind of value, its name, whether its children are
        // a list.
        json shape(node.type());
        // A root that is not an object needs nothing more: `shape` already has its type, which is
        // all the message prints. For an object the name is copied as it is, and a bad "children"
        // becomes null, which nodeProblem refuses just like the original.
        if (node.is_object()) {
            if (auto it = node.find("name"); it != node.end()) shape["name"] = *it;
            if (auto it = node.find("children"); it != node.end())
                shape["children"] = it->is_array() ? json::array() : json(nullptr);
        }
        d.rootProblem_ = std::make_shared<const json>(std::move(shape));
        return d;
    }
    d.root_ = std::make_shared<const Node>(readNode(node, ctx, true));
    return d;
}

// Returns the new root object, or null when the document has no usable root. The parent may be
// null, which makes a top-level object and is the case in which a canvas is kept.
GameObject* Document::build(Transform* parent) const {
    if (rootProblem_) {
        // A fresh context is enough, as nodeProblem only uses it for the source label.
        const Context ctx{source_, {}};
        spdlog::error(
            "{}", nodeProblem(*rootProblem_, ctx, parent ? parent->gameObject()->name : "(root)"));
        return nullptr;
    }
    return root_ ? buildNode(*root_, parent, source_) : nullptr;
}

// Reads the document anew on each call, logging its bad values each time; keep a Document to build
// the same page repeatedly.
GameObject* build(const nlohmann::json& node, Transform* parent, const std::string& source) {
    return Document::read(node, source).build(parent);
}

// A file that cannot be opened and one that does not parse are logged differently, and both give
// null. The path also serves as the source label in later messages.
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

// Gives channels from 0 to 1, with alpha 1 unless the text has it; text in any other form returns
// the fallback without a log line.
Color parseColor(const std::string& text, Color fallback) {
    if (!Reader::isColorText(text)) return fallback;
    auto byte = [&](size_t i) { return (hexDigit(text[i]) * 16 + hexDigit(text[i + 1])) / 255.0f; };
    // Multiplying by 17 repeats the digit, as the short form means: 8 becomes 136, which is hex
    // 88, and f becomes 255. So "#f80" equals "#ff8800", about (1, 0.533, 0).
    auto nibble = [&](size_t i) { return hexDigit(text[i]) * 17 / 255.0f; };
    if (text.size() == 4) return {nibble(1), nibble(2), nibble(3), 1.0f};
    // Each channel takes two characters after the '#', so they start at 1, 3 and 5, with alpha at
    // 7 when the length is 9.
    return {byte(1), byte(3), byte(5), text.size() == 9 ? byte(7) : 1.0f};
}

}  // namespace engine::ui
