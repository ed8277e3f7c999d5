// Localization: the resource's tables, the language choice by index, by name and by the
// system language, the observers and their update around scene loads, and the shipped
// resource itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "../support/temp_store.hpp"
#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "framework/image_observer.hpp"
#include "framework/language_handler.hpp"
#include "framework/text_reader.hpp"
#include "framework/ui_text_observer.hpp"

using Localization::TextReader;

namespace {
// Runs `read` when it wakes.
class Probe : public engine::Behaviour {
  public:
    std::function<void()> read;
    void OnEnable() override {
        if (read) read();
    }
};
}  // namespace

class LocalizationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Log::initConsole();
        LanguageHandler::ResetStatics();
        readerObj = engine::GameObject::create("TextReader");
        reader = readerObj->addComponent<TextReader>();
    }
    void TearDown() override { LanguageHandler::ResetStatics(); }
    void load(const std::string& text) { reader->LoadText(text); }

    TempStore store;
    engine::Runtime rt;
    engine::GameObject* readerObj = nullptr;
    TextReader* reader = nullptr;
};

TEST_F(LocalizationTest, ResourceRowsBecomeOneTablePerLanguage) {
    load(
        "KEY\t English \tHindi\r\n"
        "Yes\tYes\tहाँ\r\n"
        "Yes\tYES AGAIN\tदूसरा\n"  // a second row of a key: the first one wins
        "Short\tOnly English\n"   // no Hindi cell
        "Spaced\t  kept  \t\n"    // texts are taken as they stand; an empty cell is a text
        "\n");
    ASSERT_EQ(TextReader::numberOfLanguages, 2);
    ASSERT_EQ(reader->allLanguages.size(), 2u);
    EXPECT_EQ(reader->allLanguages[0].name, "ENGLISH");
    EXPECT_EQ(reader->allLanguages[1].name, "HINDI");
    struct Case {
        int language;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {0, "Yes", "Yes"},  {1, "Yes", "हाँ"},          {0, "Short", "Only English"},
        {1, "Short", ""},   {0, "Spaced", "  kept  "}, {1, "Spaced", ""},
        {0, "Missing", ""},
    };
    for (const Case& c : cases) {
        LanguageHandler::SetLanguageIndex(c.language);
        EXPECT_EQ(LanguageHandler::GetCurrentLanguageText(c.key), c.text)
            << c.key << " in language " << c.language;
    }
    EXPECT_EQ(reader->allLanguages[1].keyValuePair.count("Short"), 0u);
    EXPECT_EQ(reader->allLanguages[1].keyValuePair.count("Spaced"), 1u);
}

TEST_F(LocalizationTest, AnEmptyResourceGivesEmptyTexts) {
    load("");
    EXPECT_EQ(TextReader::numberOfLanguages, 0);
    EXPECT_EQ(LanguageHandler::GetCurrentLanguageText("Yes"), "");
    LanguageHandler::SetLanguageIndex(3);  // an index past the languages
    EXPECT_EQ(LanguageHandler::GetCurrentLanguageText("Yes"), "");
}

