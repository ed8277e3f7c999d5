// UI documents: JSON nodes become objects with rect transforms and UI components; bad input is
// logged and skipped or defaulted.
#include "engine/ui_document.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "engine/runtime.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using engine::Color;
using engine::GameObject;
using nlohmann::json;
namespace ui = engine::ui;

// Compares channel by channel within 0.001. One step of an 8-bit channel is 1/255, about 0.004, so
// float rounding passes while a hex value that is off by one fails.
void expectColor(Color a, Color b) {
    EXPECT_NEAR(a.r, b.r, 1e-3f);
    EXPECT_NEAR(a.g, b.g, 1e-3f);
    EXPECT_NEAR(a.b, b.b, 1e-3f);
    EXPECT_NEAR(a.a, b.a, 1e-3f);
}

// GoogleTest makes a new fixture for every test, so each one starts with its own Runtime. It is a
// member because the objects a build creates have to exist while the test body looks at them.
class UiDocumentTest : public ::testing::Test {
  protected:
    engine::Runtime rt;
};

// A plain TEST without the fixture: parsing a colour is a pure text conversion and runs here with
// no Runtime alive.
TEST(UiColorTest, ParsesHexFormsAndFallsBackOnAnythingElse) {
    struct Case {
        const char* text;
        Color expected;
    };
    // Four different channel values, none of them found in a parsed case, so a result equal to
    // this can only have come from the fallback argument.
    const Color fallback{0.1f, 0.2f, 0.3f, 0.4f};
    // Three, six and eight digits after the # are read. A short digit is doubled, so "#f00" equals
    // "#ff0000"; without an alpha pair the colour is opaque, and "80" gives 128/255, about 0.5.
    // Upper and lower case both work. Two, five or ten digits, a digit outside hex or a missing #
    // give the fallback.
    const Case cases[] = {
        {"#fff", {1, 1, 1, 1}},
        {"#f00", {1, 0, 0, 1}},
        {"#00ff00", {0, 1, 0, 1}},
        {"#0000FF80", {0, 0, 1, 128 / 255.0f}},
        {"#336699", {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1}},
        {"", fallback},
        {"fff", fallback},
        {"#ff", fallback},
        {"#ggg", fallback},
        {"#12345", fallback},
        {"#1234567890", fallback},
        {"red", fallback},
    };
    for (const Case& c : cases) {
        // Adds the input text to any failure inside expectColor, which by itself would report just
        // the channel.
        SCOPED_TRACE(c.text);
        expectColor(ui::parseColor(c.text, fallback), c.expected);
    }
}

