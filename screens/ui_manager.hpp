// The screens of the game scene: the page switcher with its numbered pages, the menu with its
// six-level map, the settings page, the Play button, the way back to the menu and the in-race
// display the race controller drives every frame. Reached as GameController::main->_ui; made
// anew with every load of the game scene, while its two statics carry over between levels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "screens/page_settings.hpp"

class UIManager : public engine::Behaviour {
  public:
    UIManager();

    // Page numbers ShowScreen takes.
    enum Page {
        kMenu = 0,
        kGarage = 1,
        kPiggyBank = 2,
        kSettings = 3,
        kLevelComplete = 4,
        kLevelFailed = 5,
        kInRace = 6,
        kMissions = 7,
        kGiftBox = 8,
        kSpecialOffer = 9,
        kRank = 10,
        kRankUp = 11,
        kVehicleUnlock = 12,
        kNoPage = 13,  // every page stays hidden
        kPageCount = 13
    };

    // The document each page is built from (assets/ui/pages/<file>.json) and the name of its
    // root when the document is missing, by page number.
    static constexpr const char* kPageFiles[kPageCount] = {
        "menu",     "garage",  "piggybank",    "settings", "levelcomplete", "levelfailed",  "hud",
        "missions", "giftbox", "specialoffer", "rank",     "rankup",        "vehicleunlock"};
    static constexpr const char* kPageNames[kPageCount] = {
        "Menu",        "Garage", "PiggyBank",    "Settings", "LevelComplete",
        "LevelFailed", "InRace", "Missions",     "GiftBox",  "SpecialOffer",
        "Rank",        "RankUp", "VehicleUnlock"};

    // Page roots by page number (0 menu, 1 garage, 2 piggy bank, 3 settings, 4 level complete,
    // 5 level failed, 6 in-race display, 7 missions, 8 gift box, 9 special offer, 10 rank,
    // 11 rank-up, 12 vehicle unlock).
    std::vector<engine::GameObject*> Screens;

    // ---- statics, kept for the life of the process ----
    // The CurrentMissionId the level map was last drawn for; -1 until the first map.
    static int mlevelno;
    // How the last level ended: 0 no result yet or a crash, 1 completed, 2 out of fuel.
    // Written by the race controller, read by the map and the fail page; 0 again at every start.
    static std::uint8_t statuscheck;
    // A fresh process (for tests and the headless runs).
    static void ResetStatics();

    // ---- level map on the menu page ----
    // Seven children: 0 to 5 the level nodes (an Image, and a Text as the node's child 0),
    // 6 the moving marker.
    engine::Transform* LevelParent = nullptr;
    std::string Normal = "node";               // node sprite
    std::string Highlight = "node_highlight";  // sprite of the node of the level to play
    engine::Text* startlevel = nullptr;
    engine::Text* targetlevel = nullptr;
    int levelNumber = 0;

    // ---- menu and settings ----
    engine::Text* MenuCoins = nullptr;
    engine::GameObject* audiosw1 = nullptr;  // sound switch, "on" face
    engine::GameObject* audiosw2 = nullptr;  // sound switch, "off" face
    engine::GameObject* vibsw1 = nullptr;    // vibration switch, "on" face
    engine::GameObject* vibsw2 = nullptr;    // vibration switch, "off" face
    // Addresses the menu and settings links open (read from assets/ui/links.json).
    std::string privacyPolicyUrl;
    std::string moreGamesUrl;
    // The privacy policy shown inside the game, over the settings page (scrollable).
    std::string privacyPolicyText;
    engine::GameObject* privacypage = nullptr;
    engine::Text* privacybody = nullptr;
    engine::ScrollRect* privacyview = nullptr;

    // ---- start of play ----
    bool gameplaystart = false;             // Play works once the map has settled
    engine::GameObject* helpobj = nullptr;  // first-level tutorial overlay template
    engine::GameObject* help = nullptr;     // the overlay, while it exists
    bool isonhelp = false;                  // the overlay is up (read by the race controller)

