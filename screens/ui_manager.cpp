/*
 * Shows one numbered page of the game scene at a time, draws the six-node level map, and writes
 * the race's coins, progress and fuel to the in-race display. BindPages fills the part pointers
 * and subscribes the buttons; it has to run before Start, which draws the map and opens the menu
 * through those pointers. Every page change goes through ShowScreen, which hides all pages, shows
 * the requested one and runs its refresh. Play becomes active only after a delayed call from
 * AnimateLevel, and then hands control to the race controller. ShowMenu ends the cycle by
 * reloading the scene, so only the statics mlevelno and statuscheck tell the next Start what
 * happened before.
 */
#include "screens/ui_manager.hpp"
#include "framework/game_data_handler.hpp"

#include <spdlog/spdlog.h>

#include "engine/tween.hpp"
#include "engine/ui_document.hpp"
#include "framework/plugin_manager.hpp"
#include "platform/url_opener.hpp"
#include "presentation/audio_controller.hpp"
#include "race/game_controller.hpp"
#include "screens/page_back_keys.hpp"
#include "screens/result_pages_common.hpp"

using namespace result_pages;

int UIManager::mlevelno = -1;
std::uint8_t UIManager::statuscheck = 0;

namespace {

// The tutorial overlay sits above the camera and grows from nothing when Play is pressed.
const engine::Vector3 kHelpLocalPosition{0, 1.4f, 0};
constexpr float kHelpGrowSeconds = 2.0f;
// The map marker waits for the menu to settle, then walks to the next node.
constexpr float kMarkerDelaySeconds = 2.0f;
constexpr float kMarkerMoveSeconds = 4.0f;
constexpr float kMapRedrawSeconds = 4.0f;  // the redraw comes before the walk has ended
constexpr float kPlainMapSeconds = 1.0f;
// Serves both as the number of node children and as the size of a map block, so the child order
// under LevelParent has to match it.
constexpr int kNodes = 6;
// Child indices start at 0, so the marker comes right after nodes 0 to 5.
constexpr int kMarkerChild = 6;

}  // namespace

// invoke finds a method by the string registered here. A delayed call has to use exactly the same
// name.
UIManager::UIManager() {
    registerCall<&UIManager::SetMap>("SetMap");
    registerCall<&UIManager::StartGameplayAtTime>("StartGameplayAtTime");
    registerCall<&UIManager::ShowMenu>("ShowMenu");
}

// With mlevelno at -1 the next AnimateLevel takes its plain branch, as on a first launch.
void UIManager::ResetStatics() {
    mlevelno = -1;
    statuscheck = 0;
}

void UIManager::ReportPage(const std::string& page) {
    if (PluginManager::Instance) PluginManager::Instance->SetReachedPage(page);
}

void UIManager::Start() {
    // A pause never outlives the level it was made in.
    if (GameController::ispaused) ResumeRace();
    // Has to run before statuscheck is cleared below: a value of 1 left by the previous level is
    // what starts the marker walk.
    AnimateLevel();
    ShowScreen(kMenu);
    ActivateIngameKey(GameController::KeysAvailable());
    // AnimateLevel has already scheduled the call that sets this to true, at least one second
    // ahead, so Play stays inert until then.
    gameplaystart = false;
    statuscheck = 0;
    if (GameController::currentlevel == 1) {
        engine::Camera* cam = engine::Camera::mainCamera();
        if (!helpobj) {
            spdlog::warn("UIManager: no tutorial overlay template; level 1 plays without it");
        } else if (!cam) {
            spdlog::warn("UIManager: no main camera to hold the tutorial overlay");
        } else {
            help = engine::instantiate(*helpobj, &cam->transform());
            help->setActive(true);
            help->transform().localPosition = kHelpLocalPosition;
            // The overlay is active but has no size, so nothing of it is seen until PlayClick
            // scales it up.
            help->transform().localScale = engine::Vector3::zero();
            isonhelp = true;
        }
    }
    // The first menu visit is reported once per local data record.
    if (GameDataHandler* data = GameDataHandler::Instance;
        data && data->GameData && !data->GameData->isUniqueMenuPage) {
        data->GameData->isUniqueMenuPage = true;
        ReportPage("First_time_menu_page");
    }
}

