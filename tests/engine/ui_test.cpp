// Screen UI: layout against the reference canvas, hit order, pointer dispatch, toggles,
// drop-downs and scroll views.
#include "engine/ui.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runtime.hpp"

namespace {

using engine::Button;
using engine::GameObject;
using engine::RectTransform;
using engine::ScreenRect;
using engine::UiSystem;
using engine::Vector2;

// Compares in window pixels. The default tolerance of a hundredth of a pixel absorbs float
// rounding from scaling and turning, but no visible shift.
void expectRect(const ScreenRect& r, const ScreenRect& want, float tol = 0.01f) {
    EXPECT_NEAR(r.x, want.x, tol);
    EXPECT_NEAR(r.y, want.y, tol);
    EXPECT_NEAR(r.w, want.w, tol);
    EXPECT_NEAR(r.h, want.h, tol);
}

// The point the tests press when they mean an element as a whole; the middle stays clear of
// questions about the edges.
Vector2 centre(const ScreenRect& r) {
    return {r.x + r.w / 2, r.y + r.h / 2};
}

// UiSystem is used through static calls, so its screen size and pointer state outlive a single
// test; the fixture sets both before and after. At 1280 by 720 the scale factor is 1, so one
// canvas unit is one window pixel and expected positions can be worked out by hand.
class UiTest : public ::testing::Test {
  protected:
    // The members are initialised before this body runs, so the Runtime exists by the time
    // makeCanvas creates objects.
    UiTest() {
        UiSystem::setScreenSize(1280, 720);
        UiSystem::resetPointer();
        canvas = makeCanvas("Canvas", 0);
    }
    // Runs before the members are destroyed, so the pointer lets go of any pressed element while
    // the Runtime still exists.
    ~UiTest() override {
        UiSystem::resetPointer();
        UiSystem::setScreenSize(1280, 720);
    }

    // Canvases with a higher order are drawn later and are hit first. The RectTransform is what
    // the tests measure and what children are laid out against.
    GameObject* makeCanvas(const char* name, int order) {
        GameObject* c = GameObject::create(name);
        c->addComponent<engine::Canvas>()->sortingOrder = order;
        c->addComponent<RectTransform>();
        return c;
    }
    // A centred element of the given size at an anchored position.
    RectTransform* element(const char* name, GameObject* parent, Vector2 size,
                           Vector2 pos = {0, 0}) {
        // Created directly under the parent, so it becomes the last sibling and lies on top of
        // those made earlier.
        GameObject* o = GameObject::create(name, &parent->transform());
        auto* rt = o->addComponent<RectTransform>();
        // With the default anchors both in the centre, sizeDelta is simply the size. On stretched
        // anchors it would be the difference from the parent's size.
        rt->sizeDelta = size;
        rt->setAnchoredPosition(pos);
        return rt;
    }
    // The counter is kept by address, so it has to outlive the button. The image gives the button
    // an area that the pointer can hit.
    Button* button(const char* name, GameObject* parent, Vector2 size, Vector2 pos, int* clicks) {
        RectTransform* rt = element(name, parent, size, pos);
        rt->gameObject()->addComponent<engine::Image>()->sprite = "button_green";
        auto* b = rt->gameObject()->addComponent<Button>();
        b->onClick.subscribe([clicks] { ++*clicks; });
        return b;
    }
    // A full press and release at one point; returns whether the UI took the press.
    bool tap(Vector2 p) {
        bool taken = UiSystem::pointerDown(p);
        UiSystem::pointerUp(p);
        return taken;
    }