TEST_F(UiDocumentTest, BuildsTheObjectsAndComponentsANodeNames) {
    // One document that sets nearly every kind of value: a root canvas, an anchored and scaled
    // button, a stretched label nested inside it, an inactive filled image and a raw image. Each
    // child leaves some keys out, so the checks below cover defaults as well.
    json doc = json::parse(R"({
        "name": "Hud", "canvas": {"sortingOrder": 3},
        "children": [
            {"name": "Play", "anchor": "bottom", "rect": {"size": [300, 90], "pos": [0, 40]},
             "scale": [1.5, 1.5, 1], "rotation": 15,
             "image": {"sprite": "button_green", "color": "#ff000080"},
             "button": {"interactable": false},
             "children": [
                 {"name": "Label", "rect": "stretch",
                  "text": {"text": "PLAY", "size": 36, "bold": true, "align": "UpperLeft",
                           "outline": "#000000aa", "color": "#ffff00"}}
             ]},
            {"name": "Fuel", "active": false,
             "image": {"sprite": "bar_fill", "fill": "vertical", "origin": 1, "amount": 0.25,
                       "clockwise": false, "raycast": false}},
            {"name": "Video", "rawimage": {"texture": "thumb:x", "color": "#0f0"}}
        ]})");
    GameObject* root = ui::build(doc, nullptr, "hud.json");
    // ASSERT rather than EXPECT wherever a pointer is dereferenced next: it leaves the test at
    // once instead of crashing the whole run.
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->getComponent<engine::Canvas>(), nullptr);
    EXPECT_EQ(root->getComponent<engine::Canvas>()->sortingOrder, 3);

    auto* play = ui::find<engine::RectTransform>(root, "Play");
    ASSERT_NE(play, nullptr);
    // The anchor name sets both anchors and the pivot to the middle of the bottom edge. With y
    // pointing up, "pos": [0, 40] then holds the button's lower edge 40 units above the parent's.
    EXPECT_EQ(play->anchorMin, (engine::Vector2{0.5f, 0}));
    EXPECT_EQ(play->anchorMax, (engine::Vector2{0.5f, 0}));
    EXPECT_EQ(play->pivot, (engine::Vector2{0.5f, 0}));
    EXPECT_EQ(play->sizeDelta, (engine::Vector2{300, 90}));
    EXPECT_EQ(play->anchoredPosition(), (engine::Vector2{0, 40}));
    EXPECT_EQ(play->transform().localScale, (engine::Vector3{1.5f, 1.5f, 1}));
    // The document gives degrees about z, but the transform stores a quaternion. Converting there
    // and back rounds, hence a tolerance instead of equality.
    EXPECT_NEAR(play->transform().localEulerAngles().z, 15.0f, 1e-3f);

    auto* image = ui::find<engine::Image>(root, "Play");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->sprite, "button_green");
    expectColor(image->color, {1, 0, 0, 128 / 255.0f});
    // The node has no "fill", so the image stays Simple; "fill" on the Fuel node below is what
    // turns an image into a Filled one.
    EXPECT_EQ(image->type, engine::Image::Type::Simple);
    auto* button = ui::find<engine::Button>(root, "Play");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->interactable);
    // The document does not say which graphic the button tints. The build wires it to the Image on
    // the same object, so both components have to exist before the link is made.
    EXPECT_EQ(button->targetGraphic, image);

    // Paths are relative to the object passed in and leave out its own name: "Play/Label", not
    // "Hud/Play/Label".
    auto* label = ui::find<engine::Text>(root, "Play/Label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "PLAY");
    EXPECT_EQ(label->fontSize, 36);
    EXPECT_TRUE(label->bold);
    EXPECT_EQ(label->alignment, engine::TextAnchor::UpperLeft);
    expectColor(label->outlineColor, {0, 0, 0, 0xaa / 255.0f});
    expectColor(label->color, {1, 1, 0, 1});
    // Not set in the document: a text is no raycast target by default, so a press on the label
    // reaches the button underneath it.
    EXPECT_FALSE(label->raycastTarget);
    auto* labelRect = label->getComponent<engine::RectTransform>();
    // "rect" also accepts the word "stretch" in place of an object. Anchors in opposite corners
    // plus a zero sizeDelta make the label exactly as large as its parent.
    EXPECT_EQ(labelRect->anchorMin, (engine::Vector2{0, 0}));
    EXPECT_EQ(labelRect->anchorMax, (engine::Vector2{1, 1}));
    EXPECT_EQ(labelRect->sizeDelta, (engine::Vector2{0, 0}));

    auto* fuel = ui::find<engine::Image>(root, "Fuel");
    ASSERT_NE(fuel, nullptr);
    // The lookup above found this object although it is inactive, so find walks the whole tree and
    // not just what is shown.
    EXPECT_FALSE(fuel->gameObject()->activeSelf());
    EXPECT_EQ(fuel->type, engine::Image::Type::Filled);
    EXPECT_EQ(fuel->fillMethod, engine::Image::FillMethod::Vertical);
    EXPECT_EQ(fuel->fillOrigin, 1);
    EXPECT_FLOAT_EQ(fuel->fillAmount, 0.25f);
    EXPECT_FALSE(fuel->fillClockwise);
    EXPECT_FALSE(fuel->raycastTarget);
    // A node without "rect" still gets a RectTransform, with a default size of 100 by 100.
    EXPECT_EQ(fuel->getComponent<engine::RectTransform>()->sizeDelta, (engine::Vector2{100, 100}));

    auto* video = ui::find<engine::RawImage>(root, "Video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->texture, "thumb:x");
    expectColor(video->color, {0, 1, 0, 1});
}

TEST_F(UiDocumentTest, InteractiveElementsFindTheirChildren) {
    // Each interactive node refers to one of its own descendants by path. Such a path can resolve
    // only after the children exist, so the build has to link these parts after it has made the
    // subtree.
    json doc = json::parse(R"({
        "name": "Settings",
        "children": [
            {"name": "Sound", "toggle": {"isOn": false, "graphic": "On"}, "image": {},
             "children": [{"name": "On", "image": {"sprite": "icon_sound_on"}}]},
            {"name": "Quality", "dropdown": {"options": ["Low", "High"], "value": 1,
                                              "caption": "Caption"},
             "children": [{"name": "Caption", "text": {}}]},
            {"name": "List", "scroll": {"content": "View/Content", "horizontal": true,
                                         "vertical": false},
             "children": [{"name": "View", "children": [{"name": "Content"}]}]}
        ]})");
    GameObject* root = ui::build(doc, nullptr);
    ASSERT_NE(root, nullptr);
    auto* toggle = ui::find<engine::Toggle>(root, "Sound");
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isOn);
    ASSERT_NE(toggle->graphic, nullptr);
    // "On" is looked up from the toggle's own node, not from the document root, so the same child
    // name can be used under several toggles.
    EXPECT_EQ(toggle->graphic->name, "On");
    EXPECT_FALSE(toggle->graphic->activeSelf());  // the "on" face follows the value

    auto* dd = ui::find<engine::Dropdown>(root, "Quality");
    ASSERT_NE(dd, nullptr);
    EXPECT_EQ(dd->options, (std::vector<std::string>{"Low", "High"}));
    EXPECT_EQ(dd->value, 1);
    ASSERT_NE(dd->captionText, nullptr);
    // The caption's own text is empty in the document. Linking it writes the chosen option into
    // it: value 1 is the second entry of the list, counted from zero.
    EXPECT_EQ(dd->captionText->text, "High");

    auto* scroll = ui::find<engine::ScrollRect>(root, "List");
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->horizontal);
    EXPECT_FALSE(scroll->vertical);
    // The same object reached by two routes: "View/Content" from the List node inside the document
    // and "List/View/Content" from the root here.
    EXPECT_EQ(scroll->content, ui::find<engine::RectTransform>(root, "List/View/Content"));
}

