// Screen UI as retained scene objects: a canvas, rect transforms laid out against a 1280x720
// reference, images, raw images, texts, buttons, toggles, drop-downs, scroll views and 3D
// texts. The components hold data; ui.cpp lays them out, hit-tests the pointer and sends
// clicks; render/ draws them above the 3D view.
//
// Coordinates. Reference units are pixels of a 1280x720 canvas with y up (0, 0 at the lower
// left). A canvas fills the window: its scale factor is min(width / 1280, height / 720) and
// its size in reference units is the window size divided by that factor, so anchored
// elements follow the window's edges.
//
// Placement of an element. Its parent's rect (the canvas for a top-level element) and the
// element's anchors give an anchor box: anchorMin and anchorMax are fractions of the parent
// rect. The element's own rect is the anchor box grown by sizeDelta, placed so that its pivot
// sits at the anchor box's pivot point plus the anchored position. The anchored position IS
// the transform's local position (x, y): moving the transform moves the element, so local
// move tweens are anchored-position tweens. The transform's local scale scales the element
// (and its children) about its pivot, and the local rotation's z angle turns it.
//
// Draw order is hierarchy order: a parent before its children, siblings in order, so later
// elements are on top. Only active objects are drawn and hit.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.hpp"
#include "engine/object.hpp"
#include "engine/runtime.hpp"

namespace engine {

// The root of a screen UI tree. Canvases with a higher sortingOrder draw above lower ones.
class Canvas : public Component {
  public:
    Vector2 referenceResolution{1280, 720};
    int sortingOrder = 0;
};

class RectTransform : public Component {
  public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 sizeDelta{100, 100};

    Vector2 anchoredPosition() const;  // the transform's local x and y
    void setAnchoredPosition(Vector2 p);
    // Stretches the element over its whole parent (anchors 0..1, sizeDelta 0, position 0).
    void stretch();
};

// A rectangle in window pixels, y down (as the renderer and the pointer use them).
struct ScreenRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(Vector2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
};

// Something drawn: image, raw image, text. Elements with raycastTarget false never take the
// pointer.
class Graphic : public Component {
  public:
    Color color = Color::white();
    bool raycastTarget = true;
};

// A sprite by name (the renderer draws named sprites: panels, buttons, icons). Filled images
// show only fillAmount of themselves, cut horizontally, vertically or radially.
class Image : public Graphic {
  public:
    enum class Type { Simple, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial360 };
    std::string sprite;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;  // horizontal: 0 left, 1 right; vertical: 0 bottom, 1 top; radial: 0 top
    bool fillClockwise = true;
    float fillAmount = 1.0f;
    bool preserveAspect = false;
};

// A texture by name, or a live texture the renderer provides (a video frame, a camera view).
class RawImage : public Graphic {
  public:
    std::string texture;
    Vector2 uvMin{0, 0}, uvMax{1, 1};
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class Text : public Graphic {
  public:
    Text() { raycastTarget = false; }
    std::string text;
    int fontSize = 24;  // reference pixels
    bool bold = false;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    Color outlineColor = Color::clear();  // a dark outline keeps text readable over the 3D view
};

// Text placed in the 3D world at its object's position, facing the camera.
class TextMesh : public Component {
  public:
    std::string text;
    Color color = Color::white();
    float characterSize = 1.0f;  // world units per line
    TextAnchor anchor = TextAnchor::MiddleCenter;
};

// Base of the interactive elements. The target graphic is tinted by state.
class Selectable : public Component {
  public:
    bool interactable = true;
    Graphic* targetGraphic = nullptr;  // defaults to a Graphic on the same object
    Color normalColor = Color::white();
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.6f, 0.6f, 0.6f, 0.5f};
    bool pressed() const { return pressed_; }
    // The colour the renderer multiplies the target graphic by.
    Color tint() const;
    // A press on the element while it is shown but not interactable (it looks disabled):
    // the screens answer it with a message or a shake.
    Event<> onRefused;

