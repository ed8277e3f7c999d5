// Screen UI: layout against the reference canvas, hit testing and pointer dispatch.
//
// Layout works in canvas units (y up). Every element has a 2D affine map from its parent's
// layout space to the canvas: its own rect is laid out in the parent's space, then its local
// scale and z turn act about its pivot. Window pixels are canvas units times the canvas
// factor, with y flipped.
#include "engine/ui.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace engine {

// ---- components ----

Vector2 RectTransform::anchoredPosition() const {
    // The offset lives in the transform's own localPosition, but layout() reads it as the distance
    // of the pivot from the anchor point, not from the parent's origin.
    return {transform().localPosition.x, transform().localPosition.y};
}

// Leaves localPosition.z as it was.
void RectTransform::setAnchoredPosition(Vector2 p) {
    transform().localPosition.x = p.x;
    transform().localPosition.y = p.y;
}

// With anchors on the parent's corners and no extra size, the rect equals the parent's whatever
// the pivot: for a parent 200 wide and pivot.x 0.25, the pivot lands at 50 and the left edge at 50
// - 200 * 0.25 = 0.
void RectTransform::stretch() {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    sizeDelta = {0, 0};
    setAnchoredPosition({0, 0});
}

// Disabled wins over pressed, so an element switched off in mid-press shows the disabled colour at
// once.
Color Selectable::tint() const {
    if (!interactable) return disabledColor;
    if (pressed_) return pressedColor;
    return normalColor;
}

namespace {
bool usable(const Selectable& s) {
    return s.interactable && s.gameObject() && s.gameObject()->activeInHierarchy();
}
// The drop-down whose list is showing. click() collapses the previous one before replacing it
// here, which keeps a single list open; read it through UiSystem::openDropdown(), which drops
// stale entries.
Ref<Dropdown> gOpenDropdown;
}  // namespace

bool Button::click() {
    if (!usable(*this)) return false;
    onClick();
    return true;
}

// The graphic is brought in line even when the value stays the same, while the callback runs only
// on a real change. isOn is stored first, so a handler reads the new value and setting the same
// value again inside it does not recurse.
void Toggle::setIsOn(bool on) {
    bool changed = on != isOn;
    isOn = on;
    if (graphic) graphic->setActive(on);
    if (changed) onValueChanged(on);
}

bool Toggle::click() {
    if (!usable(*this)) return false;
    setIsOn(!isOn);
    return true;
}

// Out-of-range values are clamped: with three options, 7 becomes 2. With no options the value
// becomes 0 and the caption keeps its text. As in Toggle, the new value is stored before the
// callback runs.
void Dropdown::setValue(int v) {
    int last = std::max(0, static_cast<int>(options.size()) - 1);
    v = std::clamp(v, 0, last);
    bool changed = v != value;
    value = v;
    if (captionText && v < static_cast<int>(options.size()))
        captionText->text = options[static_cast<size_t>(v)];
    if (changed) onValueChanged(v);
}

bool Dropdown::click() {
    if (!usable(*this)) return false;
    expanded = !expanded;
    if (expanded) {
        if (Dropdown* other = gOpenDropdown.get(); other && other != this) other->expanded = false;
        gOpenDropdown = this;
    } else if (gOpenDropdown.get() == this) {
        gOpenDropdown = nullptr;
    }
    return true;
}

// ---- layout ----

