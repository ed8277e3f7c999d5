// Content documents with keys of the wrong type or out of range: the game still starts, the
// log names the document, the key and what was expected, and the built-in value stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/game_content.hpp"
#include "app/game_scene.hpp"
#include "engine/engine.hpp"
#include "engine/json_file.hpp"
#include "engine/physics.hpp"
#include "race/game_controller.hpp"
#include "screens/page_settings.hpp"
#include "screens/ui_manager.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_store.hpp"

namespace {

// `text` replaces the whole document, unlike a change to one field, so the keys it leaves out are
// missing as well.
struct WrongDocument {
    const char* name;
    const char* file;  // under the content folder
    const char* text;
    std::vector<std::string> logged;  // what the log must say
};

void PrintTo(const WrongDocument& d, std::ostream* os) {
    *os << d.name;
}

class WrongTypedKeys : public ::testing::TestWithParam<WrongDocument> {};

// The game is run through the start of its scene, not just through the loaders, because some of
// these documents belong to the pages that come up with it. Each row then checks the log, and the
// rows with page settings also check the values kept.
TEST_P(WrongTypedKeys, AreLoggedAndTheGameStartsWithTheBuiltInValue) {
    const WrongDocument& c = GetParam();
    engine::Log::initConsole();
    TempStore store;
    const std::filesystem::path assets = store.folder() / "assets";
    // The whole content folder is copied, subfolders included, so the scene finds its other
    // documents and the shipped ones are never written to.
    std::filesystem::copy(GameContent::defaultFolder(), assets,
                          std::filesystem::copy_options::recursive);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // loads below.
    std::ofstream(assets / c.file, std::ios::trunc) << c.text;

    // Made before the loads and kept until the end, so it covers messages from loading as well as
    // from the running scene.
    LogCapture log;
    // Static members outlive a test in the same process. Without the resets,
    // `GameController::main` could still point to the controller of an earlier row and the null
    // check below would prove nothing.
    GameController::ResetStatics();
    UIManager::ResetStatics();
    GameContent content = GameContent::load(assets);
    const PageSettings settings = PageSettings::load(assets);
    {
        // `rt` and `physics` live only in this block. `physics` is built on `rt` and, declared
        // after it, is destroyed first; `content` and `settings` are declared outside and outlive
        // both.
        engine::Runtime rt;
        engine::PhysicsWorld physics(rt);
        // The scene is loaded by name, so it has to be registered first.
        app::registerScenes(content);
        engine::SceneManager::loadScene(app::kGameScene);
        rt.run(3);
        // These are ASSERTs because the pointers are dereferenced right after; a failure leaves
        // the test and still destroys the locals of the block.
        ASSERT_NE(GameController::main, nullptr);
        UIManager* ui = GameController::main->_ui;
        ASSERT_NE(ui, nullptr);
        // The other rows keep the shipped links, so the check holds for this document alone.
        // `file` is a `const char*`, and without the conversion == would compare addresses.
        if (std::string(c.file) == "ui/links.json") {
            EXPECT_EQ(ui->moreGamesUrl, "");
        }
    }
    // A default-constructed `PageSettings` holds the built-in values, so the numbers need not be
    // repeated here.
    const PageSettings builtIn;
    if (std::string(c.file) == "rewards.json") {
        EXPECT_EQ(settings.missionReward, builtIn.missionReward);
        EXPECT_EQ(settings.videoCoins, builtIn.videoCoins);
        EXPECT_EQ(settings.videoKeys, builtIn.videoKeys);
    }
    if (std::string(c.file) == "garage.json") {
        EXPECT_EQ(settings.firstOffer.price, builtIn.firstOffer.price);
    }
    // Searched after the block, when the scene has run and been taken down.
    for (const std::string& line : c.logged) {
        EXPECT_NE(log.text().find(line), std::string::npos) << line << "\n" << log.text();
    }
}

// One document can hold several wrong keys and each must get its own message, so reading goes on
// after the first. A container of the wrong type gives a message for itself: "hint" as a list is
// reported once, as not an object. 1e300 is a valid JSON number but far outside the ranges, so it
// tests the range check and not the parser.
INSTANTIATE_TEST_SUITE_P(
    Table, WrongTypedKeys,
    ::testing::Values(
        WrongDocument{"links",
                      "ui/links.json",
                      R"({"privacy_policy": 5, "more_games": ["https://a.test"]})",
                      {R"(ui/links.json: "privacy_policy" should be a text, not 5)",
                       R"(ui/links.json: "more_games" should be a text, not array)"}},
        WrongDocument{
            "tutorial",
            "ui/tutorial.json",
            R"({"hint": {"offset": "up", "spacing": "wide",
                                   "lines": [{"text": 5, "size": "big", "color": false}]}})",
            {R"(ui/tutorial.json: "offset" should be [x, y, z] of numbers from -1000 to 1000, not "up")",
             R"(ui/tutorial.json: "spacing" should be a number)",
             R"(ui/tutorial.json: "text" should be a text, not 5)",
             R"(ui/tutorial.json: "size" should be a number)",
             R"(ui/tutorial.json: "color" should be a text, not false)"}},
        WrongDocument{"tutorial hint",
                      "ui/tutorial.json",
                      R"({"hint": [1, 2]})",
                      {R"(ui/tutorial.json: "hint" should be an object, not array)"}},
        WrongDocument{"animators",
                      "ui/animators.json",
                      R"({"animators": [
                           {"object": "Menu", "RUITweener": {"targets": [
                             {"animtype": 3, "local": "yes", "time": "soon"}]}},
                           {"object": "Menu", "VideoPlayerScript": {"clip": 1, "available": "no"}},
                           {"object": "Menu", "MoveMe_EffectUI": {"randomWaitTime": 1e300}}]})",
                      {R"(ui/animators.json: "animtype" should be a text, not 3)",
                       R"(ui/animators.json: "local" should be true or false)",
                       R"(ui/animators.json: "time" should be a number)",
                       R"(ui/animators.json: "clip" should be a text, not 1)",
                       R"(ui/animators.json: "available" should be true or false)",
                       R"(ui/animators.json: "randomWaitTime" should be a number from)"}},
        WrongDocument{
            "negative rewards",
            "rewards.json",
            R"({"mission_reward": -5, "video_coins": -1, "video_keys": "three"})",
            {R"(rewards.json: "mission_reward" should be a whole number from 0 to)",
             R"(rewards.json: "video_coins" should be a whole number from 0 to)",
             R"(rewards.json: "video_keys" should be a whole number from 0 to 2147483647, not "three")"}},
        WrongDocument{
            "level lengths out of range",
            "levels.json",
            R"({"missiontargets": [330, 1e300, -4]})",
            {R"(levels.json: "missiontargets" should be a list of whole numbers from 1 to 1000000)"}},
        WrongDocument{
            "negative price",
            "garage.json",
            R"({"first_offer": {"price": -100}})",
            {R"(garage.json: "first_offer.price" should be a whole number from 0 to 2147483647, not -100)"}}));