    // ---- in-race display ----
    engine::Text* InGCoins = nullptr;             // coins earned in this level
    engine::Text* IngameMissions = nullptr;       // overtakes in this level (race controller)
    engine::GameObject* bonuslvltimer = nullptr;  // carries the bonus-level timer Text
    engine::Transform* strip1 = nullptr;          // bonus-level strips
    engine::Transform* strip2 = nullptr;
    engine::Image* ingamefillbar = nullptr;  // level progress fill
    engine::Transform* car = nullptr;        // progress icon, moved between stpos and epos
    engine::Transform* stpos = nullptr;
    engine::Transform* epos = nullptr;
    engine::Image* fuelbar = nullptr;
    engine::GameObject* fueltank = nullptr;  // fuel icon, pulsed at every overtake
    engine::Text* keycount = nullptr;        // keys held
    engine::GameObject* winningparticles = nullptr;
    engine::GameObject* skytraileffect = nullptr;  // speed trail while the finger is down
    engine::Text* speedtext = nullptr;             // the player's speed in km/h
    engine::GameObject* speedlines = nullptr;      // streaks of a full-speed overtake

    // ---- the pause panel over the race (screens/ui_manager_pause.cpp) ----
    engine::GameObject* pausepanel = nullptr;
    engine::GameObject* pausesoundon = nullptr;   // the sound switch's "on" face
    engine::GameObject* pausesoundoff = nullptr;  // and its "off" face
    // The race can be paused: the in-race display is up and the player is racing.
    bool CanPause() const;
    // The top bar's pause button, and a lost window focus: the race stops (the race
    // controller's pause, game time stopped, sounds held) under the pause panel. Only the
    // player's Resume (a click or the finger key) goes on.
    void PauseRace();
    void ResumeRace();
    // The panel's Menu button: leaves the race for the menu. Once ads exist, the
    // pause-to-home interstitial is asked for here, before the menu loads.
    void OnPauseMenuClick();
    // The panel's sound switch: true turns the sound off.
    void OnPauseSoundClick(bool off);
    // A press on a button that cannot act: a short shake, and `message` as a toast when the
    // framework hub is there.
    void RefusePress(engine::GameObject* button, const std::string& message);
    int refusedPresses = 0;
    // The speed readout: smoothed km/h from how far the player's body moved this frame.
    void UpdateSpeed();
    float shownspeed = 0;  // km/h on the readout

    // ---- what the pages last did (the level runner and tests read these) ----
    int currentscreen = -1;          // the last ShowScreen number
    std::vector<int> screenHistory;  // every ShowScreen number, in order
    std::string bonusLabel;          // the last SetBonusText value
    int shownLevelCoins = 0;         // the last UpdateCoins values
    int shownCoins = 0;

    // Page switcher: hides every page, shows one and runs its refresh (none for 6). A negative
    // number hides them all; 13 hides the menu again.
    void ShowScreen(int screenIndex);
    // Page refreshes.
    void Menu();
    void Settings();
    // Settings switches: true turns the sound (vibration) off, false turns it on.
    void ToggleAudio(bool act);
    void ToggleVibrate(bool val);
    // Opens the privacy policy (the settings' link) on its own scrollable sheet in the game.
    void OnPrivacyPolicyClick();
    void ClosePrivacyPolicy();
    // Opens the maker's other games (the menu's link) in the store, through the framework hub;
    // without a hub, at the address set in assets/ui/links.json.
    void OnMoreGamesClick();
    // The menu's Play button: inert until gameplaystart.
    void PlayClick();
    void StartGameplayAtTime();
    // Level map: draws the six nodes of the current block, and animates the marker after a
    // completed level inside the block.
    void AnimateLevel();
    void SetMap();
    // Leaves the level: reloads the game scene, which starts at the menu again.
    void ShowMenu();