// The click sound, the history entry and the back-key notice come before the number is checked, so
// they also happen for negative, kNoPage and out-of-range numbers. In all of those cases every
// page ends up hidden.
void UIManager::ShowScreen(int screenIndex) {
    if (GameController::main) playButtonSound();
    for (engine::GameObject* page : Screens) setShown(page, false);
    currentscreen = screenIndex;
    screenHistory.push_back(screenIndex);
    if (auto* keys = gameObject()->getComponent<PageBackKeys>()) keys->OnPageShown(screenIndex);
    if (screenIndex < 0) return;
    // kNoPage equals kPageCount, so without this branch it would reach the range check below and
    // be logged as an error.
    if (screenIndex == kNoPage) {
        if (!Screens.empty()) setShown(Screens[0], false);
        return;
    }
    if (Screens.empty()) return;  // a scene without pages (race tests)
    if (screenIndex >= static_cast<int>(Screens.size())) {
        spdlog::error("ShowScreen: no page {} (pages 0 to {}, 13 for none)", screenIndex,
                      static_cast<int>(Screens.size()) - 1);
        return;
    }
    setShown(Screens[static_cast<size_t>(screenIndex)], true);
    // The page is already active when its refresh runs.
    RunRefresh(screenIndex);
}

void UIManager::RunRefresh(int screenIndex) {
    switch (screenIndex) {
        case kMenu:
            Menu();
            break;
        case kGarage:
            Upgrade();
            break;
        case kPiggyBank:
            PiggyBank();
            break;
        case kSettings:
            Settings();
            break;
        case kLevelComplete:
            LevelComplete();
            break;
        case kLevelFailed:
            LevelFail();
            break;
        case kInRace:
            break;
        case kMissions:
            Missions();
            break;
        case kGiftBox:
            GiftBox();
            break;
        case kSpecialOffer:
            SpecialOffer();
            break;
        case kRank:
            Rank();
            break;
        case kRankUp:
            OnRankUpCongrats();
            break;
        case kVehicleUnlock:
            OnVehicleUnlock();
            break;
        default:
            break;
    }
}

void UIManager::Menu() {
    setText(MenuCoins, std::to_string(GameController::Coins()));
    ReportPage("menu_page");
}

// ---- level map ----

void UIManager::SetMap() {
    // Draws the block that holds mlevelno. For mlevelno 7 the caption reads 8 and 9, the nodes are
    // numbered 7 to 12, and node 7 % 6 = 1, the one showing 8, gets the highlight. levelNumber is
    // zero-based while drawing and is left at 8, the number the player sees.
    levelNumber = mlevelno;
    setText(startlevel, std::to_string(mlevelno + 1));
    setText(targetlevel, std::to_string(mlevelno + 2));
    // Integer division rounds down to the start of the block: 14 / 6 * 6 = 12, so the nodes show
    // 13 to 18.
    int base = (levelNumber / kNodes) * kNodes;
    if (!LevelParent) {
        ++levelNumber;
        return;
    }
    // Every redraw hides the marker, so a caller that wants it visible has to scale it up again
    // afterwards.
    if (LevelParent->childCount() > kMarkerChild)
        LevelParent->getChild(kMarkerChild)->localScale = engine::Vector3::zero();
    for (int i = 0; i < kNodes && i < LevelParent->childCount(); ++i) {
        base += 1;
        engine::Transform* node = LevelParent->getChild(i);
        if (node->childCount() > 0)
            setText(node->getChild(0)->gameObject()->getComponent<engine::Text>(),
                    std::to_string(base));
        if (auto* img = node->gameObject()->getComponent<engine::Image>())
            img->sprite = levelNumber % kNodes == i ? Highlight : Normal;
    }
    ++levelNumber;
}

// The walk needs a completed level, an earlier map, and a mission that is not the first of its
// block, because node 0 has no node before it to walk from. Example: with mlevelno 7 and mission 8
// the map is drawn for 7, then the marker goes from node 1 to node 2. In any other case the map is
// drawn for the current mission straight away.
void UIManager::AnimateLevel() {
    const int mission = GameController::CurrentMissionId();
    engine::Transform* marker = LevelParent && LevelParent->childCount() > kMarkerChild
                                    ? LevelParent->getChild(kMarkerChild)
                                    : nullptr;
    if (mission % kNodes != 0 && mlevelno >= 0 && statuscheck == 1) {
        // Back from a completed level of this block: the map still shows the level just won,
        // then the marker walks on to the next node.
        SetMap();
        // Comes after SetMap, which has just scaled the marker to zero.
        if (marker) marker->localScale = engine::Vector3::one();
        // Changed only after the first drawing, so that one shows the level just won and the
        // delayed SetMap shows the new one.
        mlevelno = mission;
        const int to = mlevelno % kNodes;
        if (marker && LevelParent->childCount() > to) {
            // The mission is not a multiple of six here, so the index before it is still a node of
            // the same block.
            marker->localPosition = LevelParent->getChild(to - 1)->localPosition;
            const engine::Vector3 target = LevelParent->getChild(to)->localPosition;
            engine::TweenArgs args;
            args.x = target.x;
            args.y = target.y;
            args.time = kMarkerMoveSeconds;
            args.delay = kMarkerDelaySeconds;
            args.isLocal = true;
            engine::Tween::moveTo(marker->gameObject(), args);
        }
        // This redraw moves the highlight to the new level and hides the marker while it is still
        // walking. Play is enabled with the same delay, so it opens on the updated map.
        invoke("SetMap", kMapRedrawSeconds);
        invoke("StartGameplayAtTime", kMapRedrawSeconds);
    } else {
        mlevelno = mission;
        SetMap();
        if (marker) marker->localScale = engine::Vector3::zero();
        invoke("StartGameplayAtTime", kPlainMapSeconds);
    }
}