TEST_F(LocalizationTest, LanguageByNameAndByTheSystemLanguage) {
    load("KEY\tEnglish\tHindi\tFrench\nYes\tYes\tहाँ\tOui\n");
    LanguageHandler::SetLanguageIndex(std::string("french"));
    EXPECT_EQ(LanguageHandler::currentLanguageIndex(), 2);
    LanguageHandler::SetLanguageIndex(std::string("Klingon"));  // no such column: stays
    EXPECT_EQ(LanguageHandler::currentLanguageIndex(), 2);
    LanguageHandler::SetLanguageIndex(std::string("english"));
    EXPECT_EQ(LanguageHandler::currentLanguageIndex(), 0);

    // First run: no stored choice, so the system language decides when it has a column.
    struct Case {
        const char* locale;
        int index;
        bool stored;
    };
    const Case cases[] = {
        {"hi_IN.UTF-8", 1, true}, {"fr_FR.UTF-8", 2, true}, {"ja_JP.UTF-8", 0, false}};
    const char* saved = std::getenv("LC_ALL");
    const std::string savedValue = saved ? saved : "";
    for (const Case& c : cases) {
        engine::Prefs::deleteKey("LanguageIndex");
        setenv("LC_ALL", c.locale, 1);
        LanguageHandler::SetLanguageIndex();
        EXPECT_EQ(LanguageHandler::currentLanguageIndex(), c.index) << c.locale;
        EXPECT_EQ(engine::Prefs::hasKey("LanguageIndex"), c.stored) << c.locale;
    }
    // A stored choice is kept whatever the system says.
    LanguageHandler::SetLanguageIndex(2);
    setenv("LC_ALL", "hi_IN.UTF-8", 1);
    LanguageHandler::SetLanguageIndex();
    EXPECT_EQ(LanguageHandler::currentLanguageIndex(), 2);
    if (saved)
        setenv("LC_ALL", savedValue.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST_F(LocalizationTest, ObserversFollowTheLanguageAndWaitForASceneLoad) {
    load("KEY\tEnglish\tHindi\tGerman\nYes\tYes\tहाँ\tJa\n");
    engine::SceneManager::registerScene("A", [] {});
    static std::string seenDuringLoad;
    seenDuringLoad.clear();
    engine::SceneManager::registerScene("B", [] {
        engine::GameObject* label = engine::GameObject::create("Label");
        auto* text = label->addComponent<engine::Text>();
        text->text = "unset";
        label->addComponent<UITextObserver>()->key = "Yes";
        // Wakes after the label, still inside the load.
        engine::GameObject::create("Probe")->addComponent<Probe>()->read = [text] {
            seenDuringLoad = text->text;
        };
    });
    engine::GameObject* handlerObj = engine::GameObject::create("LanguageHandler");
    engine::dontDestroyOnLoad(handlerObj);
    dontDestroyOnLoad(readerObj);
    handlerObj->addComponent<LanguageHandler>();
    engine::SceneManager::loadScene("A");
    rt.step();
    LanguageHandler::SetLanguageIndex(2);
    EXPECT_FALSE(LanguageHandler::isSceneLoading);

    // Enabled outside a load: the text comes at once, and with every change.
    engine::GameObject* now = engine::GameObject::create("Now");
    engine::dontDestroyOnLoad(now);
    now->setActive(false);
    auto* nowText = now->addComponent<engine::Text>();
    now->addComponent<UITextObserver>()->key = "Yes";
    now->setActive(true);
    EXPECT_EQ(nowText->text, "Ja");
    LanguageHandler::SetLanguageIndex(1);
    EXPECT_EQ(nowText->text, "हाँ");

    // Enabled during a load: nothing until the load has finished, then the current text.
    engine::SceneManager::loadScene("B");
    rt.step();
    EXPECT_EQ(seenDuringLoad, "unset");
    engine::GameObject* label = engine::GameObject::find("Label");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->getComponent<engine::Text>()->text, "हाँ");
    EXPECT_FALSE(LanguageHandler::isSceneLoading);
    EXPECT_EQ(LanguageHandler::observers.size(), 2u);

    // Disabled observers are off the list and keep their last text.
    now->setActive(false);
    LanguageHandler::SetLanguageIndex(0);
    EXPECT_EQ(nowText->text, "हाँ");
    EXPECT_EQ(label->getComponent<engine::Text>()->text, "Yes");
}

TEST_F(LocalizationTest, ImageObserverShowsTheLanguagesSprite) {
    load("KEY\tEnglish\tHindi\tGerman\nflag\ta\tb\tc\n");
    LanguageHandler::isSceneLoading = false;
    LanguageHandler::SetLanguageIndex(2);
    engine::GameObject* o = engine::GameObject::create("Flag");
    auto* img = o->addComponent<engine::Image>();
    auto* obs = o->addComponent<ImageObserver>();
    obs->key = "flag";
    obs->targetImg = img;
    obs->sourceSprites = {"flag_en", "flag_hi", "flag_de"};
    LanguageHandler::UpdateLanguageText();
    EXPECT_EQ(img->sprite, "flag_de");
    LanguageHandler::SetLanguageIndex(7);  // no sprite for it: the picture stays
    EXPECT_EQ(img->sprite, "flag_de");
}

// Every text the framework asks for has a translation in every shipped language, and the
// resource names the five languages.
TEST(ShippedLanguages, EveryFrameworkTextIsTranslated) {
    engine::Log::initConsole();
    engine::Runtime rt;
    TempStore store;
    auto* reader = engine::GameObject::create("TextReader")->addComponent<TextReader>();
    std::vector<std::string> names;
    for (const auto& l : reader->allLanguages) names.push_back(l.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ENGLISH", "HINDI", "SPANISH", "FRENCH", "GERMAN"}));
    const char* const keys[] = {"Please Update The Game To Latest Version",
                                "Update",
                                "Cancel",
                                "Do you want to exit",
                                "Yes",
                                "No",
                                "Internet Not Available",
                                "Network Not Available",
                                "Please Wait Ad Loading",
                                "Facebook App Not Installed",
                                "WhatsApp Not Installed",
                                "Twitter App Not Installed",
                                "Instagram App Not Installed",
                                "Thank You for Your Feedback",
                                "Authentication Failed",
                                "Please Agree User Agreement",
                                "Please Agree Privacy Policy",
                                "Please Select At Least One Friend"};
    for (const auto& language : reader->allLanguages)
        for (const char* key : keys) {
            auto it = language.keyValuePair.find(key);
            ASSERT_NE(it, language.keyValuePair.end()) << key << " in " << language.name;
            EXPECT_FALSE(it->second.empty()) << key << " in " << language.name;
        }
    // Every row has a text in each language (no short or empty cells).
    for (const auto& [key, english] : reader->allLanguages.front().keyValuePair)
        for (const auto& language : reader->allLanguages)
            EXPECT_FALSE(language.keyValuePair.count(key) == 0 ||
                         language.keyValuePair.at(key).empty())
                << key << " in " << language.name;
}