TEST_F(UiDocumentTest, MalformedNodesAreSkippedWithTheirChildren) {
    // Captures from here on, so it has to exist before the build whose messages are checked.
    LogCapture capture;
    // Four of the six entries are dropped: one has no name, one an empty name, one is a number and
    // one has an object where the list of children belongs. The valid nodes stand first and last,
    // which shows that a bad entry does not end the loop over its siblings.
    json doc = json::parse(R"({
        "name": "Page",
        "children": [
            {"name": "Good"},
            {"image": {"sprite": "panel"}, "children": [{"name": "Orphan"}]},
            {"name": "", "image": {}},
            42,
            {"name": "BadChildren", "children": {"name": "x"}},
            {"name": "AlsoGood"}
        ]})");
    GameObject* root = ui::build(doc, nullptr, "page.json");
    ASSERT_NE(root, nullptr);
    // An ASSERT because getChild(1) below needs two children. The survivors close up and keep
    // their document order, so "AlsoGood" moves from sixth place to index 1.
    ASSERT_EQ(root->transform().childCount(), 2);
    EXPECT_EQ(root->transform().getChild(0)->gameObject()->name, "Good");
    EXPECT_EQ(root->transform().getChild(1)->gameObject()->name, "AlsoGood");
    // "Orphan" is a well-formed node, but its parent was dropped. It must not turn up elsewhere in
    // the scene, so the search is by name over the scene and not just under the root.
    EXPECT_EQ(GameObject::find("Orphan"), nullptr);
    std::string log = capture.text();
    EXPECT_NE(log.find("page.json"), std::string::npos);
    EXPECT_NE(log.find("BadChildren"), std::string::npos);

    // The same rules hold for the root, where there is nothing left to keep: an array, or a name
    // that is not a text, makes the whole build return null.
    EXPECT_EQ(ui::build(json::array(), nullptr), nullptr);
    EXPECT_EQ(ui::build(json::parse(R"({"name": 7})"), nullptr), nullptr);
}

// "colour" stands on two nodes but is reported a single time, so a misspelling repeated across a
// large page does not flood the log.
TEST_F(UiDocumentTest, UnknownKeysAreLoggedOncePerDocumentAndIgnored) {
    LogCapture capture;
    json doc = json::parse(R"({
        "name": "Page", "colour": "#fff",
        "children": [
            {"name": "A", "colour": "#000", "image": {"sprit": "panel"}},
            {"name": "B", "text": {"text": "hi", "font": "serif"}}
        ]})");
    GameObject* root = ui::build(doc, nullptr, "page.json");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->transform().childCount(), 2);
    std::string log = capture.text();
    // Holds log by reference, so after log is reassigned further down the same lambda counts in
    // the newer text. Searching on from at + 1 finds each later match and ends at npos.
    auto occurrences = [&](const std::string& needle) {
        int n = 0;
        for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(occurrences("'colour'"), 1);
    // A key inside a component is reported with the component's name in front, so "sprit" under
    // "image" is told apart from a key of the node itself. The quotes in the needle pin down the
    // whole key.
    EXPECT_EQ(occurrences("'image.sprit'"), 1);
    EXPECT_EQ(occurrences("'text.font'"), 1);
    // The unknown "font" costs nothing else: the text beside it in the same component is still
    // read.
    EXPECT_EQ(ui::find<engine::Text>(root, "B")->text, "hi");

    // A second document names them again.
    ui::build(doc, nullptr, "page.json");
    // The capture keeps everything since it was made, so 2 is one report from each build. The
    // memory of reported keys belongs to a document and is not kept between builds of raw JSON.
    log = capture.text();
    EXPECT_EQ(occurrences("'colour'"), 2);
}