TEST(JsonDepth, DocumentsNestedTooDeeplyAreRefused) {
    // Each step opens two containers, an object and its list, and the leaf adds one more object,
    // so `depth` steps give 2 * depth + 1 open containers.
    const auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += R"({"name": "n", "children": [)";
        text += R"({"name": "leaf"})";
        for (int i = 0; i < depth; ++i) text += "]}";
        return text;
    };
    // Each level of a UI tree is an object and its children list.
    EXPECT_TRUE(engine::parseJsonText(nested(engine::kMaxJsonDepth / 2 - 1)).ok());
    // This gives 200001 open containers. Such a text must come back as an ordinary error, where a
    // reader that recursed without a limit could run out of stack.
    const engine::JsonFile deep = engine::parseJsonText(nested(100000));
    EXPECT_FALSE(deep.ok());
    EXPECT_NE(deep.error.find("nested deeper than 64"), std::string::npos) << deep.error;
}

// The limit counts open containers: a container, key or value inside more than 64 open ones is
// refused, wherever in the document it sits; the same texts a level shallower are read.
TEST(JsonDepth, TheLimitCountsOpenContainers) {
    // `n` levels of open/close around `inner`, the whole between `before` and `after`.
    const auto wrap = [](int n, const char* open, const char* close, const char* inner,
                         const char* before = "", const char* after = "") {
        // For example wrap(2, "[", "]", "1", "[1, ", "]") gives "[1, [[1]]]". A bracket in
        // `before` counts as one more level on top of `n`.
        std::string text = before;
        for (int i = 0; i < n; ++i) text += open;
        text += inner;
        for (int i = 0; i < n; ++i) text += close;
        text += after;
        return text;
    };
    const int limit = engine::kMaxJsonDepth;
    struct Case {
        const char* what;
        std::string text;
        bool ok;
    };
    // With a limit of 64, the 65th empty list is still read because it sits inside 64 open ones,
    // and the 66th is refused. A number inside 64 lists is read, inside 65 it is not. For a key
    // the object itself counts: 63 lists and the object make 64, 64 lists and the object make 65.
    // In the later member the outer list and 64 inner ones make 65. The last row reaches 64,
    // closes them and goes on, which shows that closing a container lowers the count.
    const Case cases[] = {
        {"empty lists, one per level", wrap(limit + 1, "[", "]", ""), true},
        {"one empty list too many", wrap(limit + 2, "[", "]", ""), false},
        {"a number at the limit", wrap(limit, "[", "]", "1"), true},
        {"a number past the limit", wrap(limit + 1, "[", "]", "1"), false},
        {"a text past the limit", wrap(limit + 1, "[", "]", R"("a")"), false},
        {"a key at the limit", wrap(limit - 1, "[", "]", R"({"k": null})"), true},
        {"a key past the limit", wrap(limit, "[", "]", R"({"k": null})"), false},
        {"deep in a later member", wrap(limit, "[", "]", "true", "[1, ", "]"), false},
        {"a deep list closed, then a shallow value", wrap(limit - 1, "[", "]", "0", "[", ", 2]"),
         true},
    };
    for (const Case& c : cases) {
        const engine::JsonFile f = engine::parseJsonText(c.text);
        EXPECT_EQ(f.ok(), c.ok) << c.what << ": " << f.error;
        // A refused row must fail for its depth, not for a slip in the text built here.
        if (!c.ok) {
            EXPECT_NE(f.error.find("nested deeper than 64"), std::string::npos) << c.what;
        }
    }
    // Broken text still gives the parser's own message.
    const engine::JsonFile broken = engine::parseJsonText(R"({"a": [1, 2})");
    EXPECT_FALSE(broken.ok());
    EXPECT_NE(broken.error.find("parse error"), std::string::npos) << broken.error;
}

}  // namespace
