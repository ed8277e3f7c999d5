// The screens: the page switcher, the level map with its timings, Play, the tutorial overlay,
// settings, the in-race display and the way back to the menu, on the shipped pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "engine/ui_document.hpp"
#include "framework/plugin_manager.hpp"
#include "platform/url_opener.hpp"
#include "presentation/audio_controller.hpp"
#include "race/game_controller.hpp"
#include "screens/ui_manager.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_store.hpp"

using engine::GameObject;

namespace {

class ScreensTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Log::initConsole();
        GameController::ResetStatics();
        UIManager::ResetStatics();
        engine::AudioSource::listenerVolume = 1;
        platform::UrlOpener::setLauncher([this](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return true;
        });
    }
    void TearDown() override {
        platform::UrlOpener::setLauncher(nullptr);
        engine::AudioSource::listenerVolume = 1;
    }

    // Loads a level scene for `missionId` and runs its first frame (every Start).
    void load(int missionId, bool withHub = false) {
        GameController::setCurrentMissionId(missionId);
        if (withHub && !PluginManager::Instance)
            GameObject::create("Hub")->addComponent<PluginManager>();
        sceneName = "Level" + std::to_string(++loads);
        engine::SceneManager::registerScene(sceneName, [this] { build(); });
        engine::SceneManager::loadScene(sceneName);
        rt.step();
    }

    void build() {
        GameObject* g = GameObject::create("GameController");
        audio = g->addComponent<AudioController>();
        gc = g->addComponent<GameController>();
        gc->missiontargets = {100000};
        GameObject* canvas = GameObject::create("UI");
        canvas->addComponent<engine::Canvas>();
        canvas->addComponent<engine::RectTransform>()->stretch();
        ui = canvas->addComponent<UIManager>();
        for (int i = 0; i < UIManager::kPageCount; ++i) {
            GameObject* page = engine::ui::buildFile(
                std::string(LANERUSH_ASSET_DIR) + "/ui/pages/" + UIManager::kPageFiles[i] + ".json",
                &canvas->transform());
            if (!page) page = GameObject::create(UIManager::kPageNames[i], &canvas->transform());
            page->setActive(false);
            ui->Screens.push_back(page);
        }
        ui->privacyPolicyUrl = "https://example.com/privacy";
        ui->BindPages();
        ui->helpobj = GameObject::createTemplate("Tutorial");
        GameObject::create("Hint", &ui->helpobj->transform())
            ->addComponent<engine::TextMesh>()
            ->text = "HOLD TO OVERTAKE";
        gc->_ui = ui;
        camera = GameObject::create("Main Camera")->addComponent<engine::Camera>();
    }

    int buttonSounds() const {
        const auto& shots = audio->src2->oneShotsPlayed();
        return static_cast<int>(std::count_if(shots.begin(), shots.end(), [&](const auto& c) {
            return c.name == audio->_button.name;
        }));
    }
    std::vector<int> activePages() const {
        std::vector<int> out;
        for (size_t i = 0; i < ui->Screens.size(); ++i)
            if (ui->Screens[i]->activeSelf()) out.push_back(static_cast<int>(i));
        return out;
    }
    engine::Transform* node(int i) const { return ui->LevelParent->getChild(i); }
    engine::Transform* marker() const { return ui->LevelParent->getChild(6); }
    int highlightedNode() const {
        int found = -1;
        for (int i = 0; i < 6; ++i)
            if (node(i)->gameObject()->getComponent<engine::Image>()->sprite == ui->Highlight) {
                EXPECT_EQ(found, -1) << "one node is highlighted";
                found = i;
            }
        return found;
    }
    std::vector<std::string> nodeLabels() const {
        std::vector<std::string> out;
        for (int i = 0; i < 6; ++i)
            out.push_back(node(i)->getChild(0)->gameObject()->getComponent<engine::Text>()->text);
        return out;
    }
    // Runs frames until `seconds` of game time have passed since now.
    void runSeconds(float seconds) { rt.run(static_cast<int>(seconds * 60.0f + 0.5f)); }
    engine::Button* button(int page, const char* path) const {
        return engine::ui::find<engine::Button>(ui->Screens[static_cast<size_t>(page)], path);
    }
    const std::vector<std::string>& reports() const {
        return PluginManager::Instance->reachedPages;
    }

    TempStore store;
    engine::Runtime rt;
    int loads = 0;
    std::string sceneName;
    GameController* gc = nullptr;
    AudioController* audio = nullptr;
    UIManager* ui = nullptr;
    engine::Camera* camera = nullptr;
    std::vector<std::vector<std::string>> launched;
};

std::vector<std::string> labelsFrom(int first) {
    std::vector<std::string> out;
    for (int i = 0; i < 6; ++i) out.push_back(std::to_string(first + i));
    return out;
}

}  // namespace

// The map as the menu first shows it, and when Play comes alive, for the ways a level can
// have been reached.
TEST_F(ScreensTest, LevelMapByHowTheLevelWasReached) {
    struct Case {
        const char* what;
        int previousMap;  // mlevelno left by the previous level (-1: a fresh process)
        int status;       // how the previous level ended
        int missionId;
        int firstLabel;
        int shownNode, shownStart;  // at load
        bool animated;
        int settledNode, settledStart;  // once Play is live
        float playAfter;                // seconds
    };
    const Case cases[] = {
        {"first launch", -1, 0, 0, 1, 0, 1, false, 0, 1, 1.0f},
        {"after completing level 3", 2, 1, 3, 1, 2, 3, true, 3, 4, 4.0f},
        {"after completing level 6", 5, 1, 6, 7, 0, 7, false, 0, 7, 1.0f},
        {"after running out of fuel in level 4", 3, 2, 3, 1, 3, 4, false, 3, 4, 1.0f},
        {"a fresh process at level 4", -1, 1, 3, 1, 3, 4, false, 3, 4, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UIManager::mlevelno = c.previousMap;
        UIManager::statuscheck = static_cast<std::uint8_t>(c.status);
        load(c.missionId);
        EXPECT_EQ(UIManager::statuscheck, 0) << "reset at every start";
        EXPECT_EQ(UIManager::mlevelno, c.missionId);
        EXPECT_EQ(nodeLabels(), labelsFrom(c.firstLabel));
        EXPECT_EQ(highlightedNode(), c.shownNode);
        EXPECT_EQ(ui->startlevel->text, std::to_string(c.shownStart));
        EXPECT_EQ(ui->targetlevel->text, std::to_string(c.shownStart + 1));
        EXPECT_EQ(marker()->localScale.x, c.animated ? 1.0f : 0.0f);
        if (c.animated) {
            engine::Vector3 from = node(c.shownNode)->localPosition;
            EXPECT_EQ(marker()->localPosition, from) << "the marker starts on the node just won";
            runSeconds(1.95f);
            EXPECT_EQ(marker()->localPosition, from) << "it waits 2 s";
            runSeconds(1.05f);
            const float x = marker()->localPosition.x;
            EXPECT_GT(x, from.x);
            EXPECT_LT(x, node(c.settledNode)->localPosition.x) << "still walking at 3 s";
            EXPECT_FALSE(ui->gameplaystart);
            rt.run(59);
            EXPECT_FALSE(ui->gameplaystart) << "a frame before 4 s";
            rt.step();
        } else {
            rt.run(static_cast<int>(c.playAfter * 60) - 1);
            EXPECT_FALSE(ui->gameplaystart) << "a frame before " << c.playAfter << " s";
            rt.step();
        }
        EXPECT_TRUE(ui->gameplaystart);
        EXPECT_EQ(highlightedNode(), c.settledNode);
        EXPECT_EQ(ui->startlevel->text, std::to_string(c.settledStart));
        EXPECT_EQ(marker()->localScale.x, 0.0f) << "the marker is hidden once the map settled";
    }
}

TEST_F(ScreensTest, StoredMissionIdsTheMapCannotShowAreClamped) {
    // A damaged or hand-edited store: the level number, the map nodes and the marker walk are
    // all computed from this value.
    const std::pair<int, int> cases[] = {
        {2147483647, GameController::kMaxMissionId},
        {2147483646, GameController::kMaxMissionId},
        {-5, 0},
        {-2147483647 - 1, 0},
    };
    for (const auto& [stored, shown] : cases) {
        SCOPED_TRACE(stored);
        UIManager::mlevelno = 2;
        UIManager::statuscheck = 1;  // back from a completed level: the marker walks
        engine::Prefs::setInt("CMissionId", stored);
        sceneName = "Level" + std::to_string(++loads);
        engine::SceneManager::registerScene(sceneName, [this] { build(); });
        engine::SceneManager::loadScene(sceneName);
        rt.step();
        EXPECT_EQ(GameController::CurrentMissionId(), shown);
        runSeconds(4.5f);
        EXPECT_TRUE(ui->gameplaystart);
        EXPECT_EQ(ui->startlevel->text, std::to_string(shown + 1));
        EXPECT_EQ(ui->targetlevel->text, std::to_string(shown + 2));
    }
}

TEST_F(ScreensTest, PageSwitcherShowsOnePageAndPlaysTheButtonSound) {
    load(1);
    EXPECT_EQ(activePages(), std::vector<int>{UIManager::kMenu}) << "the menu opens at load";
    EXPECT_EQ(buttonSounds(), 1) << "the menu is opened through the page switcher";
    struct Case {
        int index;
        std::vector<int> shown;
    };
    const Case cases[] = {
        {UIManager::kSettings, {UIManager::kSettings}},
        {UIManager::kInRace, {UIManager::kInRace}},
        {-1, {}},
        {UIManager::kMenu, {UIManager::kMenu}},
        {UIManager::kNoPage, {}},
        {UIManager::kGarage, {UIManager::kGarage}},
    };
    int sounds = buttonSounds();
    for (const Case& c : cases) {
        ui->ShowScreen(c.index);
        EXPECT_EQ(activePages(), c.shown) << "page " << c.index;
        EXPECT_EQ(buttonSounds(), ++sounds) << "page " << c.index;
    }
    // The menu's buttons open their pages.
    const std::pair<const char*, int> buttons[] = {{"Buttons/Garage", UIManager::kGarage},
                                                   {"Buttons/PiggyBank", UIManager::kPiggyBank},
                                                   {"Buttons/Missions", UIManager::kMissions},
                                                   {"SettingsButton", UIManager::kSettings}};
    for (const auto& [path, page] : buttons) {
        ui->ShowScreen(UIManager::kMenu);
        ASSERT_NE(button(UIManager::kMenu, path), nullptr) << path;
        button(UIManager::kMenu, path)->click();
        EXPECT_EQ(activePages(), std::vector<int>{page}) << path;
    }
    button(UIManager::kSettings, "Panel/Close")->click();
    EXPECT_EQ(activePages(), std::vector<int>{UIManager::kMenu});
}

TEST_F(ScreensTest, WithoutARaceControllerPagesSwitchSilently) {
    load(1);
    const int sounds = buttonSounds();
    GameObject* controller = gc->gameObject();
    engine::destroy(gc);
    rt.step();
    ASSERT_EQ(GameController::main, nullptr);
    ui->ShowScreen(UIManager::kSettings);
    EXPECT_EQ(activePages(), std::vector<int>{UIManager::kSettings});
    EXPECT_EQ(controller->getComponent<AudioController>(), audio);
    EXPECT_EQ(buttonSounds(), sounds);
}

TEST_F(ScreensTest, PlayIsInertUntilTheMapHasSettled) {
    load(1);
    const int sounds = buttonSounds();
    button(UIManager::kMenu, "Play")->click();
    EXPECT_EQ(activePages(), std::vector<int>{UIManager::kMenu}) << "no page change";
    EXPECT_EQ(buttonSounds(), sounds) << "no sound";
    EXPECT_NE(audio->src1->clip.name, "gameplay") << "the race has not started";
    runSeconds(1.0f);
    button(UIManager::kMenu, "Play")->click();
    EXPECT_EQ(activePages(), std::vector<int>{UIManager::kInRace});
    EXPECT_EQ(audio->src1->clip.name, "gameplay") << "StartPlay ran";
}

TEST_F(ScreensTest, TutorialOverlayOnlyOnTheFirstLevel) {
    load(0);
    ASSERT_NE(ui->help, nullptr);
    EXPECT_TRUE(ui->isonhelp);
    EXPECT_EQ(ui->help->transform().parent(), &camera->transform());
    EXPECT_EQ(ui->help->transform().localPosition, engine::Vector3(0, 1.4f, 0));
    EXPECT_EQ(ui->help->transform().localScale, engine::Vector3::zero());
    runSeconds(1.0f);
    EXPECT_EQ(ui->help->transform().localScale, engine::Vector3::zero()) << "until Play";
    ui->PlayClick();
    runSeconds(1.0f);
    const float half = ui->help->transform().localScale.x;
    EXPECT_GT(half, 0.2f);
    EXPECT_LT(half, 0.8f);
    runSeconds(1.1f);
    EXPECT_NEAR(ui->help->transform().localScale.x, 1.0f, 1e-4f) << "grown over 2 s";
    const engine::ObjectId overlay = ui->help->instanceId();
    ui->RemoveHelp();
    EXPECT_EQ(ui->help, nullptr);
    EXPECT_FALSE(ui->isonhelp);
    rt.step();
    EXPECT_FALSE(engine::isAlive(overlay)) << "the overlay is destroyed";
    ui->RemoveHelp();  // a second removal is harmless

    load(1);
    EXPECT_EQ(ui->help, nullptr);
    EXPECT_FALSE(ui->isonhelp);
}

TEST_F(ScreensTest, SettingsSwitchesAndTheirReports) {
    load(1, /*withHub=*/true);
    struct Case {
        bool audioOff;
        bool on1, on2;
        float volume;
    };
    for (const Case& c : {Case{true, false, true, 0.0f}, Case{false, true, false, 1.0f}}) {
        ui->ToggleAudio(c.audioOff);
        EXPECT_EQ(ui->audiosw1->activeSelf(), c.on1);
        EXPECT_EQ(ui->audiosw2->activeSelf(), c.on2);
        EXPECT_EQ(engine::AudioSource::listenerVolume, c.volume);
        EXPECT_EQ(reports().back(), "settings_page_audio");
    }
    for (bool off : {true, false}) {
        ui->ToggleVibrate(off);
        EXPECT_EQ(ui->vibsw1->activeSelf(), !off);
        EXPECT_EQ(ui->vibsw2->activeSelf(), off);
        EXPECT_EQ(GameController::VibrateMode(), !off);
        EXPECT_EQ(reports().back(), "settings_page_vibration");
    }

    // Sound off, then the page opens: the volume stays 0 and the "off" face shows.
    ui->ShowScreen(UIManager::kSettings);
    button(UIManager::kSettings, "Panel/Sound/On")->click();
    ASSERT_EQ(engine::AudioSource::listenerVolume, 0.0f);
    ui->ShowScreen(UIManager::kMenu);
    const size_t before = reports().size();
    ui->ShowScreen(UIManager::kSettings);
    EXPECT_EQ(engine::AudioSource::listenerVolume, 0.0f);
    EXPECT_FALSE(ui->audiosw1->activeSelf());
    EXPECT_TRUE(ui->audiosw2->activeSelf());
    ASSERT_EQ(reports().size(), before + 2);
    EXPECT_EQ(reports()[before], "settings_page_audio");
    EXPECT_EQ(reports()[before + 1], "menu_page_settings");
    button(UIManager::kSettings, "Panel/Sound/Off")->click();
    EXPECT_EQ(engine::AudioSource::listenerVolume, 1.0f);
}

TEST_F(ScreensTest, VibrationFacesStartFromTheStoredSetting) {
    for (bool vibrate : {true, false}) {
        GameController::setVibrateMode(vibrate);
        load(1);
        EXPECT_EQ(ui->vibsw1->activeSelf(), vibrate);
        EXPECT_EQ(ui->vibsw2->activeSelf(), !vibrate);
    }
}

TEST_F(ScreensTest, MenuReportsAndShowsTheCoins) {
    GameController::setCoins(120);
    load(1, /*withHub=*/true);
    EXPECT_EQ(ui->MenuCoins->text, "120");
    EXPECT_EQ(std::count(reports().begin(), reports().end(), "menu_page"), 1);
    gc->levelgainedcoins = 30;
    GameController::setCoins(150);
    ui->UpdateCoins();
    EXPECT_EQ(ui->InGCoins->text, "30");
    EXPECT_EQ(ui->MenuCoins->text, "150");
}

TEST_F(ScreensTest, ReportsAreSkippedWithoutTheHub) {
    load(1);
    ASSERT_EQ(PluginManager::Instance, nullptr);
    ui->ShowScreen(UIManager::kSettings);
    ui->ToggleVibrate(true);
    EXPECT_EQ(activePages(), std::vector<int>{UIManager::kSettings});
}

TEST_F(ScreensTest, FuelBarMovesHalfWayAndTurnsRedAtOrBelowFortyFivePercent) {
    load(1);
    struct Case {
        float old, val, expected;
        bool red;
    };
    const Case cases[] = {
        {0.46f, 0.40f, 0.43f, true},  {1.0f, 1.0f, 1.0f, false},  {0.50f, 0.42f, 0.46f, false},
        {0.20f, 0.80f, 0.50f, false}, {0.90f, 0.0f, 0.45f, true},
    };
    for (const Case& c : cases) {
        ui->fuelbar->fillAmount = c.old;
        ui->SetFuelProgress(c.val);
        EXPECT_NEAR(ui->fuelbar->fillAmount, c.expected, 1e-6f) << c.old << " -> " << c.val;
        const engine::Color want = c.red ? engine::Color{1, 0, 0, 1} : engine::Color{0, 1, 0, 1};
        EXPECT_EQ(ui->fuelbar->color, want) << c.old << " -> " << c.val;
    }
}

TEST_F(ScreensTest, InRaceDisplay) {
    load(1);
    const float x0 = ui->stpos->localPosition.x, x1 = ui->epos->localPosition.x;
    const engine::Vector3 car = ui->car->localPosition;
    for (float f : {0.0f, 0.25f, 1.0f}) {
        ui->SetProgress(f);
        EXPECT_FLOAT_EQ(ui->ingamefillbar->fillAmount, f);
        EXPECT_FLOAT_EQ(ui->car->localPosition.x, x0 + (x1 - x0) * f);
        EXPECT_EQ(ui->car->localPosition.y, car.y) << "only x moves";
    }
    ui->SetBonusText("00:30");
    EXPECT_EQ(ui->bonuslvltimer->getComponent<engine::Text>()->text, "00:30");
    ui->BonusLevelStripOff();
    EXPECT_EQ(ui->strip1->localScale, engine::Vector3::zero());
    EXPECT_EQ(ui->strip2->localScale, engine::Vector3::zero());
    ui->UpdateMissionCount("7");
    EXPECT_EQ(ui->IngameMissions->text, "7");
    ui->ActivateIngameKey(2);
    EXPECT_EQ(ui->keycount->text, "2");
}

TEST_F(ScreensTest, KeyCounterShowsTheKeysHeldAtLoad) {
    GameController::setKeysAvailable(2);
    load(1);
    EXPECT_EQ(ui->keycount->text, "2");
}

TEST_F(ScreensTest, ShowMenuReloadsTheSceneAndCancelsTheMapTimers) {
    load(1);
    const engine::ObjectId first = ui->instanceId();
    ASSERT_TRUE(ui->isInvoking("StartGameplayAtTime"));
    // ShowMenu runs inside a frame, as a button's click does; a late step of the same frame
    // sees what it left before the reload at the end of the frame.
    int soundsBefore = buttonSounds(), soundsAfter = -1;
    bool stillInvoking = true;
    struct Watch : engine::Behaviour {
        std::function<void()> late;
        void LateUpdate() override { late(); }
    };
    auto* watch = GameObject::create("watch")->addComponent<Watch>();
    watch->late = [&] {
        if (soundsAfter >= 0) return;
        soundsAfter = buttonSounds();
        stillInvoking = ui->isInvoking();
    };
    ui->invoke("ShowMenu", 0);
    rt.step();
    EXPECT_EQ(soundsAfter, soundsBefore + 1) << "the button sound";
    EXPECT_FALSE(stillInvoking) << "pending calls are cancelled";
    EXPECT_FALSE(engine::isAlive(first)) << "the scene was reloaded";
    EXPECT_EQ(engine::SceneManager::activeScene().name, sceneName);
    rt.step();
    ASSERT_NE(GameController::main, nullptr);
    ASSERT_NE(GameController::main->_ui, nullptr);
    EXPECT_EQ(GameController::main->_ui->currentscreen, UIManager::kMenu);
}

TEST_F(ScreensTest, RefusedAddressesAreLoggedWithControlCharactersEscaped) {
    LogCapture log;
    EXPECT_FALSE(platform::UrlOpener::open("https://a.test/\n[info] forged line\x1b[2J"));
    const std::string text = log.text();
    EXPECT_NE(text.find("https://a.test/\\x0a[info] forged line\\x1b[2J"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("\n[info] forged"), std::string::npos) << "no raw line break";
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
}

TEST_F(ScreensTest, PrivacyPolicyOpensInTheGameOnAScrollableSheet) {
    load(1);
    ui->privacyPolicyText = "PRIVACY POLICY\n\nWhat the game keeps.\n" + std::string(3000, 'x');
    ui->ShowScreen(UIManager::kSettings);
    ASSERT_NE(ui->privacypage, nullptr);
    EXPECT_FALSE(ui->privacypage->activeSelf());
    button(UIManager::kSettings, "Panel/Privacy")->click();
    EXPECT_TRUE(launched.empty()) << "no browser for a dead address";
    EXPECT_TRUE(ui->privacypage->activeInHierarchy());
    ASSERT_NE(ui->privacybody, nullptr);
    EXPECT_EQ(ui->privacybody->text, ui->privacyPolicyText);
    // The long text makes the content taller than its view, so it scrolls; it opens at the top.
    auto* content =
        ui->privacybody->transform().parent()->gameObject()->getComponent<engine::RectTransform>();
    auto* view = ui->privacyview->gameObject()->getComponent<engine::RectTransform>();
    EXPECT_GT(content->sizeDelta.y, view->sizeDelta.y * 2);
    EXPECT_NEAR(ui->privacyview->normalizedPosition().y, 1.0f, 1e-4f);
    button(UIManager::kSettings, "PrivacyPage/Panel/Close")->click();
    EXPECT_FALSE(ui->privacypage->activeSelf());
    EXPECT_EQ(ui->currentscreen, UIManager::kSettings) << "closing it stays on the settings";
}

TEST_F(ScreensTest, MoreGamesWithoutTheHubOpensOnlyWebAddresses) {
    load(1);
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.com/games", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM/a?b=c", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https:///path", false},
        {"https://example.com/a b", false},
        {"https://example.com/\n--help", false},
        {"--help", false},
        {"", false},
        {"https://@", false},
        {"https://:80", false},
        {"https://user:pass@example.com/", false},
        {"https://user@example.com", false},
        {"https://example.com@evil.test/", false},
        {"https://example.com:8080/a", true},
        {"https://example.com:0/", false},
        {"https://example.com:99999/", false},
        {"https://example.com:80x/", false},
        {"https://[::1]:8080/", true},
        {"https://[/", false},
        {"https://./", false},
        {"https://exa%mple.com/", false},
    };
    for (const Case& c : cases) {
        launched.clear();
        ui->moreGamesUrl = c.url;
        ui->OnMoreGamesClick();
        EXPECT_EQ(platform::UrlOpener::isAllowed(c.url), c.allowed) << c.url;
        EXPECT_EQ(launched.size(), c.allowed ? 1u : 0u) << c.url;
        if (c.allowed && !launched.empty()) {
            EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", c.url}));
        }
    }
}