TEST_F(UiDocumentTest, BadValuesKeepTheirDefaults) {
    LogCapture capture;
    // Wrong types, unknown words and an out-of-range number, nine bad values in one node. "pos" is
    // the valid one among them and has to survive.
    json doc = json::parse(R"({
        "name": "Odd", "active": "yes", "scale": [1, "2"], "anchor": "middle",
        "rect": {"size": "big", "pos": [10, 20]},
        "image": {"color": "blue", "fill": "diagonal", "amount": 3},
        "text": {"size": "huge", "align": "Centre"}
    })");
    GameObject* obj = ui::build(doc, nullptr, "odd.json");
    ASSERT_NE(obj, nullptr);
    // The text "yes" is not converted to a bool, so the object keeps the default and stays active.
    EXPECT_TRUE(obj->activeSelf());
    EXPECT_EQ(obj->transform().localScale, engine::Vector3::one());
    // Inside this test the name hides the fixture's Runtime, which is also called rt.
    auto* rt = obj->getComponent<engine::RectTransform>();
    EXPECT_EQ(rt->anchorMin, (engine::Vector2{0.5f, 0.5f}));
    EXPECT_EQ(rt->sizeDelta, (engine::Vector2{100, 100}));
    // "size" in the same "rect" was refused, yet "pos" is applied: values are checked one at a
    // time, not per component.
    EXPECT_EQ(rt->anchoredPosition(), (engine::Vector2{10, 20}));
    auto* image = obj->getComponent<engine::Image>();
    expectColor(image->color, Color::white());
    EXPECT_FLOAT_EQ(image->fillAmount, 1.0f);
    auto* text = obj->getComponent<engine::Text>();
    // Default font size and, below, the default alignment; both apply when the value given cannot
    // be used.
    EXPECT_EQ(text->fontSize, 24);
    EXPECT_EQ(text->alignment, engine::TextAnchor::MiddleCenter);
    std::string log = capture.text();
    // A message names the document, then the quoted path of the value, built from node name,
    // component and key, such as "Odd.image.fill". The first entry also covers the document
    // prefix. Raw strings keep the inner quotes readable.
    for (const char* key : {R"(odd.json: "Odd.active" should be)", R"("Odd.scale" should be)",
                            R"("Odd.anchor" should be)", R"("Odd.rect.size" should be)",
                            R"("Odd.image.color" should be)", R"("Odd.image.fill" should be)",
                            R"("Odd.image.amount" should be)", R"("Odd.text.size" should be)",
                            R"("Odd.text.align" should be)"}) {
        // Names the missing message when a check fails; otherwise all nine would fail on the same
        // line.
        SCOPED_TRACE(key);
        EXPECT_NE(log.find(key), std::string::npos);
    }
}

TEST_F(UiDocumentTest, MissingChildPathsAndPartsAreLogged) {
    LogCapture capture;
    json doc = json::parse(R"({"name": "P", "toggle": {"graphic": "Nope"}})");
    GameObject* root = ui::build(doc, nullptr, "p.json");
    ASSERT_NE(root, nullptr);
    // An unresolved path does not remove the component: the toggle is there with a null graphic,
    // so code that uses graphic has to allow for null.
    EXPECT_EQ(root->getComponent<engine::Toggle>()->graphic, nullptr);
    EXPECT_NE(capture.text().find("Nope"), std::string::npos);

    // find reports a missing path itself, as the next check shows, so callers do not have to log
    // it again.
    EXPECT_EQ(ui::find<engine::Text>(root, "Missing/Label"), nullptr);
    EXPECT_NE(capture.text().find("Missing/Label"), std::string::npos);
    // An empty path stands for the given object itself. Null here means that the component is
    // missing, not that a child is.
    EXPECT_EQ(ui::find<engine::Text>(root, ""), nullptr);  // the root has no text either
    // A null root is accepted and gives null, so the result of a failed build can be passed
    // straight on.
    EXPECT_EQ(ui::find<engine::Text>(nullptr, "x"), nullptr);
}