void UIManager::StartGameplayAtTime() {
    gameplaystart = true;
}

// Switches to the in-race display before starting the race. Everything after the help check
// concerns the tutorial overlay, so other levels stop there.
void UIManager::PlayClick() {
    if (!gameplaystart) return;
    ShowScreen(kInRace);
    if (GameController::main) GameController::main->StartPlay();
    if (!help) return;
    engine::TweenArgs args;
    args.to(engine::Vector3::one());
    args.time = kHelpGrowSeconds;
    args.ease = engine::EaseType::easeInOutQuad;
    // Grows the overlay from the zero scale set in Start to full size.
    engine::Tween::scaleTo(help, args);
    // The first Play is reported once per local data record (the overlay, and so this step,
    // exists only on level 1).
    if (GameDataHandler* data = GameDataHandler::Instance;
        data && data->GameData && !data->GameData->isUniqueGamePlay) {
        data->GameData->isUniqueGamePlay = true;
        ReportPage("Game_play");
    }
}

void UIManager::ShowMenu() {
    playButtonSound();
    // Drops pending work such as the delayed SetMap and StartGameplayAtTime calls, which belong to
    // the scene about to be replaced.
    stopAllCoroutines();
    cancelInvoke();
    // Every way back to the menu ends a level's result flow or a menu page: the progress is
    // settled, so it is kept as the copy an unreadable store is restored from.
    engine::Prefs::keepLastGood();
    // Loading the active scene again builds a new UIManager, whose Start opens the menu and reads
    // the statics left by this one.
    engine::SceneManager::loadScene(engine::SceneManager::activeScene().name);
}

// ---- settings ----

void UIManager::Settings() {
    // Passing the current state through ToggleAudio brings the two faces in line with the listener
    // volume. Any volume other than exactly 1 counts as off and is written back as 0.
    ToggleAudio(engine::AudioSource::listenerVolume != 1.0f);
    ReportPage("menu_page_settings");
}

void UIManager::ToggleAudio(bool act) {
    // The visible face shows the present state, and clicking it asks for the opposite: the "on"
    // face sends true, which mutes the sound and brings up the "off" face.
    setShown(audiosw1, !act);
    setShown(audiosw2, act);
    engine::AudioSource::listenerVolume = act ? 0.0f : 1.0f;
    ReportPage("settings_page_audio");
}

void UIManager::ToggleVibrate(bool val) {
    setShown(vibsw1, !val);
    setShown(vibsw2, val);
    // The argument means "turn off" while the stored setting means "vibration on", hence the
    // negation.
    GameController::setVibrateMode(!val);
    ReportPage("settings_page_vibration");
}