namespace {

// Window size in pixels. Every layout reads it afresh and nothing is cached, so a resize takes
// effect on the next query.
Vector2 gScreen{1280, 720};

// x' = a x + c y + tx, y' = b x + d y + ty
struct Affine {
    // (a, b) is where the x axis goes and (c, d) where the y axis goes; the defaults are the
    // identity.
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vector2 apply(Vector2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // The right-hand map acts first, so parentMap * own takes a point through the element's own
    // map and then the parent's.
    Affine operator*(const Affine& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    float det() const { return a * d - b * c; }
    // A map squashed to a line or point has no inverse. The all-zero result marks that case, and
    // contains() tests for it.
    Affine inverse() const {
        float k = det();
        if (std::fabs(k) < 1e-12f) return {0, 0, 0, 0, 0, 0};
        float ia = d / k, ib = -b / k, ic = -c / k, id = a / k;
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
};

struct Box {
    Vector2 min, size;
};

constexpr Vector2 kReference{1280, 720};

// Takes the smaller ratio so that the whole reference area fits. A 1600x720 window against
// 1280x720 gives min(1.25, 1) = 1, and canvasBox() then makes the canvas 1600x720 units: the
// longer axis gains room instead of stretching. A reference axis that is not positive falls back
// to the default one.
float canvasFactor(Vector2 reference) {
    float rx = reference.x > 0 ? reference.x : kReference.x;
    float ry = reference.y > 0 ? reference.y : kReference.y;
    return std::min(gScreen.x / rx, gScreen.y / ry);
}
float canvasFactor(const Canvas* c) {
    return canvasFactor(c ? c->referenceResolution : kReference);
}

Box canvasBox(float factor) {
    return {{0, 0}, {gScreen.x / factor, gScreen.y / factor}};
}

// The element's rect in its parent's layout space, and its pivot point there.
Box layout(const RectTransform& rt, const Box& parent, Vector2* pivotOut) {
    // Anchors are fractions of the parent's rect. Example on x: parent from 0 to 1000, both
    // anchors 0.5, sizeDelta 200, pivot 0.5, anchored position 100. Both anchor points are 500,
    // the size is 200, the pivot lands at 600 and the left edge at 500.
    Vector2 amin{parent.min.x + parent.size.x * rt.anchorMin.x,
                 parent.min.y + parent.size.y * rt.anchorMin.y};
    Vector2 amax{parent.min.x + parent.size.x * rt.anchorMax.x,
                 parent.min.y + parent.size.y * rt.anchorMax.y};
    // sizeDelta is added to the span between the anchors: it is the full size when they coincide,
    // and a negative value insets a stretched element.
    Vector2 size{amax.x - amin.x + rt.sizeDelta.x, amax.y - amin.y + rt.sizeDelta.y};
    Vector2 anchorPivot{amin.x + (amax.x - amin.x) * rt.pivot.x,
                        amin.y + (amax.y - amin.y) * rt.pivot.y};
    Vector2 pivot = anchorPivot + rt.anchoredPosition();
    if (pivotOut) *pivotOut = pivot;
    return {{pivot.x - size.x * rt.pivot.x, pivot.y - size.y * rt.pivot.y}, size};
}

// Scale and z turn about the pivot.
Affine localMap(const RectTransform& rt, Vector2 pivot) {
    const Transform& t = rt.transform();
    float angle = 0;
    const Quaternion& q = t.localRotation;
    // A rotation with no x, y or z part is no turn, so the conversion to Euler angles is skipped.
    if (q.x != 0 || q.y != 0 || q.z != 0) angle = t.localEulerAngles().z * kDeg2Rad;
    float cs = std::cos(angle), sn = std::sin(angle);
    float sx = t.localScale.x, sy = t.localScale.y;
    // Scale is applied first, then the turn.
    Affine m{cs * sx, sn * sx, -sn * sy, cs * sy, 0, 0};
    // The translation is whatever brings the pivot back to its place. With scale 2 and pivot (100,
    // 50), the bare map sends it to (200, 100), so tx is -100 and ty is -50.
    Vector2 moved = m.apply(pivot);
    m.tx = pivot.x - moved.x;
    m.ty = pivot.y - moved.y;
    return m;
}

// Rects that do not meet give a zero size, never a negative one: spans 0 to 10 and 20 to 30 give
// x0 = 20, x1 = 10 and width 0.
ScreenRect intersect(const ScreenRect& a, const ScreenRect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// One laid-out element, in draw order.
struct Placed {
    RectTransform* rt;
    // Null when placeOne() climbs to the top without meeting a canvas; entries from placeAll()
    // always have one.
    const Canvas* canvas;
    float factor;
    Affine toCanvas;  // from the element's own layout space (its rect's frame) to the canvas
    Box box;          // its rect in its parent's layout space
    ElementPose pose;
};

// Splits the combined map into an unturned window rect, a pivot and an angle, so the rect is the
// true outline only once it is turned about that pivot. Hit testing uses the full map in Placed
// instead.
ElementPose makePose(const Affine& parentMap, const Affine& own, const Box& box, Vector2 pivot,
                     float factor) {
    Affine m = parentMap * own;
    Vector2 p = m.apply(pivot);
    // The length of each mapped axis is the total scale along it, with all parents included.
    float sx = std::sqrt(m.a * m.a + m.b * m.b);
    float sy = std::sqrt(m.c * m.c + m.d * m.d);
    if (m.det() < 0) sy = -sy;  // a mirrored element keeps a positive width
    float x0 = p.x - (pivot.x - box.min.x) * sx;
    float y0 = p.y - (pivot.y - box.min.y) * sy;
    float w = box.size.x * sx, h = box.size.y * sy;
    // sx is never negative, so a negative width can only come from the box itself, when sizeDelta
    // takes away more than the anchor span. Height can also turn negative through mirroring.
    if (w < 0) {
        x0 += w;
        w = -w;
    }
    if (h < 0) {
        y0 += h;
        h = -h;
    }
    ElementPose pose;
    // Window y runs down, so the rect's top edge y0 + h becomes its window y. At factor 1 in a 720
    // high window, y0 = 100 and h = 50 give 570.
    pose.rect = {x0 * factor, gScreen.y - (y0 + h) * factor, w * factor, h * factor};
    pose.pivot = {p.x * factor, gScreen.y - p.y * factor};
    pose.rotation = std::atan2(m.b, m.a) * kRad2Deg;
    pose.scale = {std::fabs(sx) * factor, std::fabs(sy) * factor};
    return pose;
}

// All four corners are mapped because a turn can make any of them the extreme one. The clip is an
// upright window rect, so a turned scroll view clips to its bounding box.
ScreenRect aabb(const Affine& m, const Box& box, float factor) {
    Vector2 corners[4] = {box.min,
                          {box.min.x + box.size.x, box.min.y},
                          {box.min.x, box.min.y + box.size.y},
                          box.min + box.size};
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (Vector2 c : corners) {
        Vector2 p = m.apply(c);
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0 * factor, gScreen.y - y1 * factor, (x1 - x0) * factor, (y1 - y0) * factor};
}

// Adds the parent before its children and siblings in child order, which makes the list the draw
// order that topAt() reads backwards. An inactive object, or one without a RectTransform, cuts off
// its whole subtree. clip and clipped are passed by value, so narrowing them for one subtree
// leaves siblings alone.
void walk(GameObject* obj, const Box& parentBox, const Affine& parentMap, bool clipped,
          ScreenRect clip, const Canvas* canvas, float factor, bool isRoot,
          std::vector<Placed>& out) {
    if (!obj->activeSelf()) return;
    auto* rt = obj->getComponent<RectTransform>();
    if (!rt) return;  // not a UI element: nothing of it is laid out
    Box box;
    Affine own;
    Vector2 pivot;
    if (isRoot) {
        box = parentBox;  // the canvas fills the window whatever its own rect says
        pivot = box.min + Vector2{box.size.x * rt->pivot.x, box.size.y * rt->pivot.y};
    } else {
        box = layout(*rt, parentBox, &pivot);
        own = localMap(*rt, pivot);
    }
    Placed p{
        rt, canvas, factor, parentMap * own, box, makePose(parentMap, own, box, pivot, factor)};
    p.pose.clipped = clipped;
    p.pose.clip = clip;
    out.push_back(p);
    // Done after the element is stored: a scroll view clips its descendants but not itself. Nested
    // views clip to the overlap of both.
    if (obj->getComponent<ScrollRect>()) {
        ScreenRect view = aabb(p.toCanvas, box, factor);
        clip = clipped ? intersect(clip, view) : view;
        clipped = true;
    }
    const Transform& t = obj->transform();
    for (int i = 0; i < t.childCount(); ++i)
        walk(t.getChild(i)->gameObject(), box, p.toCanvas, clipped, clip, canvas, factor, false,
             out);
}

// Every active canvas root of the loaded scenes, by sortingOrder then creation order.
std::vector<Canvas*> canvases() {
    std::vector<Canvas*> out;
    Runtime* rt = Runtime::currentOrNull();
    if (!rt) return out;
    rt->forEachObject([&](GameObject& o) {
        if (o.residence() == Residence::Template || o.isDestroying()) return;
        auto* c = o.getComponent<Canvas>();
        if (!c || !o.activeInHierarchy()) return;
        for (Transform* up = o.transform().parent(); up; up = up->parent())
            if (up->gameObject()->getComponent<Canvas>()) return;  // nested: part of the outer
        out.push_back(c);
    });
    // The sort has to be stable, since equal sortingOrder values rely on the order in which the
    // objects were visited.
    std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
        return a->sortingOrder < b->sortingOrder;
    });
    return out;
}

std::vector<Placed> placeAll() {
    std::vector<Placed> out;
    for (Canvas* c : canvases()) {
        float f = canvasFactor(c);
        walk(c->gameObject(), canvasBox(f), Affine{}, false, {}, c, f, true, out);
    }
    return out;
}

// The chain from the element up to its canvas (or the top), laid out on its own.
bool placeOne(const RectTransform& target, Placed& result) {
    // Repeats the steps of walk() for a single branch, so changes to layout or clipping must be
    // made in both. Unlike walk() it does not look at the active state, so an inactive element
    // still gets a pose.
    std::vector<GameObject*> chain;
    const Canvas* canvas = nullptr;
    for (const Transform* t = &target.transform(); t; t = t->parent()) {
        chain.push_back(t->gameObject());
        if ((canvas = t->gameObject()->getComponent<Canvas>())) break;
    }
    std::reverse(chain.begin(), chain.end());
    float factor = canvasFactor(canvas);
    Box box = canvasBox(factor);
    Affine map;
    bool clipped = false;
    ScreenRect clip;
    for (size_t i = 0; i < chain.size(); ++i) {
        auto* rt = chain[i]->getComponent<RectTransform>();
        // One ancestor without a RectTransform makes the element unplaceable, matching walk(),
        // which lays out nothing below such an object.
        if (!rt) return false;
        Affine own;
        Vector2 pivot;
        Box b;
        if (i == 0 && canvas) {
            b = box;
            pivot = b.min + Vector2{b.size.x * rt->pivot.x, b.size.y * rt->pivot.y};
        } else {
            b = layout(*rt, box, &pivot);
            own = localMap(*rt, pivot);
        }
        // The target is finished before its own ScrollRect could add to the clip, so only views
        // above it count.
        if (i + 1 == chain.size()) {
            result = {rt, canvas, factor, map * own, b, makePose(map, own, b, pivot, factor)};
            result.pose.clipped = clipped;
            result.pose.clip = clip;
            return true;
        }
        // From here on, map and box describe this element as the parent of the next one in the
        // chain.
        map = map * own;
        if (chain[i]->getComponent<ScrollRect>()) {
            ScreenRect view = aabb(map, b, factor);
            clip = clipped ? intersect(clip, view) : view;
            clipped = true;
        }
        box = b;
    }
    return false;
}

// Layout-only rect in canvas units (scale and turns left out): scroll views compare their
// content with their own rect in this space.
Box flatBox(const RectTransform& rt) {
    // Climbs to the canvas and lays out each level on the way back. With no scale or turn
    // involved, every level shares one space, so boxes from different branches can be compared
    // directly.
    const Transform* parent = rt.transform().parent();
    if (rt.getComponent<Canvas>() || !parent)
        return canvasBox(canvasFactor(rt.getComponent<Canvas>()));
    auto* prt = parent->gameObject()->getComponent<RectTransform>();
    Box pb = prt ? flatBox(*prt) : canvasBox(canvasFactor(kReference));
    return layout(rt, pb, nullptr);
}

// ---- hit testing ----

struct PointerState {
    Ref<Selectable> pressed;
    // Set together with pressed when a button sits in a scroll view; pointerMove() decides which
    // of the two gets the gesture.
    Ref<ScrollRect> dragScroll;
    Vector2 downAt, last;
    bool dragging = false;
    int pressedOption = -1;  // a row of the open drop-down list
    // Remembers that the press began on an open list, so the release goes to the list and not to
    // the element below, even if the list has closed since.
    bool pressConsumedList = false;
};
PointerState gPointer;

constexpr float kDragThreshold = 10;  // window pixels before a press becomes a drag

// A Selectable blocks even when it is not interactable, so a disabled button still shields what
// lies behind it.
bool isBlocker(GameObject* o) {
    if (o->getComponent<Selectable>()) return true;
    for (Graphic* g : o->getComponents<Graphic>())
        if (g->raycastTarget) return true;
    return false;
}

// The clip is tested in window pixels. The point is then carried back through the inverse map, so
// turned and scaled elements are compared in their own upright frame.
bool contains(const Placed& p, Vector2 window) {
    if (p.pose.clipped && !p.pose.clip.contains(window)) return false;
    Affine inv = p.toCanvas.inverse();
    if (inv.a == 0 && inv.b == 0 && inv.c == 0 && inv.d == 0) return false;  // scaled to nothing
    Vector2 canvasPt{window.x / p.factor, (gScreen.y - window.y) / p.factor};
    Vector2 local = inv.apply(canvasPt);
    // The upper edges are left out: of two boxes spanning 0 to 100 and 100 to 200, a point at 100
    // hits only the second.
    return local.x >= p.box.min.x && local.y >= p.box.min.y &&
           local.x < p.box.min.x + p.box.size.x && local.y < p.box.min.y + p.box.size.y;
}

// The top-most blocking element under the point.
const Placed* topAt(const std::vector<Placed>& placed, Vector2 window) {
    // Walks the draw order backwards, so the last drawn match wins. The result points into the
    // given list and must not outlive it.
    for (auto it = placed.rbegin(); it != placed.rend(); ++it)
        if (isBlocker(it->rt->gameObject()) && contains(*it, window)) return &*it;
    return nullptr;
}

template <class T>
T* inSelfOrParents(GameObject* o) {
    for (Transform* t = &o->transform(); t; t = t->parent())
        if (T* c = t->gameObject()->getComponent<T>()) return c;
    return nullptr;
}

// Climbs from the element that was hit, so a press on a button's label reaches the button. The
// nearest Selectable is returned whether or not it is usable; callers check that.
Selectable* handlerOf(const Placed* p) {
    if (!p) return nullptr;
    return inSelfOrParents<Selectable>(p->rt->gameObject());
}

int optionAt(Dropdown* dd, Vector2 window) {
    if (!dd) return -1;
    for (int i = 0; i < static_cast<int>(dd->options.size()); ++i)
        if (UiSystem::dropdownOptionRect(*dd, i).contains(window)) return i;
    return -1;
}

// ---- scrolling ----

struct ScrollRange {
    Box view, content;
    Vector2 range;  // how far the content can travel on each axis
};

// False when the view has no RectTransform or the content is missing or destroyed; callers then
// leave everything as it is.
bool scrollRange(const ScrollRect& s, ScrollRange& out) {
    auto* viewRt = s.getComponent<RectTransform>();
    if (!viewRt || !s.content || !isAlive(s.content)) return false;
    out.view = flatBox(*viewRt);
    out.content = flatBox(*s.content);
    out.range = {std::max(0.0f, out.content.size.x - out.view.size.x),
                 std::max(0.0f, out.content.size.y - out.view.size.y)};
    return true;
}

// Keeps the content inside the travel range; content smaller than the view sits at the top
// left.
void clampScroll(ScrollRect& s) {
    // Example on y: a view from 0 to 300 with content 1000 high has range 700, so the content's
    // lower edge may lie between -700 (top showing) and 0 (bottom showing). An edge at 50 is
    // shifted by -50.
    ScrollRange r;
    if (!scrollRange(s, r)) return;
    Vector2 shift{0, 0};
    // x: content min between view.min - range and view.min
    float xLo = r.view.min.x - r.range.x, xHi = r.view.min.x;
    float cx = r.content.min.x;
    if (r.range.x <= 0) cx = xHi;
    shift.x = std::clamp(cx, xLo, xHi) - r.content.min.x;
    // y: content min between view.min - range and view.min; short content hugs the top
    float yLo = r.view.min.y - r.range.y, yHi = r.view.min.y;
    float cy = r.content.min.y;
    if (r.range.y <= 0)
        cy = r.view.min.y + r.view.size.y - r.content.size.y;
    else
        cy = std::clamp(cy, yLo, yHi);
    shift.y = cy - r.content.min.y;
    // A locked axis is never corrected, so content placed by hand on it stays put.
    if (!s.horizontal) shift.x = 0;
    if (!s.vertical) shift.y = 0;
    if (shift.x != 0 || shift.y != 0)
        s.content->setAnchoredPosition(s.content->anchoredPosition() + shift);
}

// The delta is in canvas units with y up, and is dropped on an axis the view does not scroll.
void scrollBy(ScrollRect& s, Vector2 canvasDelta) {
    if (!s.content || !isAlive(s.content)) return;
    Vector2 d{s.horizontal ? canvasDelta.x : 0, s.vertical ? canvasDelta.y : 0};
    s.content->setAnchoredPosition(s.content->anchoredPosition() + d);
    clampScroll(s);
}

// Window pixels to canvas units at the scroll view's scale.
float pixelsPerUnit(const ScrollRect& s) {
    auto* rt = s.getComponent<RectTransform>();
    Placed p;
    if (!rt || !placeOne(*rt, p)) return 1;
    float sx = std::sqrt(p.toCanvas.a * p.toCanvas.a + p.toCanvas.b * p.toCanvas.b);
    float k = p.factor * sx;
    // Callers divide by this, so a view scaled to almost nothing reports 1.
    return k > 1e-6f ? k : 1;
}

}  // namespace

Vector2 ScrollRect::normalizedPosition() const {
    ScrollRange r;
    if (!scrollRange(*this, r)) return {0, 0};
    // x runs from 0 at the left to 1 at the right, y from 0 at the bottom to 1 at the top. Content
    // 1000 high in a 300 high view with its lower edge at -700 gives y = 700 / 700 = 1. An axis
    // without travel reports left or top, where clampScroll() puts short content.
    float nx = r.range.x > 0 ? (r.view.min.x - r.content.min.x) / r.range.x : 0.0f;
    float ny = r.range.y > 0 ? (r.view.min.y - r.content.min.y) / r.range.y : 1.0f;
    return {std::clamp(nx, 0.0f, 1.0f), std::clamp(ny, 0.0f, 1.0f)};
}

void ScrollRect::setNormalizedPosition(Vector2 p) {
    ScrollRange r;
    if (!scrollRange(*this, r)) return;
    p = {std::clamp(p.x, 0.0f, 1.0f), std::clamp(p.y, 0.0f, 1.0f)};
    Vector2 want{r.view.min.x - p.x * r.range.x, r.view.min.y - p.y * r.range.y};
    Vector2 shift{horizontal ? want.x - r.content.min.x : 0,
                  vertical ? want.y - r.content.min.y : 0};
    content->setAnchoredPosition(content->anchoredPosition() + shift);
    // Needed for short content: with no range the target is the view's lower edge, and this moves
    // it back to the top. Content 100 high in a 300 high view goes from 0 to 200.
    clampScroll(*this);
}

// ---- the system ----

void UiSystem::setScreenSize(int width, int height) {
    // Zero or negative sizes would make the canvas factor useless as a divisor, so the last good
    // size is kept.
    if (width <= 0 || height <= 0) {
        spdlog::warn("ui: screen size {}x{} ignored; sizes must be positive", width, height);
        return;
    }
    gScreen = {static_cast<float>(width), static_cast<float>(height)};
}

Vector2 UiSystem::screenSize() {
    return gScreen;
}

// Measured against the default reference; a canvas with its own referenceResolution can have a
// different factor.
float UiSystem::scaleFactor() {
    return canvasFactor(kReference);
}

ScreenRect UiSystem::screenRect(const RectTransform& rt) {
    return pose(rt).rect;
}

ElementPose UiSystem::pose(const RectTransform& rt) {
    Placed p;
    if (!placeOne(rt, p)) return {};
    return p.pose;
}

Component* UiSystem::hit(Vector2 windowPixels) {
    // The rows hang outside the drop-down's own rect, so normal hit testing would not find them;
    // they are checked first.
    if (Dropdown* dd = openDropdown(); dd && optionAt(dd, windowPixels) >= 0) return dd;
    std::vector<Placed> placed = placeAll();
    Selectable* s = handlerOf(topAt(placed, windowPixels));
    return s && usable(*s) ? s : nullptr;
}

bool UiSystem::blocksPointer(Vector2 windowPixels) {
    if (openDropdown()) return true;  // an open list catches every press
    std::vector<Placed> placed = placeAll();
    return topAt(placed, windowPixels) != nullptr;
}

namespace {
UiSystem::PointerObserver gPointerObserver;
void observe(UiSystem::PointerEvent e, Vector2 p, float steps = 0) {
    if (gPointerObserver) gPointerObserver(e, p, steps);
}
}  // namespace

void UiSystem::setPointerObserver(PointerObserver observer) {
    gPointerObserver = std::move(observer);
}

bool UiSystem::pointerDown(Vector2 windowPixels) {
    observe(PointerEvent::Down, windowPixels);
    // Clears what is left of an earlier press that never got its release, so no element stays
    // tinted as pressed.
    resetPointer();
    gPointer.downAt = gPointer.last = windowPixels;
    if (Dropdown* dd = openDropdown()) {
        // Only the row is noted here; the choice is made in pointerUp(), when the release lands on
        // the same row.
        gPointer.pressedOption = optionAt(dd, windowPixels);
        gPointer.pressConsumedList = true;
        return true;
    }
    std::vector<Placed> placed = placeAll();
    const Placed* top = topAt(placed, windowPixels);
    if (!top) return false;
    if (Selectable* s = handlerOf(top); s && usable(*s)) {
        s->pressed_ = true;
        gPointer.pressed = s;
    } else if (s && !s->interactable && s->gameObject() && s->gameObject()->activeInHierarchy()) {
        // Reached only for an element that is visible but not interactable; it never becomes the
        // pressed one.
        s->onRefused();
    }
    gPointer.dragScroll = inSelfOrParents<ScrollRect>(top->rt->gameObject());
    return true;
}

void UiSystem::pointerMove(Vector2 windowPixels) {
    observe(PointerEvent::Move, windowPixels);
    Vector2 delta = windowPixels - gPointer.last;
    gPointer.last = windowPixels;
    ScrollRect* s = gPointer.dragScroll.get();
    // Without a scroll view under the press, movement changes nothing, and pointerUp() judges the
    // click by where the release lands.
    if (!s) return;
    if (!gPointer.dragging) {
        Vector2 moved = windowPixels - gPointer.downAt;
        if (std::hypot(moved.x, moved.y) < kDragThreshold) return;
        // The press turns into a drag: whatever was pressed will not click.
        gPointer.dragging = true;
        if (Selectable* p = gPointer.pressed.get()) p->pressed_ = false;
        gPointer.pressed = nullptr;
        // The first step covers the whole way since the press, so the content does not lag behind
        // the pointer. Pressed at x = 100, a move to 106 is below the threshold; a move to 112
        // then scrolls by 12, not 6.
        delta = moved;
    }
    float k = pixelsPerUnit(*s);
    // Window y runs down and canvas y up, hence the sign. At 2 pixels per unit, a drag of 10
    // pixels down moves the content by -5 units.
    scrollBy(*s, {delta.x / k, -delta.y / k});
}

void UiSystem::pointerUp(Vector2 windowPixels) {
    observe(PointerEvent::Up, windowPixels);
    if (gPointer.pressConsumedList) {
        Dropdown* dd = openDropdown();
        int option = optionAt(dd, windowPixels);
        if (dd && option >= 0 && option == gPointer.pressedOption) dd->setValue(option);
        // The list closes on a choice or on a release off the rows, and stays open when the
        // release lands on another row. A press on the open drop-down's own header counts as off
        // the rows, so it closes the list without a click that would open it again.
        if (dd && (option < 0 || option == gPointer.pressedOption)) {
            dd->expanded = false;
            gOpenDropdown = nullptr;
        }
        resetPointer();
        return;
    }
    Selectable* pressed = gPointer.pressed.get();
    if (pressed) pressed->pressed_ = false;
    bool dragged = gPointer.dragging;
    // The pointer state is cleared before any click handler runs, so the values needed below are
    // copied out first.
    resetPointer();
    if (!pressed || dragged) return;
    std::vector<Placed> placed = placeAll();
    // The layout is built anew because elements may have moved since the press; a click needs the
    // same handler under both press and release.
    if (handlerOf(topAt(placed, windowPixels)) != pressed) return;  // released elsewhere
    if (auto* b = dynamic_cast<Button*>(pressed))
        b->click();
    else if (auto* t = dynamic_cast<Toggle*>(pressed))
        t->click();
    else if (auto* d = dynamic_cast<Dropdown*>(pressed))
        d->click();
}

void UiSystem::scroll(Vector2 windowPixels, float steps) {
    observe(PointerEvent::Scroll, windowPixels, steps);
    std::vector<Placed> placed = placeAll();
    const Placed* top = topAt(placed, windowPixels);
    ScrollRect* s = nullptr;
    if (top) s = inSelfOrParents<ScrollRect>(top->rt->gameObject());
    if (!s) {
        // Over the scroll view's empty space: the top-most view under the point.
        for (auto it = placed.rbegin(); it != placed.rend() && !s; ++it)
            if (auto* sr = it->rt->getComponent<ScrollRect>(); sr && contains(*it, windowPixels))
                s = sr;
    }
    if (!s) return;
    // Wheel up shows what lies above (content moves down); a sideways-only view takes the
    // wheel on x.
    float d = steps * s->scrollSensitivity;
    // Vertical wins when both axes are enabled. d is in canvas units, not pixels: one step at
    // sensitivity 20 moves the content 20 units, then clampScroll() limits it.
    if (s->vertical)
        scrollBy(*s, {0, -d});
    else if (s->horizontal)
        scrollBy(*s, {-d, 0});
}

void UiSystem::forEachElement(const std::function<void(RectTransform&, const ScreenRect&)>& fn) {
    // Goes in draw order and includes elements that lie wholly outside their clip.
    for (const Placed& p : placeAll()) fn(*p.rt, p.pose.rect);
}

void UiSystem::forEachPose(
    const std::function<void(RectTransform&, const ElementPose&, const Canvas&)>& fn) {
    for (const Placed& p : placeAll()) fn(*p.rt, p.pose, *p.canvas);
}

ScreenRect UiSystem::dropdownOptionRect(const Dropdown& dropdown, int index) {
    auto* rt = dropdown.getComponent<RectTransform>();
    if (!rt) return {};
    ScreenRect r = screenRect(*rt);
    // Rows have the drop-down's own size and stack below it. For a rect at y = 100 with height 30,
    // row 0 starts at 130 and row 2 at 190.
    return {r.x, r.y + r.h * static_cast<float>(index + 1), r.w, r.h};
}

// Not a plain getter: a list that was collapsed from outside or whose object became inactive is
// closed and forgotten here, so it does not reappear when the object is activated again.
Dropdown* UiSystem::openDropdown() {
    Dropdown* d = gOpenDropdown.get();
    if (d && (!d->expanded || !d->gameObject()->activeInHierarchy())) {
        d->expanded = false;
        gOpenDropdown = nullptr;
        return nullptr;
    }
    return d;
}

void UiSystem::resetPointer() {
    // The flag sits on the element, so it must be lowered before the reference to it is dropped.
    if (Selectable* p = gPointer.pressed.get()) p->pressed_ = false;
    gPointer = PointerState{};
}

}  // namespace engine