TEST_F(UiDocumentTest, BuildFileReadsCommentedJsonAndRejectsBrokenFiles) {
    namespace fs = std::filesystem;
    // Works in a directory of its own under the system's temporary path, which the last line of
    // the test removes again.
    fs::path dir =
        fs::temp_directory_path() /
        ("lr_ui_doc_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(dir);
    {
        // The ofstream is a temporary that dies at the end of the statement. That flushes and
        // closes the file, so the content is complete on disk before buildFile opens it. Strict
        // JSON has no comments; both the line and the block form are used here.
        std::ofstream(dir / "good.json") << "// a page\n{\"name\": \"Page\", /* note */ "
                                            "\"children\": [{\"name\": \"A\"}]}";
        // The object is cut off after its first member, so the file can be read but not parsed.
        // The missing file further down covers the other failure.
        std::ofstream(dir / "broken.json") << "{\"name\": \"Page\", ";
    }
    LogCapture capture;
    GameObject* page = ui::buildFile((dir / "good.json").string(), nullptr);
    ASSERT_NE(page, nullptr);
    // The block comment stands right in front of "children", so a count of 1 shows that parsing
    // went on correctly behind it.
    EXPECT_EQ(page->transform().childCount(), 1);
    EXPECT_EQ(ui::buildFile((dir / "broken.json").string(), nullptr), nullptr);
    EXPECT_NE(capture.text().find("broken.json"), std::string::npos);
    // A file that cannot be opened ends like one that cannot be parsed: null plus a message with
    // the file's name, and no exception reaches the caller.
    EXPECT_EQ(ui::buildFile((dir / "missing.json").string(), nullptr), nullptr);
    EXPECT_NE(capture.text().find("missing.json"), std::string::npos);
    fs::remove_all(dir);
}

TEST_F(UiDocumentTest, BuildsUnderAParent) {
    GameObject* canvas = GameObject::create("Canvas");
    canvas->addComponent<engine::Canvas>();
    canvas->addComponent<engine::RectTransform>();
    // Made after the parent is set up, so the "canvas" looked for below comes from the build.
    LogCapture capture;
    GameObject* page =
        ui::build(json::parse(R"({"name": "Page", "canvas": {}})"), &canvas->transform());
    ASSERT_NE(page, nullptr);
    // The page hangs from the transform that was passed in; with a null parent, as in the other
    // tests, it becomes a root.
    EXPECT_EQ(page->transform().parent(), &canvas->transform());
    EXPECT_EQ(page->getComponent<engine::Canvas>(), nullptr);  // a canvas only on a root
    EXPECT_NE(capture.text().find("canvas"), std::string::npos);
}

// Everything a build sets, object by object in creation order, as text.
std::string describe(GameObject* root) {
    std::ostringstream out;
    // A std::function, because the lambda has to call itself by name and a lambda held in auto
    // cannot do that. Depth sets the indent, so two trees with the same objects but different
    // nesting give different texts.
    std::function<void(GameObject*, int)> walk = [&](GameObject* o, int depth) {
        const engine::Transform& t = o->transform();
        out << std::string(static_cast<size_t>(depth) * 2, ' ') << o->name
            << " active=" << o->activeSelf() << " pos=" << t.localPosition.x << ","
            << t.localPosition.y << "," << t.localPosition.z << " scale=" << t.localScale.x << ","
            << t.localScale.y << "," << t.localScale.z << " rot=" << t.localRotation.z << ","
            << t.localRotation.w;
        // A component adds its part only when it is there, so a missing or an extra one changes
        // the text just as a wrong value does.
        if (auto* rt = o->getComponent<engine::RectTransform>())
            out << " rect=" << rt->anchorMin.x << "," << rt->anchorMin.y << "," << rt->anchorMax.x
                << "," << rt->anchorMax.y << "," << rt->pivot.x << "," << rt->pivot.y << ","
                << rt->sizeDelta.x << "," << rt->sizeDelta.y;
        if (auto* c = o->getComponent<engine::Canvas>()) out << " canvas=" << c->sortingOrder;
        if (auto* i = o->getComponent<engine::Image>())
            out << " image=" << i->sprite << "," << i->color.r << "," << i->color.a << ","
                << i->raycastTarget << "," << static_cast<int>(i->type) << ","
                << static_cast<int>(i->fillMethod) << "," << i->fillOrigin << ","
                << i->fillClockwise << "," << i->fillAmount << "," << i->preserveAspect;
        if (auto* r = o->getComponent<engine::RawImage>())
            out << " raw=" << r->texture << "," << r->color.g;
        if (auto* x = o->getComponent<engine::Text>())
            out << " text=" << x->text << "," << x->fontSize << "," << x->bold << ","
                << static_cast<int>(x->alignment) << "," << x->outlineColor.a << ","
                << x->raycastTarget;
        // Pointers differ from build to build, so a link is written as set or not set, or by the
        // name of the object it leads to. That keeps the texts of two separate trees comparable.
        if (auto* b = o->getComponent<engine::Button>())
            out << " button=" << b->interactable << "," << (b->targetGraphic != nullptr);
        if (auto* g = o->getComponent<engine::Toggle>())
            out << " toggle=" << g->isOn << "," << (g->graphic ? g->graphic->name : "-");
        if (auto* d = o->getComponent<engine::Dropdown>())
            out << " dropdown=" << d->options.size() << "," << d->value << ","
                << (d->captionText ? d->captionText->text : "-");
        if (auto* sc = o->getComponent<engine::ScrollRect>())
            out << " scroll=" << sc->horizontal << "," << sc->vertical << ","
                << sc->scrollSensitivity << ","
                << (sc->content ? sc->content->gameObject()->name : "-");
        out << "\n";
        // Children follow in sibling order, so a build that swaps two of them is noticed as well.
        for (int i = 0; i < t.childCount(); ++i) walk(t.getChild(i)->gameObject(), depth + 1);
    };
    // The walk dereferences its object at once, so root must not be null; a failed build has to be
    // caught before this call.
    walk(root, 0);
    return out.str();
}

// A page is read once and built at every scene load: each build makes the same tree as
// building the JSON does, its problems are logged when it is read, not again at each build.
TEST_F(UiDocumentTest, AReadDocumentBuildsTheSameTreeAtEveryBuild) {
    // Covers each component that describe writes out, and adds problems of two kinds: bad values,
    // an unknown key and a nameless node, which reading can find, and the "Nowhere" path, which
    // needs a built tree.
    const json doc = json::parse(R"({
        "name": "Page", "canvas": {"sortingOrder": 2}, "anchor": "top-left",
        "children": [
            {"name": "Play", "anchor": "bottom", "rect": {"size": [300, 90], "pos": [0, 40]},
             "scale": [1.5, 2], "rotation": 15,
             "image": {"sprite": "b", "color": "#ff000080", "fill": "radial", "origin": 2,
                       "amount": 0.5, "clockwise": false, "preserveAspect": true},
             "button": {"interactable": false},
             "children": [{"name": "Label", "rect": "stretch",
                           "text": {"text": "PLAY", "size": 36, "bold": true,
                                    "align": "LowerRight", "outline": "#0008"}}]},
            {"name": "Sound", "toggle": {"isOn": false, "graphic": "On"}, "rawimage": {},
             "children": [{"name": "On", "image": {}}]},
            {"name": "Quality", "dropdown": {"options": ["Low", "High"], "value": 1,
                                              "caption": "Caption"},
             "children": [{"name": "Caption", "text": {}}]},
            {"name": "List", "active": false,
             "scroll": {"content": "Content", "horizontal": true, "sensitivity": 7},
             "children": [{"name": "Content", "rect": {"anchorMin": [0, 1], "pivot": [0, 1]}}]},
            {"name": "Bad", "image": {"sprite": 7, "amount": 3}, "text": {"size": -1},
             "colour": "#fff", "rect": {"size": "wide"}},
            {"image": {}},
            {"name": "Lost", "toggle": {"graphic": "Nowhere"}}
        ]})");
    GameObject* canvas = GameObject::create("Canvas");
    // The expected texts come from building the JSON directly. This happens before the capture
    // starts, so the messages of these two builds do not mix with those of the document under
    // test.
    const std::string want = describe(ui::build(doc, nullptr, "page.json"));
    // A separate expectation, because under a parent the page gets no Canvas component and the two
    // texts differ.
    const std::string wantUnder = describe(ui::build(doc, &canvas->transform(), "page.json"));

    LogCapture capture;
    const ui::Document read = ui::Document::read(doc, "page.json");
    // Kept as a copy so that its length marks where reading ended and building began.
    const std::string readLog = capture.text();
    for (const char* line :
         {R"("Bad.image.sprite" should be a text)", R"("Bad.image.amount" should be a number)",
          R"("Bad.text.size" should be a whole number)", R"("Bad.rect.size" should be [x, y])",
          "unknown key 'colour'", "a node under 'Page' has no \"name\""})
        EXPECT_NE(readLog.find(line), std::string::npos) << line << "\n" << readLog;

    const ui::Document copy = read;  // copies share the tree
    // Three builds from one read document. If a build changed the shared tree, a later one would
    // no longer match its expectation.
    EXPECT_EQ(describe(read.build(nullptr)), want);
    EXPECT_EQ(describe(copy.build(nullptr)), want);
    EXPECT_EQ(describe(read.build(&canvas->transform())), wantUnder);
    // Cuts off what was logged while reading. This works because the capture only appends, so the
    // earlier text is an exact prefix of the later one.
    const std::string buildLog = capture.text().substr(readLog.size());
    EXPECT_EQ(buildLog.find("should be"), std::string::npos) << buildLog;
    EXPECT_EQ(buildLog.find("unknown key"), std::string::npos) << buildLog;
    EXPECT_EQ(buildLog.find("has no \"name\""), std::string::npos) << buildLog;
    // Problems of the tree as built are still named at each build.
    EXPECT_NE(buildLog.find("'Nowhere' is not a child path"), std::string::npos) << buildLog;
    // Comes from the third build, the one under a parent. Reading cannot report it, since it does
    // not know yet where the page will hang.
    EXPECT_NE(buildLog.find("a canvas belongs on a root node"), std::string::npos) << buildLog;
}

