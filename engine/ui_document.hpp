// UI trees as data. A page, a panel or a whole canvas is a JSON document under assets/ui/;
// build() turns it into scene objects with their UI components, and the game code finds the
// parts it drives by name (Transform::find with "a/b" paths).
//
// One node:
//   {
//     "name": "Play",                       // object name (required)
//     "active": true,                       // default true
//     "rect": "stretch"                     // or an object:
//     "rect": {"anchorMin": [x, y], "anchorMax": [x, y], "pivot": [x, y],
//              "size": [w, h], "pos": [x, y]},   // anchors/pivot default 0.5, size 100x100
//     "anchor": "top-left" | "top" | "top-right" | "left" | "center" | "right" |
//               "bottom-left" | "bottom" | "bottom-right",
//                                            // shorthand: sets anchorMin = anchorMax = pivot
//     "scale": [x, y, z], "rotation": degrees about z,
//     "image": {"sprite": "button_green", "color": "#rrggbb[aa]", "raycast": true,
//               "fill": "horizontal" | "vertical" | "radial", "origin": 0,
//               "clockwise": true, "amount": 1.0, "preserveAspect": false},
//                                            // "fill" makes the image a filled one
//     "rawimage": {"texture": "name", "color": "#..."},
//     "text": {"text": "PLAY", "size": 36, "color": "#fff", "bold": true,
//              "align": "MiddleCenter", "outline": "#000000aa", "raycast": false},
//     "button": {"interactable": true},      // a Button on this object
//     "toggle": {"isOn": true, "graphic": "child/path"},
//     "dropdown": {"options": ["a", "b"], "value": 0, "caption": "child/path"},
//     "scroll": {"content": "child/path", "horizontal": false, "vertical": true},
//     "canvas": {"sortingOrder": 0},         // only on a root
//     "children": [ ...nodes... ]
//   }
// Unknown keys are logged once per document and ignored; a malformed node is logged and
// skipped with its children, so a broken page never stops the game.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/object.hpp"
#include "engine/ui.hpp"

namespace engine::ui {

// Builds one node (and its children) under `parent` (null: a root object). Returns the new
// object, or null when the node is malformed.
GameObject* build(const nlohmann::json& node, Transform* parent, const std::string& source = "");

// A UI tree read once, for a page built at every scene load: its values are checked and its
// problems logged when it is read, and each build() only makes the objects, the same ones in
// the same order as build(json) makes them. Copies share the tree. A default document builds
// nothing.
class Document {
  public:
    static Document read(const nlohmann::json& node, std::string source = "");
    // The new root object under `parent` (null: a root object), or null (logged at each build)
    // when the document's root is not a node.
    GameObject* build(Transform* parent) const;
    bool empty() const { return !root_ && !rootProblem_; }

    struct Node;

  private:
    std::shared_ptr<const Node> root_;
    std::shared_ptr<const nlohmann::json> rootProblem_;  // what the root's log line needs
    std::string source_;
};
// Reads a document from a file and builds it; null (with a log line) when the file is missing
// or not JSON.
GameObject* buildFile(const std::string& path, Transform* parent);

// Parses "#rgb", "#rrggbb" or "#rrggbbaa"; `fallback` on anything else.
Color parseColor(const std::string& text, Color fallback = Color::white());

// Finds a descendant by path and returns its component, or null (logged, naming the path).
template <class T>
T* find(GameObject* root, std::string_view path);

}  // namespace engine::ui

template <class T>
T* engine::ui::find(GameObject* root, std::string_view path) {
    void logMissing(GameObject*, std::string_view, const char*);
    if (!root) return nullptr;
    Transform* t = path.empty() ? &root->transform() : root->transform().find(path);
    T* c = t ? t->gameObject()->template getComponent<T>() : nullptr;
    if (!c) logMissing(root, path, typeid(T).name());
    return c;
}