    engine::Runtime rt;
    GameObject* canvas = nullptr;
};

// ---- layout ----

TEST_F(UiTest, CanvasScalesToTheWindow) {
    struct Case {
        int w, h;
        float factor;
    };
    // The factor is the smaller of w/1280 and h/720. 1280 by 1024 gives min(1, 1.42) = 1 and 640
    // by 720 gives min(0.5, 1) = 0.5, so the reference layout fits in both directions.
    const Case cases[] = {{1280, 720, 1}, {1920, 1080, 1.5f}, {1280, 1024, 1}, {640, 720, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        UiSystem::setScreenSize(c.w, c.h);
        EXPECT_FLOAT_EQ(UiSystem::scaleFactor(), c.factor);
        // Whatever the factor, the canvas fills the window: the spare room of an odd aspect ratio
        // goes to the canvas and leaves no bars.
        expectRect(UiSystem::screenRect(*canvas->getComponent<RectTransform>()),
                   {0, 0, float(c.w), float(c.h)});
    }
}

TEST_F(UiTest, AnchorsPivotSizeAndScalePlaceElements) {
    struct Element {
        const char* name;
        Vector2 anchorMin, anchorMax, pivot, size, pos;
        float scale;
    };
    // Given in canvas units with y up, while the expected rects are window pixels with y down from
    // the top left. So an offset of (10, -20) from the top left corner lands at x 10, y 20.
    const Element elements[] = {
        {"centre", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {0, 0}, 1},
        {"topLeft", {0, 1}, {0, 1}, {0, 1}, {200, 50}, {10, -20}, 1},
        {"inset", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -40}, {0, 0}, 1},
        {"bottomRight", {1, 0}, {1, 0}, {1, 0}, {100, 60}, {-10, 10}, 1},
        {"doubled", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {0, 0}, 2},
        {"growsFromCorner", {0, 0}, {0, 0}, {0, 0}, {50, 50}, {0, 0}, 2},
        {"topBand", {0, 1}, {1, 1}, {0.5f, 1}, {0, 80}, {0, 0}, 1},
    };
    struct Screen {
        int w, h;
        std::vector<ScreenRect> expected;  // one per element, in order
    };
    // At 1920 by 1080 the numbers grow by 1.5: "topLeft" goes from 200 by 50 to 300 by 75. At 1280
    // by 1024 the factor stays 1 but the canvas is taller, so "centre" moves to 512 - 50 = 462.
    // "inset" is the canvas minus 40, which leaves 20 on each side.
    const Screen screens[] = {
        {1280,
         720,
         {{590, 310, 100, 100},
          {10, 20, 200, 50},
          {20, 20, 1240, 680},
          {1170, 650, 100, 60},
          {540, 260, 200, 200},
          {0, 620, 100, 100},
          {0, 0, 1280, 80}}},
        {1920,
         1080,
         {{885, 465, 150, 150},
          {15, 30, 300, 75},
          {30, 30, 1860, 1020},
          {1755, 975, 150, 90},
          {810, 390, 300, 300},
          {0, 930, 150, 150},
          {0, 0, 1920, 120}}},
        {1280,
         1024,
         {{590, 462, 100, 100},
          {10, 20, 200, 50},
          {20, 20, 1240, 984},
          {1170, 954, 100, 60},
          {540, 412, 200, 200},
          {0, 924, 100, 100},
          {0, 0, 1280, 80}}},
    };
    std::vector<RectTransform*> rts;
    for (const Element& e : elements) {
        // The position is set while the anchors are still centred, and the anchors move
        // afterwards. The expected rects hold only if the anchored offset is kept through that
        // change.
        RectTransform* r = element(e.name, canvas, e.size, e.pos);
        r->anchorMin = e.anchorMin;
        r->anchorMax = e.anchorMax;
        r->pivot = e.pivot;
        r->transform().localScale = {e.scale, e.scale, 1};
        rts.push_back(r);
    }
    for (const Screen& s : screens) {
        // The elements are made once and measured on every screen, so a resize has to show up
        // without building them again.
        UiSystem::setScreenSize(s.w, s.h);
        for (size_t i = 0; i < rts.size(); ++i) {
            SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " " << elements[i].name);
            expectRect(UiSystem::screenRect(*rts[i]), s.expected[i]);
        }
    }
}