// A root that is not a node builds nothing, named at each build with the parent it was
// built under.
TEST_F(UiDocumentTest, ADocumentWhoseRootIsNoNodeBuildsNothing) {
    // Its name shows up in the expected messages, which say under which parent the node was to be
    // built.
    GameObject* canvas = GameObject::create("Canvas");
    struct Case {
        const char* text;
        const char* logged;
    };
    // The four ways a root can fail: it is no object, its name is not a text, it has no name, or
    // its children are not a list. In the third case the valid child is lost with the root.
    const Case cases[] = {
        {R"([1, 2])", "page.json: a node must be an object, got array; skipped"},
        {R"({"name": 7, "children": []})", "page.json: a node under 'Canvas' has no \"name\""},
        {R"({"children": [{"name": "x"}]})", "page.json: a node under 'Canvas' has no \"name\""},
        {R"({"name": "P", "children": {}})",
         "page.json: 'P' has a \"children\" that is not a list; skipped"},
    };
    for (const Case& c : cases) {
        const ui::Document d = ui::Document::read(json::parse(c.text), "page.json");
        // Two rounds, because the message belongs to the build and has to appear again, not just
        // the first time.
        for (int build = 0; build < 2; ++build) {
            // A new capture for each round; with a shared one the first build's message would
            // satisfy the second check.
            LogCapture capture;
            EXPECT_EQ(d.build(&canvas->transform()), nullptr) << c.text;
            EXPECT_NE(capture.text().find(c.logged), std::string::npos) << c.text << "\n"
                                                                        << capture.text();
        }
    }
    // A default-constructed document has no root and acts like a failed one, so a Document member
    // can be built from before anything was read into it.
    EXPECT_EQ(ui::Document().build(nullptr), nullptr);
    // After all failed builds the parent is still empty: no half-made object was left attached.
    EXPECT_EQ(canvas->transform().childCount(), 0);
}

}  // namespace