// The sheet opens on top of the settings page without ShowScreen, so currentscreen and
// screenHistory stay as they are.
void UIManager::OnPrivacyPolicyClick() {
    if (!privacypage) {
        spdlog::warn("UIManager: the settings page has no PrivacyPage; no policy to show");
        return;
    }
    playButtonSound();
    if (privacybody) {
        privacybody->text = privacyPolicyText;
        // The sheet's content is as tall as the text: lines estimated from the text's width at
        // its size (an average glyph is a little over half its size wide), plus its margins.
        auto* content = privacybody->transform().parent()
                            ? privacybody->transform()
                                  .parent()
                                  ->gameObject()
                                  ->getComponent<engine::RectTransform>()
                            : nullptr;
        auto* view = privacyview ? privacyview->gameObject()->getComponent<engine::RectTransform>()
                                 : nullptr;
        if (content && view) {
            const float width = view->sizeDelta.x - 48;
            // Characters per line. With 600 of usable width and font size 30 this gives 600 /
            // 16.8, about 35.7. The lower bound of 1 keeps the division below valid when the view
            // is narrower than the margins.
            const float perLine = std::max(1.0f, width / (privacybody->fontSize * 0.56f));
            int lines = 0;
            size_t start = 0;
            // Walks the text one paragraph at a time. At 35.7 characters per line a paragraph of
            // 100 counts as 1 + 2 = 3 lines, and an empty one still counts as 1. The last
            // paragraph needs no newline: its end is the text size, so the next start lies past it
            // and the loop stops.
            while (start <= privacyPolicyText.size()) {
                size_t end = privacyPolicyText.find('\n', start);
                if (end == std::string::npos) end = privacyPolicyText.size();
                lines += 1 + static_cast<int>(static_cast<float>(end - start) / perLine);
                start = end + 1;
            }
            // Never shorter than the view. 60 lines at font size 30 give 60 * 30 * 1.1 + 48 =
            // 2028.
            content->sizeDelta.y = std::max(
                view->sizeDelta.y, static_cast<float>(lines) * privacybody->fontSize * 1.1f + 48);
        }
    }
    if (privacyview) privacyview->setNormalizedPosition({0, 1});  // from the top
    setShown(privacypage, true);
    ReportPage("settings_page_privacy");
}

void UIManager::ClosePrivacyPolicy() {
    playButtonSound();
    setShown(privacypage, false);
}

void UIManager::OnMoreGamesClick() {
    playButtonSound();
    if (PluginManager* hub = PluginManager::Instance) {
        hub->MoreGames();
        return;
    }
    if (moreGamesUrl.empty()) {
        spdlog::warn("UIManager: no other-games address set (assets/ui/links.json)");
        return;
    }
    platform::UrlOpener::open(moreGamesUrl);
}

// ---- in-race display ----

void UIManager::UpdateCoins() {
    // Without a race controller the last level coin value stays on show, while the total is read
    // again each time.
    if (GameController::main) shownLevelCoins = GameController::main->levelgainedcoins;
    shownCoins = GameController::Coins();
    setText(InGCoins, std::to_string(shownLevelCoins));
    setText(MenuCoins, std::to_string(shownCoins));
}

void UIManager::UpdateMissionCount(const std::string& count) {
    setText(IngameMissions, count);
}

void UIManager::SetBonusText(const std::string& val) {
    // Kept even when the timer object is missing, so the last value can still be read.
    bonusLabel = val;
    if (bonuslvltimer) setText(bonuslvltimer->getComponent<engine::Text>(), val);
}

// Scales the strips to nothing instead of deactivating them. strip1 is the Progress branch, so its
// fill and car icon disappear with it, while SetProgress can go on writing to them.
void UIManager::BonusLevelStripOff() {
    if (strip2) strip2->localScale = engine::Vector3::zero();
    if (strip1) strip1->localScale = engine::Vector3::zero();
}

// The car is placed on a straight line between the two end points: from x -200 to 200, a val of
// 0.25 puts it at -100. Nothing is clamped here, so a val outside 0 to 1 carries the icon past an
// end. The local positions can be compared because all three parts share the Progress parent.
void UIManager::SetProgress(float val) {
    if (ingamefillbar) ingamefillbar->fillAmount = val;
    if (car && stpos && epos) {
        const float x0 = stpos->localPosition.x;
        const float x1 = epos->localPosition.x;
        car->localPosition.x = x0 + (x1 - x0) * val;
    }
}

void UIManager::SetFuelProgress(float val) {
    if (!fuelbar) return;
    // Closes half of the remaining gap per call, so the bar's speed depends on how often it is
    // called, not on elapsed time. From full towards 0 it goes 0.5, 0.25, 0.125.
    fuelbar->fillAmount += (val - fuelbar->fillAmount) * 0.5f;
    // The colour follows the smoothed fill rather than val, so it turns red slightly late: in that
    // same fall 0.5 is still green and 0.25 is red.
    fuelbar->color =
        fuelbar->fillAmount <= 0.45f ? engine::Color{1, 0, 0, 1} : engine::Color{0, 1, 0, 1};
}

void UIManager::ActivateIngameKey(int no) {
    setText(keycount, std::to_string(no));
}

// The pointer is cleared so that a later PlayClick does not animate a destroyed object. With no
// overlay present, only the flag changes.
void UIManager::RemoveHelp() {
    if (help) engine::destroy(help);
    help = nullptr;
    isonhelp = false;
}

// ---- binding the pages the scene built ----