    // In-race display.
    void UpdateCoins();
    void UpdateMissionCount(const std::string& count);
    void SetBonusText(const std::string& val);
    void BonusLevelStripOff();
    void SetProgress(float val);
    void SetFuelProgress(float val);
    void ActivateIngameKey(int no);
    void RemoveHelp();

    // After the scene built the pages into Screens: finds the parts of the menu, settings and
    // in-race pages by name, subscribes their buttons, then binds the result pages.
    void BindPages();

    void Start() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;

  private:
    // Binds the pause panel and the top bar's pause button and speed readout.
    void BindPause(engine::GameObject* hud);
    // The fail page's second-chance offer: the continue button, its question and countdown.
    void showSecondChance(bool on);
    engine::Vector3 lastcarpos_;
    bool hascarpos_ = false;

    // Sends a reached-page report through the framework hub, when it exists.
    static void ReportPage(const std::string& page);
    void RunRefresh(int screenIndex);

  public:
    // ---- Result, garage, rank, mission, piggy-bank and gift-box pages (pages 1, 2, 4, 5 and
    // 7 to 12): their fields and operations live in screens/ui_manager_pages*.cpp. ----
    // Finds the parts of those pages by name after the scene built them, subscribes their
    // buttons and reads the pages' settings (prices, titles, mission targets).
    void BindResultPages();
    // Prices, offers, titles, mission targets and prizes (the shipped file, or built-in values).
    PageSettings pageSettings;

    // Garage (page 1) and special offer (page 9).
    std::vector<int> carprices;  // coin price by vehicle number - 1
    int CarSelIndex = 0;
    bool isToMoveCarSel = false;
    engine::GameObject* CarSelectionParent = nullptr;
    engine::EaseType easetypee = engine::EaseType::easeOutQuad;
    engine::Text* CarPrice = nullptr;
    engine::Text* upgradecoins = nullptr;
    engine::Text* upgradegreentext = nullptr;
    engine::GameObject* Upgrade_green = nullptr;
    engine::GameObject* Upgrade_orange = nullptr;
    engine::Button* discount_btn1 = nullptr;
    engine::Button* discount_btn3 = nullptr;
    void Upgrade();
    void NextCar();
    void PrevCar();
    void AddCoins(int fromValue, int toValue);
    void AddValue(int value);
    void ResetCarselection();
    void OnBuyVehClick();
    void OnVehSelectClick();
    void SpecialOffer();
    void Discount50Percent(int value);

    // Level complete (page 4) and level failed (page 5).
    engine::Text* LevelName = nullptr;
    engine::Text* LevelName2 = nullptr;
    engine::Text* LCCoins = nullptr;
    engine::GameObject* LCRewardbtn = nullptr;
    engine::GameObject* levelcompleteparticle = nullptr;
    bool islcclick = false;
    engine::Text* FailTimer = nullptr;
    engine::Image* failimagefiller = nullptr;
    engine::Button* WatchVideoBtn = nullptr;
    engine::Text* failtext = nullptr;
    void LevelComplete();
    void LevelFail();
    void OnClaimClick();
    void OnDoubleRewardClick();
    void DoubleRewardSuccess();
    void AddLCCoins(int fromValue, int toValue);
    void CoinsTxtUpdate(int val);
    void ContinueFromLC();
    void OnLCClose();
    void OnCompleteUICLose();
    void OnShareClick();
    void ShowLCAd();
    void ShowLFAd();
    engine::Routine RunTime();
    void WatchVideoToReplay();
    void WatchVIdeoReplaySuccess();
    // The failed page is up and its countdown still runs: the second chance is open.
    bool SecondChanceOpen() const;
    // Page `index` is the one on show.
    bool PageShown(int index) const;
    void OnFailUIClose();