namespace {

// One wrong value in a node: logged with the document, the node's key and what was expected;
// the value keeps its default and the node's other values are read.
struct NodeValue {
    // Doubles as the test's name, after the generator at the end of the table has replaced what a
    // test name may not contain. It must therefore stay unique in the table.
    const char* name;
    // A whole document with a single node, so the object handed to check is the root.
    const char* node;
    // Part of the message, not all of it; rows can leave out the tail where its wording does not
    // matter.
    const char* logged;
    // Looks at both the default that was kept and a good value beside the bad one. An ASSERT in
    // here leaves just this function, and the test goes on to the log check.
    std::function<void(GameObject*)> check;
};

// GoogleTest finds this through the argument's namespace and uses it to show the parameter.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const NodeValue& v, std::ostream* os) {
    *os << v.name;
}

// Like the fixture above, a Runtime for each test, here combined with one row of the table.
class UiDocumentValue : public ::testing::TestWithParam<NodeValue> {
  protected:
    engine::Runtime rt;
};

// The root has to be built in every row: a bad value never costs the node. The log text is added
// to the failure, so a changed wording can be read off directly.
TEST_P(UiDocumentValue, CostsOnlyThatValue) {
    const NodeValue& c = GetParam();
    LogCapture log;
    GameObject* root = ui::build(json::parse(c.node), nullptr, "page.json");
    ASSERT_NE(root, nullptr);
    c.check(root);
    EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.logged << "\n" << log.text();
}