namespace {

// A null root returns null without a log entry, while a path that does not exist is logged. Either
// way the field stays null, and the display methods check for that before writing.
engine::GameObject* part(engine::GameObject* root, std::string_view path) {
    if (!root) return nullptr;
    engine::Transform* t = root->transform().find(path);
    if (!t) spdlog::error("UIManager: page '{}' has no '{}'", root->name, path);
    return t ? t->gameObject() : nullptr;
}

engine::Transform* partTransform(engine::GameObject* root, std::string_view path) {
    engine::GameObject* o = part(root, path);
    return o ? &o->transform() : nullptr;
}

}  // namespace

// Screens has to be filled first. A page number beyond its end, or an empty slot, gives null and
// that page's block is skipped. The button handlers capture this object, so they must not be
// called after it is gone.
void UIManager::BindPages() {
    auto page = [this](int i) {
        return i < static_cast<int>(Screens.size()) ? Screens[static_cast<size_t>(i)] : nullptr;
    };
    if (engine::GameObject* menu = page(kMenu)) {
        LevelParent = partTransform(menu, "Map/Levels");
        startlevel = engine::ui::find<engine::Text>(menu, "Map/Caption/StartLevel");
        targetlevel = engine::ui::find<engine::Text>(menu, "Map/Caption/TargetLevel");
        MenuCoins = engine::ui::find<engine::Text>(menu, "Coins/Value");
        onClick(menu, "Play", [this] { PlayClick(); });
        onClick(menu, "Buttons/Garage", [this] { ShowScreen(kGarage); });
        onClick(menu, "Buttons/Missions", [this] { ShowMissionsPopup(); });
        onClick(menu, "Buttons/PiggyBank", [this] { OnPiggyOpen(); });
        onClick(menu, "Buttons/FreeCoins", [this] { OnWatchVideoCLick(); });
        onClick(menu, "SettingsButton", [this] { ShowScreen(kSettings); });
        onClick(menu, "Promo/MoreGames", [this] { OnVideoOnMenuClick(); });
    }
    if (engine::GameObject* settings = page(kSettings)) {
        audiosw1 = part(settings, "Panel/Sound/On");
        audiosw2 = part(settings, "Panel/Sound/Off");
        vibsw1 = part(settings, "Panel/Vibration/On");
        vibsw2 = part(settings, "Panel/Vibration/Off");
        onClick(settings, "Panel/Sound/On", [this] { ToggleAudio(true); });
        onClick(settings, "Panel/Sound/Off", [this] { ToggleAudio(false); });
        onClick(settings, "Panel/Vibration/On", [this] { ToggleVibrate(true); });
        onClick(settings, "Panel/Vibration/Off", [this] { ToggleVibrate(false); });
        onClick(settings, "Panel/Privacy", [this] { OnPrivacyPolicyClick(); });
        onClick(settings, "Panel/Close", [this] { ShowScreen(kMenu); });
        // Looked up directly rather than through part, so a settings page without the sheet logs
        // nothing here. OnPrivacyPolicyClick warns if the link is pressed.
        if (engine::Transform* sheet = settings->transform().find("PrivacyPage")) {
            privacypage = sheet->gameObject();
            privacybody = engine::ui::find<engine::Text>(privacypage, "Panel/View/Content/Body");
            privacyview = engine::ui::find<engine::ScrollRect>(privacypage, "Panel/View");
            onClick(privacypage, "Panel/Close", [this] { ClosePrivacyPolicy(); });
        }
        // The vibration faces are never refreshed by the page, so they start from the stored
        // setting.
        const bool vibrate = GameController::VibrateMode();
        // Sets the faces directly, because ToggleVibrate would also write the setting and send a
        // report.
        setShown(vibsw1, vibrate);
        setShown(vibsw2, !vibrate);
    }
    if (engine::GameObject* hud = page(kInRace)) {
        InGCoins = engine::ui::find<engine::Text>(hud, "Top/Coins/Value");
        IngameMissions = engine::ui::find<engine::Text>(hud, "Top/Overtakes/Value");
        keycount = engine::ui::find<engine::Text>(hud, "Top/Keys/Value");
        bonuslvltimer = part(hud, "Bonus");
        strip1 = partTransform(hud, "Progress");
        strip2 = partTransform(hud, "Flag");
        ingamefillbar = engine::ui::find<engine::Image>(hud, "Progress/Fill");
        car = partTransform(hud, "Progress/Car");
        stpos = partTransform(hud, "Progress/Start");
        epos = partTransform(hud, "Progress/End");
        fuelbar = engine::ui::find<engine::Image>(hud, "Fuel/Bar");
        fueltank = part(hud, "Fuel/Tank");
        skytraileffect = part(hud, "SpeedTrail");
        BindPause(hud);
    }
    // Runs whether or not the three pages above were found.
    BindResultPages();
}