    // Rank (page 10), rank-up (page 11) and vehicle unlock (page 12).
    engine::Text* mainrank = nullptr;
    engine::Text* ranktitle = nullptr;
    engine::Text* rinittext = nullptr;
    engine::Text* rfinaltext = nullptr;
    engine::Image* rankprogress = nullptr;
    engine::GameObject* progressinit = nullptr;
    engine::GameObject* progressfinal = nullptr;
    engine::GameObject* progresspointer = nullptr;
    engine::GameObject* level_1 = nullptr;
    engine::GameObject* level_2 = nullptr;
    engine::GameObject* level_3 = nullptr;
    engine::Text* displaytext = nullptr;
    engine::GameObject* policecar = nullptr;
    engine::GameObject* ambulance = nullptr;
    engine::GameObject* Effect = nullptr;
    engine::GameObject* unlocktext = nullptr;
    engine::GameObject* claimfromveh = nullptr;
    engine::GameObject* sharefromveh = nullptr;
    engine::GameObject* continuefromveh = nullptr;
    void Rank();
    void RankBarProgress(float tg);
    void MoveBar(float val);
    void ActivateParticle();
    void OnRankClose(engine::GameObject* btn);
    void OnRankUpCongrats();
    void OnRankUpClose();
    void OnVehicleUnlock();
    void OnClaimVehicleClick();
    void OnContinueFromVehicleClick();
    void OnShareFromVehicleClick();
    // S(k): completed levels at the start of title k's stage.
    static int StageStart(int k);
    // Whether title k's stage (of a ladder of titleCount titles) is complete after m completed
    // levels: the rank-up page opens.
    static bool IsStageComplete(int k, int m, int titleCount);

    // Missions (page 7).
    engine::Text* m_coinsavailable = nullptr;
    engine::Image* mission1btn = nullptr;
    engine::Image* mission2btn = nullptr;
    engine::Image* mission3btn = nullptr;
    engine::Image* mission4btn = nullptr;
    engine::Text* m1coins = nullptr;
    engine::Text* m2coins = nullptr;
    engine::Text* m3coins = nullptr;
    engine::Text* m4coins = nullptr;
    engine::Text* m1misn = nullptr;
    engine::Text* m2misn = nullptr;
    engine::Text* m3misn = nullptr;
    engine::Text* m4misn = nullptr;
    engine::Image* m1progress = nullptr;
    engine::Image* m2progress = nullptr;
    engine::Image* m3progress = nullptr;
    std::string Greybtn = "button_grey";
    std::string greenbtn = "button_green";
    void ShowMissionsPopup();
    void Missions();
    void SetMissionClaimBtn(bool isenable, int id);
    void OnClaimLevelClick(int id);

    // Piggy bank (page 2), gift box (page 8) and the menu's video and store buttons.
    engine::Text* m_coinsPiggy = nullptr;
    engine::GameObject* keys = nullptr;
    engine::GameObject* nothanks = nullptr;
    engine::GameObject* watchvid = nullptr;
    engine::GameObject* ShowClaimAnimation = nullptr;
    std::uint8_t clickcounter = 0;
    int gainedcoins = 0;
    std::uint8_t chestcounter = 0;
    std::vector<engine::GameObject*> chests;  // the gift box's chests in page order
    void PiggyBank();
    void OnPiggyOpen();
    void OnPiggyBackClaimCLick();
    void OnWatchVideoCLick();
    void GiftBox();
    void ShowGiftCollectingKeyPopup();
    void OnClaimClick(engine::GameObject* chest);
    void OnWatchVideo4Keys();
    void OnWatchVideo4KeysSuccess();
    void OnNoThanksKeysClick();
    void ShowAd();
    void OnVideoOnMenuClick();

  private:
    // Registers the result pages' calls by name and their built-in prices while the object is
    // built.
    bool setUpResultPages();
    bool resultPagesSetUp_ = setUpResultPages();
    engine::RoutineHandle runTimeRoutine_;

  public:
    // ---- end of the result pages' block ----
};
