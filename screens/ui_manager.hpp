// The screens of the game scene: the page switcher and the in-race display the race controller
// drives. Reached as GameController::main->_ui.
#pragma once

#include <string>
#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"

class UIManager : public engine::Behaviour {
  public:
    // Page roots by screen index (0 menu, 1 in-race, 4 level complete, 5 level failed, ...).
    std::vector<engine::GameObject*> screens;
    int currentscreen = -1;

    // In-race display.
    engine::Text* IngameMissions = nullptr;  // overtake counter
    engine::GameObject* fueltank = nullptr;  // fuel tank icon (pulses on refills)
    engine::GameObject* winningparticles = nullptr;
    engine::GameObject* skytraileffect = nullptr;  // speed trail while overtaking
    engine::Text* bonustext = nullptr;
    engine::GameObject* bonusstrips = nullptr;
    engine::Text* levelcoinstext = nullptr;
    engine::Text* totalcoinstext = nullptr;
    engine::Image* progressbar = nullptr;
    engine::Image* fuelbar = nullptr;
    engine::GameObject* helpoverlay = nullptr;
    bool isonhelp = false;

    // 1 after a completed level, 2 after an empty tank; read by the results page.
    static int statuscheck;

    // The last values shown (the display reads them; tests check them).
    std::string bonusLabel;
    float progress = 0;
    float fuelprogress = 1;
    int shownLevelCoins = 0;
    int shownCoins = 0;
    std::vector<int> screenHistory;

    void ShowScreen(int index);
    void SetBonusText(const std::string& text);
    void BonusLevelStripOff();
    void UpdateCoins();
    void SetProgress(float fraction);
    void SetFuelProgress(float fraction);
    void RemoveHelp();

    void Awake() override;

    // ---- Result, garage, rank, mission, piggy-bank and gift-box pages (pages 1, 2, 4, 5 and
    // 7 to 12): their fields and operations live in screens/ui_manager_pages*.cpp. ----
    // Finds the parts of those pages by name after the scene built them.
    void BindResultPages();
    // Page refreshes run by ShowScreen.
    void Upgrade();
    void PiggyBank();
    void LevelComplete();
    void LevelFail();
    void Missions();
    void GiftBox();
    void SpecialOffer();
    void Rank();
    void OnRankUpCongrats();
    void OnVehicleUnlock();
    // ---- end of the result pages' block ----
};