TEST_F(UiTest, ParentScaleCarriesChildrenAboutTheParentPivot) {
    RectTransform* parent = element("parent", canvas, {200, 200});
    RectTransform* child = element("child", parent->gameObject(), {20, 20}, {50, 0});
    parent->transform().localScale = {2, 2, 1};
    // The child sits 50 right of the parent's centre; doubled, that is 100, so its centre is at
    // 740. Its 20 units become 40 pixels, which gives a left edge of 720 and a top of 340.
    expectRect(UiSystem::screenRect(*child), {720, 340, 40, 40});
    // Moving the parent's transform moves the anchored position.
    parent->transform().localPosition.y = 100;
    // Up is positive for the transform and negative in the window: 100 units up take the top edge
    // from 340 to 240.
    expectRect(UiSystem::screenRect(*child), {720, 240, 40, 40});
    // Children stretch over a parent's rect, not over the canvas.
    RectTransform* fill = element("fill", parent->gameObject(), {0, 0});
    fill->stretch();
    parent->transform().localScale = {1, 1, 1};
    // With the scale back at 1 the parent is 200 by 200 around (640, 260), and the stretched child
    // covers exactly that.
    expectRect(UiSystem::screenRect(*fill), {540, 160, 200, 200});
}

TEST_F(UiTest, TurnedElementsReportRotationAndHitAlongTheirShape) {
    int clicks = 0;
    Button* bar = button("bar", canvas, {200, 20}, {0, 0}, &clicks);
    // A quarter turn about the centre stands the 200 by 20 bar on end, so it now covers 100 pixels
    // above and below the centre but just 10 to each side.
    bar->transform().setLocalEulerAngles({0, 0, 90});
    engine::ElementPose pose = UiSystem::pose(*bar->getComponent<RectTransform>());
    EXPECT_NEAR(pose.rotation, 90, 1e-3f);
    EXPECT_NEAR(pose.pivot.x, 640, 1e-3f);
    EXPECT_NEAR(pose.pivot.y, 360, 1e-3f);
    expectRect(pose.rect, {540, 350, 200, 20});  // unturned
    EXPECT_EQ(UiSystem::hit({640, 280}), bar);   // the bar now stands upright
    // This point is 80 to the right of the centre, inside the unturned rect but outside the turned
    // bar. The hit test therefore has to turn the pointer into the element's own axes.
    EXPECT_EQ(UiSystem::hit({720, 360}), nullptr);
}

// ---- hit order ----

TEST_F(UiTest, TopMostElementTakesThePointer) {
    int a = 0, b = 0;
    Button* first = button("first", canvas, {200, 200}, {0, 0}, &a);
    Button* second = button("second", canvas, {200, 200}, {50, 0}, &b);
    // The first button spans x 540 to 740 and the second 590 to 790, so 690 lies in both and 560
    // in the first alone.
    Vector2 overlap{690, 360}, onlyFirst{560, 360};

    EXPECT_EQ(UiSystem::hit(overlap), second);  // the later sibling is on top
    EXPECT_EQ(UiSystem::hit(onlyFirst), first);
    EXPECT_EQ(UiSystem::hit({10, 10}), nullptr);
    EXPECT_FALSE(UiSystem::blocksPointer({10, 10}));

    second->gameObject()->setActive(false);
    EXPECT_EQ(UiSystem::hit(overlap), first);  // inactive elements are not there
    second->gameObject()->setActive(true);

    // A child graphic of a button hands the pointer to the button.
    RectTransform* icon = element("icon", second->gameObject(), {40, 40});
    icon->gameObject()->addComponent<engine::Image>();
    // The icon has no button of its own, so the search goes up through its parents to the nearest
    // element that handles presses.
    EXPECT_EQ(UiSystem::hit(centre(UiSystem::screenRect(*icon))), second);

    // Graphics that are not raycast targets, and texts, let the pointer through.
    RectTransform* glow = element("glow", canvas, {400, 400});
    glow->gameObject()->addComponent<engine::Image>()->raycastTarget = false;
    RectTransform* label = element("label", canvas, {400, 400});
    label->gameObject()->addComponent<engine::Text>()->text = "hello";
    // Both new elements cover the point and come later than the second button, so either would win
    // here if it took part in the hit test.
    EXPECT_EQ(UiSystem::hit(overlap), second);

    // A plain panel on top blocks without being a target.
    RectTransform* panel = element("panel", canvas, {400, 400});
    panel->gameObject()->addComponent<engine::Image>();
    EXPECT_EQ(UiSystem::hit(overlap), nullptr);
    EXPECT_TRUE(UiSystem::blocksPointer(overlap));
    // hit returns null for a plain panel, so that result alone does not mean a press is free for
    // the game. The return value of pointerDown, or blocksPointer, tells the two apart.
    EXPECT_TRUE(tap(overlap));
    EXPECT_EQ(a + b, 0);

    // Scaled to nothing: not hit (a page popping in).
    panel->transform().localScale = {0, 0, 0};
    EXPECT_EQ(UiSystem::hit(overlap), second);
}

TEST_F(UiTest, HigherSortingOrderCanvasIsOnTop) {
    GameObject* overlay = makeCanvas("Overlay", 5);  // created later but also drawn later
    GameObject* under = makeCanvas("Under", -1);     // created last, drawn first
    int a = 0, b = 0, c = 0;
    button("base", canvas, {100, 100}, {0, 0}, &a);
    Button* top = button("top", overlay, {100, 100}, {0, 0}, &b);
    button("under", under, {100, 100}, {0, 0}, &c);
    // All three buttons cover the same point, so the canvas order alone decides: 5 beats 0 and -1,
    // although "Under" was created last.
    EXPECT_EQ(UiSystem::hit({640, 360}), top);
    overlay->setActive(false);
    EXPECT_EQ(UiSystem::hit({640, 360})->gameObject()->name, "base");

    std::vector<std::string> order;
    UiSystem::forEachElement(
        [&](RectTransform& r, const ScreenRect&) { order.push_back(r.name()); });
    // Elements come in drawing order, back to front, each canvas before its children. The inactive
    // overlay is left out together with its button.
    EXPECT_EQ(order, (std::vector<std::string>{"Under", "under", "Canvas", "base"}));
}

TEST_F(UiTest, NonInteractableButtonBlocksButNeverClicks) {
    int below = 0, self = 0;
    button("below", canvas, {200, 200}, {0, 0}, &below);
    Button* dead = button("dead", canvas, {200, 200}, {0, 0}, &self);
    dead->interactable = false;
    // A disabled button is no target, but it still covers what lies below, so the press does not
    // fall through to the button behind it.
    EXPECT_EQ(UiSystem::hit({640, 360}), nullptr);
    EXPECT_TRUE(UiSystem::blocksPointer({640, 360}));
    EXPECT_TRUE(tap({640, 360}));  // the press is the UI's: the race finger stays up
    EXPECT_EQ(below, 0);
    EXPECT_EQ(self, 0);
    EXPECT_FALSE(dead->click());
    EXPECT_EQ(dead->tint(), dead->disabledColor);
    // The press is refused out loud, so the screens can say why; once it can act it clicks.
    int refused = 0;
    // Subscribed after the first tap, so a count of 1 belongs to the second tap alone.
    dead->onRefused.subscribe([&] { ++refused; });
    EXPECT_TRUE(tap({640, 360}));
    EXPECT_EQ(refused, 1);
    dead->interactable = true;
    EXPECT_TRUE(tap({640, 360}));
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(self, 1);
}

// ---- dispatch ----

TEST_F(UiTest, ClickFiresOnReleaseOverThePressedElement) {
    int a = 0, b = 0;
    Button* left = button("left", canvas, {100, 100}, {-200, 0}, &a);
    button("right", canvas, {100, 100}, {200, 0}, &b);
    // The buttons are centred 200 to either side of the middle, so at 440 and 840. The third point
    // is outside both.
    Vector2 onLeft{440, 360}, onRight{840, 360}, empty{640, 100};

    struct Case {
        const char* what;
        Vector2 down, up;
        int left, right;
        bool taken;
    };
    // A click needs press and release on the same element. Whether the UI took the pointer is
    // settled by the press alone: a release over a button after a press on nothing does not count
    // as taken.
    const Case cases[] = {
        {"press and release on left", onLeft, onLeft, 1, 0, true},
        {"press on left, release on right", onLeft, onRight, 0, 0, true},
        {"press on right, release on nothing", onRight, empty, 0, 0, true},
        {"press on nothing, release on left", empty, onLeft, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        a = b = 0;
        EXPECT_EQ(UiSystem::pointerDown(c.down), c.taken);
        UiSystem::pointerUp(c.up);
        EXPECT_EQ(a, c.left);
        EXPECT_EQ(b, c.right);
    }

    // Pressed tint only while held.
    UiSystem::pointerDown(onLeft);
    EXPECT_TRUE(left->pressed());
    EXPECT_EQ(left->tint(), left->pressedColor);
    UiSystem::pointerMove(onRight);  // wandering off and back still clicks
    UiSystem::pointerMove(onLeft);
    UiSystem::pointerUp(onLeft);
    EXPECT_FALSE(left->pressed());
    EXPECT_EQ(left->tint(), left->normalColor);
    // The loop left the counter at zero after its last case, so this single click comes from the
    // held press just above.
    EXPECT_EQ(a, 1);
}

TEST_F(UiTest, ButtonClickNeedsAnActiveInteractableButton) {
    int clicks = 0;
    Button* b = button("b", canvas, {100, 100}, {0, 0}, &clicks);
    EXPECT_TRUE(b->click());
    // The button itself is still set active; it is the inactive parent that makes both a direct
    // click and a tap fail.
    canvas->setActive(false);
    EXPECT_FALSE(b->click());
    EXPECT_FALSE(tap({640, 360}));
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, ToggleFlipsAndReportsChanges) {
    RectTransform* r = element("sound", canvas, {100, 100});
    r->gameObject()->addComponent<engine::Image>();
    auto* toggle = r->gameObject()->addComponent<engine::Toggle>();
    GameObject* on = element("on", r->gameObject(), {50, 50})->gameObject();
    // The toggle shows and hides this object along with its value, which starts out on.
    toggle->graphic = on;
    std::vector<bool> changes;
    toggle->onValueChanged.subscribe([&](bool v) { changes.push_back(v); });

    EXPECT_TRUE(tap({640, 360}));
    EXPECT_FALSE(toggle->isOn);
    EXPECT_FALSE(on->activeSelf());
    // A click from code takes the same path as a tap: it flips the value, updates the graphic and
    // reports the change.
    EXPECT_TRUE(toggle->click());
    EXPECT_TRUE(toggle->isOn);
    EXPECT_TRUE(on->activeSelf());
    toggle->setIsOn(true);  // no change, no event
    EXPECT_EQ(changes, (std::vector<bool>{false, true}));

    toggle->interactable = false;
    EXPECT_FALSE(toggle->click());
    EXPECT_TRUE(toggle->isOn);
}

TEST_F(UiTest, DropdownOpensAndPicksAnOption) {
    int behind = 0;
    button("behind", canvas, {400, 400}, {0, 0}, &behind);
    // The head is centred 200 above the middle, so it covers y 140 to 180 and lies partly over the
    // large button. The list opens downwards across that button.
    RectTransform* r = element("quality", canvas, {200, 40}, {0, 200});
    r->gameObject()->addComponent<engine::Image>();
    auto* dd = r->gameObject()->addComponent<engine::Dropdown>();
    dd->options = {"Low", "Medium", "High"};
    // A text lets the pointer through, so the caption can cover the whole head without taking its
    // presses.
    auto* caption =
        element("caption", r->gameObject(), {200, 40})->gameObject()->addComponent<engine::Text>();
    dd->captionText = caption;
    std::vector<int> picked;
    dd->onValueChanged.subscribe([&](int v) { picked.push_back(v); });

    ScreenRect head = UiSystem::screenRect(*r);
    EXPECT_TRUE(tap(centre(head)));
    EXPECT_TRUE(dd->expanded);
    EXPECT_EQ(UiSystem::openDropdown(), dd);

    ScreenRect row2 = UiSystem::dropdownOptionRect(*dd, 2);
    // Row i starts i + 1 head heights below the head's top, since the head takes the first place.
    // Row 2 is therefore at 140 + 3 * 40 = 260.
    expectRect(row2, {head.x, head.y + 3 * head.h, head.w, head.h});
    EXPECT_EQ(UiSystem::hit(centre(row2)), dd);
    EXPECT_TRUE(tap(centre(row2)));  // the list covers the button behind it
    EXPECT_EQ(behind, 0);
    EXPECT_EQ(dd->value, 2);
    EXPECT_EQ(caption->text, "High");
    EXPECT_FALSE(dd->expanded);
    // Opening and closing the list are not reported, just the change of value.
    EXPECT_EQ(picked, (std::vector<int>{2}));

    // A press outside an open list only closes it.
    dd->click();
    // The rows end at y 300, so 360 is outside the list but right on the button behind. The press
    // is used up by closing and does not reach that button.
    EXPECT_TRUE(tap({640, 360}));
    EXPECT_FALSE(dd->expanded);
    EXPECT_EQ(behind, 0);
    EXPECT_EQ(dd->value, 2);

    // Values clamp to the options.
    dd->setValue(9);
    EXPECT_EQ(dd->value, 2);
    dd->setValue(-3);
    EXPECT_EQ(dd->value, 0);
    EXPECT_EQ(caption->text, "Low");
    // setValue(9) was clamped to 2, which was the value already, so it sent no event; -3 became 0
    // and did.
    EXPECT_EQ(picked, (std::vector<int>{2, 0}));
}

// ---- scroll views ----

class ScrollTest : public UiTest {
  protected:
    // The content is anchored to the top edge and stretched across the view's width, so an offset
    // of 0 shows its start. The item is 50 high and centred 25 below the content's top, which puts
    // it flush with the top edge.
    ScrollTest() {
        // A 200 high view over a 600 high list that hangs from the view's top.
        RectTransform* view = element("view", canvas, {300, 200});
        view->gameObject()->addComponent<engine::Image>();
        scroll = view->gameObject()->addComponent<engine::ScrollRect>();
        content = element("content", view->gameObject(), {0, 600});
        content->anchorMin = {0, 1};
        content->anchorMax = {1, 1};
        content->pivot = {0.5f, 1};
        scroll->content = content;
        item = button("item", content->gameObject(), {280, 50}, {0, -25}, &clicks);
        item->getComponent<RectTransform>()->anchorMin = {0.5f, 1};
        item->getComponent<RectTransform>()->anchorMax = {0.5f, 1};
    }
    // A strictly vertical drag in two moves, so scrolling has to add up over several events. The
    // total depends on the end points and not on the stop half way.
    void drag(Vector2 from, Vector2 to) {
        UiSystem::pointerDown(from);
        UiSystem::pointerMove({from.x, (from.y + to.y) / 2});
        UiSystem::pointerMove(to);
        UiSystem::pointerUp(to);
    }
    engine::ScrollRect* scroll = nullptr;
    RectTransform* content = nullptr;
    Button* item = nullptr;
    int clicks = 0;
};

TEST_F(ScrollTest, DragMovesTheContentWithinItsRange) {
    EXPECT_NEAR(scroll->normalizedPosition().y, 1.0f, 1e-4f);  // the top is shown
    struct Step {
        float dragUp;  // window pixels
        float expected;
    };
    // 400 units of travel: dragging up 100 shows a quarter further down.
    const Step steps[] = {{100, 0.75f}, {200, 0.25f}, {500, 0}, {-150, 0.375f}, {-1000, 1}};
    // Each step starts where the last one ended: 1 - 100/400 = 0.75, then 0.25, then 500 is more
    // than is left and stops at 0, then 150/400 = 0.375 back, and last the stop at 1.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.dragUp);
        // Window y grows downwards, so dragging up means a smaller y at the end.
        drag({640, 400}, {640, 400 - s.dragUp});
        EXPECT_NEAR(scroll->normalizedPosition().y, s.expected, 1e-4f);
    }
    EXPECT_EQ(clicks, 0);
}

TEST_F(ScrollTest, DragThatStartsOnAButtonDoesNotClickIt) {
    Vector2 onItem = centre(UiSystem::screenRect(*item->getComponent<RectTransform>()));
    // 60 pixels are enough to turn the press into a drag: the scroll view takes over and the
    // button gives up its press, so the release does not click.
    drag(onItem, {onItem.x, onItem.y - 60});
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(item->pressed());
    // A small wobble is still a tap.
    scroll->setNormalizedPosition({0, 1});
    // Measured again because the drag moved the item and setNormalizedPosition has just brought it
    // back.
    onItem = centre(UiSystem::screenRect(*item->getComponent<RectTransform>()));
    UiSystem::pointerDown(onItem);
    UiSystem::pointerMove({onItem.x + 3, onItem.y});
    UiSystem::pointerUp({onItem.x + 3, onItem.y});
    EXPECT_EQ(clicks, 1);
}

TEST_F(ScrollTest, WheelScrollsAndClamps) {
    scroll->scrollSensitivity = 40;
    UiSystem::scroll({640, 360}, -2);  // wheel down: further down the list
    // Two notches of 40 units over 400 units of travel are 0.2, taken off the 1 at the top. One
    // notch back adds 0.1.
    EXPECT_NEAR(scroll->normalizedPosition().y, 0.8f, 1e-4f);
    UiSystem::scroll({640, 360}, 1);
    EXPECT_NEAR(scroll->normalizedPosition().y, 0.9f, 1e-4f);
    // Asks for 2000 units where 40 are left, so the position stops at the top instead of running
    // past it.
    UiSystem::scroll({640, 360}, 50);
    EXPECT_NEAR(scroll->normalizedPosition().y, 1.0f, 1e-4f);
    UiSystem::scroll({10, 10}, -5);  // outside the view: nothing moves
    EXPECT_NEAR(scroll->normalizedPosition().y, 1.0f, 1e-4f);
}

TEST_F(ScrollTest, NormalizedPositionPlacesTheContentAndClipsHits) {
    scroll->setNormalizedPosition({0, 0});
    // The bottom of the list is at 0 and the top at 1. Showing the bottom means lifting the
    // content by its height minus the view's: 600 - 200 = 400.
    EXPECT_NEAR(content->anchoredPosition().y, 400, 1e-3f);
    scroll->setNormalizedPosition({0, 2});  // clamped
    EXPECT_NEAR(content->anchoredPosition().y, 0, 1e-3f);
    EXPECT_NEAR(scroll->normalizedPosition().y, 1, 1e-4f);

    // Scrolled out of the view, the item can no longer be hit where it is drawn.
    content->setAnchoredPosition({0, 300});
    ScreenRect r = UiSystem::screenRect(*item->getComponent<RectTransform>());
    // Lifted by 300, the item spans y -40 to 10, well above the view's top edge at 260.
    EXPECT_LT(r.y + r.h, UiSystem::screenRect(*scroll->getComponent<RectTransform>()).y);
    EXPECT_NE(UiSystem::hit(centre(r)), item);
    engine::ElementPose pose = UiSystem::pose(*item->getComponent<RectTransform>());
    // The pose still describes the whole element and carries the view's rect along, so drawing can
    // cut it off at the same edge that the hit test uses.
    EXPECT_TRUE(pose.clipped);
    expectRect(pose.clip, {490, 260, 300, 200});

    // A list shorter than its view stays at the top.
    content->sizeDelta.y = 100;
    // 100 units of content in a view of 200 leave no travel. The range has to stop at zero, since
    // 100 - 200 would otherwise push the list away from the top.
    scroll->setNormalizedPosition({0, 0});
    EXPECT_NEAR(content->anchoredPosition().y, 0, 1e-3f);
}

}  // namespace