  protected:
    friend class UiSystem;
    bool pressed_ = false;
};

class Button : public Selectable {
  public:
    Event<> onClick;
    // Clicks the button as a release over it would: runs onClick when the button is
    // interactable and active in the hierarchy; returns whether it ran.
    bool click();
};

// A switch. Clicking it flips isOn. `graphic` (a check mark or the "on" face) is shown while on.
class Toggle : public Selectable {
  public:
    bool isOn = true;
    GameObject* graphic = nullptr;
    Event<bool> onValueChanged;
    void setIsOn(bool on);  // sends onValueChanged when the value changes
    bool click();
};

// A list of options; clicking opens the list, clicking an option picks it.
class Dropdown : public Selectable {
  public:
    std::vector<std::string> options;
    int value = 0;
    Text* captionText = nullptr;
    Event<int> onValueChanged;
    bool expanded = false;
    void setValue(int v);  // clamps, updates the caption and sends onValueChanged on change
    bool click();          // opens or closes the list
};

// A clipped viewport over a larger content rect, moved by dragging or the wheel.
class ScrollRect : public Component {
  public:
    RectTransform* content = nullptr;
    bool horizontal = false;
    bool vertical = true;
    float scrollSensitivity = 40;  // reference units per wheel step
    // 0..1 along each axis (0 = left / bottom).
    Vector2 normalizedPosition() const;
    void setNormalizedPosition(Vector2 p);
};

// Where an element lands on screen, for the renderer: `rect` is the element's rect in window
// pixels after its and its ancestors' scale, as if unturned; the element is then turned by
// `rotation` degrees (counter-clockwise as seen) about `pivot` (window pixels). Elements inside
// a scroll view are clipped to `clip` when `clipped`.
struct ElementPose {
    ScreenRect rect;
    float rotation = 0;
    Vector2 pivot;
    Vector2 scale{1, 1};  // window pixels per reference unit along the element's own axes
    bool clipped = false;
    ScreenRect clip;
};

// Layout, hit testing and pointer dispatch for every canvas of the loaded scenes.
class UiSystem {
  public:
    // Window size in pixels (1280x720 until set; headless runs keep it).
    static void setScreenSize(int width, int height);
    static Vector2 screenSize();
    // Scale factor from reference units to window pixels.
    static float scaleFactor();

    // The element's rect in window pixels (y down), after its and its ancestors' scale.
    static ScreenRect screenRect(const RectTransform& rt);
    // The top-most active, interactable Selectable (or raycast-target graphic inside one)
    // under the point, or null. A raycast-target graphic without a Selectable still blocks.
    static Component* hit(Vector2 windowPixels);
    // True when a raycast-target element is under the point (the UI takes the pointer).
    static bool blocksPointer(Vector2 windowPixels);

    // Pointer events from the window (or a test). pointerDown returns whether the UI took the
    // press; a press the UI took is not a finger press for the race. A click fires on release
    // over the element that was pressed.
    static bool pointerDown(Vector2 windowPixels);
    static void pointerMove(Vector2 windowPixels);
    static void pointerUp(Vector2 windowPixels);
    static void scroll(Vector2 windowPixels, float steps);
    // Sees every pointer event as it comes in (a replay recorder keeps them); null: none.
    enum class PointerEvent { Down, Move, Up, Scroll };
    using PointerObserver = std::function<void(PointerEvent, Vector2 windowPixels, float steps)>;
    static void setPointerObserver(PointerObserver observer);

    // Walks every active element of every canvas in draw order (canvases by sortingOrder).
    static void forEachElement(const std::function<void(RectTransform&, const ScreenRect&)>& fn);
    // The same walk with the full pose (rotation and clipping). `canvas` is the element's root.
    static void forEachPose(
        const std::function<void(RectTransform&, const ElementPose&, const Canvas&)>& fn);
    static ElementPose pose(const RectTransform& rt);

    // An open drop-down's list: option i sits in a row of the drop-down's size below it.
    static ScreenRect dropdownOptionRect(const Dropdown& dropdown, int index);
    // The drop-down whose list is open, or null (one at a time).
    static Dropdown* openDropdown();
    // Forgets a press, a drag and an open list (a new scene, a test).
    static void resetPointer();
};

}  // namespace engine