INSTANTIATE_TEST_SUITE_P(
    Table, UiDocumentValue,
    ::testing::Values(
        NodeValue{"a font size past any int",
                  R"({"name": "T", "text": {"text": "hi", "size": 1e300, "bold": true}})",
                  R"(page.json: "T.text.size" should be a whole number from 1 to 1000, not 1e+300)",
                  [](GameObject* o) {
                      auto* t = o->getComponent<engine::Text>();
                      ASSERT_NE(t, nullptr);
                      // 1e300 is a valid JSON number but far beyond an int, so the range has to be
                      // checked before the conversion. The default of 24 stays, and the text and
                      // bold beside it are still read.
                      EXPECT_EQ(t->fontSize, 24);
                      EXPECT_EQ(t->text, "hi");
                      EXPECT_TRUE(t->bold);
                  }},
        NodeValue{"a negative font size", R"({"name": "T", "text": {"text": "hi", "size": -4}})",
                  R"(page.json: "T.text.size" should be a whole number from 1 to 1000, not -4)",
                  [](GameObject* o) { EXPECT_EQ(o->getComponent<engine::Text>()->fontSize, 24); }},
        NodeValue{"a text a number", R"({"name": "T", "text": {"text": 5, "size": 30}})",
                  R"(page.json: "T.text.text" should be a text, not 5)",
                  [](GameObject* o) {
                      // The number 5 is not turned into "5": the text stays empty, while the valid
                      // size next to it is used.
                      EXPECT_EQ(o->getComponent<engine::Text>()->text, "");
                      EXPECT_EQ(o->getComponent<engine::Text>()->fontSize, 30);
                  }},
        NodeValue{"a fill amount past full",
                  R"({"name": "I", "image": {"fill": "horizontal", "amount": 2}})",
                  R"(page.json: "I.image.amount" should be a number from 0 to 1, not 2)",
                  [](GameObject* o) {
                      auto* img = o->getComponent<engine::Image>();
                      // 2 is refused, not clamped, as the message shows; the amount is 1 because
                      // that is the default. The "fill" in the same component still makes the
                      // image Filled.
                      EXPECT_FLOAT_EQ(img->fillAmount, 1);
                      EXPECT_EQ(img->type, engine::Image::Type::Filled);
                  }},
        NodeValue{
            "a sorting order a text", R"({"name": "C", "canvas": {"sortingOrder": "top"}})",
            R"(page.json: "C.canvas.sortingOrder" should be a whole number)",
            [](GameObject* o) { EXPECT_EQ(o->getComponent<engine::Canvas>()->sortingOrder, 0); }},
        NodeValue{"a rotation a text with a good size",
                  R"({"name": "R", "rotation": "left", "rect": {"size": [10, 20]}})",
                  R"(page.json: "R.rotation" should be a number)",
                  [](GameObject* o) {
                      auto* rt = o->getComponent<engine::RectTransform>();
                      // The rotation is a key of the node and the size a key of "rect"; the
                      // failure of one does not reach the other.
                      EXPECT_FLOAT_EQ(rt->sizeDelta.x, 10);
                      EXPECT_FLOAT_EQ(rt->sizeDelta.y, 20);
                  }},
        NodeValue{"a position past any screen",
                  R"({"name": "P", "rect": {"pos": [1e39, 0], "size": [4, 4]}})",
                  R"(page.json: "P.rect.pos" should be [x, y] of numbers from -1000000 to 1000000)",
                  [](GameObject* o) {
                      // 1e39 is above the largest float, about 3.4e38, and would become infinite.
                      // The limit of a million refuses it long before that, and the size is kept.
                      EXPECT_FLOAT_EQ(o->getComponent<engine::RectTransform>()->sizeDelta.x, 4);
                  }},
        NodeValue{"a scale past float", R"({"name": "S", "scale": [1e300, 1], "active": false})",
                  R"(page.json: "S.scale" should be [x, y] or [x, y, z] of numbers)",
                  [](GameObject* o) {
                      // 1e300 does not fit a float either. The scale stays 1, and "active": false
                      // on the same node still applies.
                      EXPECT_FLOAT_EQ(o->transform().localScale.x, 1);
                      EXPECT_FALSE(o->activeSelf());
                  }}),
    [](const ::testing::TestParamInfo<NodeValue>& info) {
        // GoogleTest allows just letters, digits and underscores in these names, so "a font size
        // past any int" becomes "a_font_size_past_any_int". The cast to unsigned char is needed
        // because isalnum is undefined for negative values.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace
