#include "screens/ui_manager.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "race/game_controller.hpp"

int UIManager::statuscheck = 0;

void UIManager::Awake() {}

void UIManager::ShowScreen(int index) {
    if (index < 0 || index >= static_cast<int>(screens.size())) {
        spdlog::error("ShowScreen: no page {} (pages 0 to {})", index,
                      static_cast<int>(screens.size()) - 1);
        return;
    }
    for (size_t i = 0; i < screens.size(); ++i)
        if (screens[i]) screens[i]->setActive(static_cast<int>(i) == index);
    currentscreen = index;
    screenHistory.push_back(index);
}

void UIManager::SetBonusText(const std::string& text) {
    bonusLabel = text;
    if (bonustext) bonustext->text = text;
}

void UIManager::BonusLevelStripOff() {
    if (bonusstrips) bonusstrips->setActive(false);
}

void UIManager::UpdateCoins() {
    if (GameController::main) shownLevelCoins = GameController::main->levelgainedcoins;
    shownCoins = GameController::Coins();
    if (levelcoinstext) levelcoinstext->text = std::to_string(shownLevelCoins);
    if (totalcoinstext) totalcoinstext->text = std::to_string(shownCoins);
}

void UIManager::SetProgress(float fraction) {
    progress = std::clamp(fraction, 0.0f, 1.0f);
    if (progressbar) progressbar->fillAmount = progress;
}

void UIManager::SetFuelProgress(float fraction) {
    fuelprogress = std::clamp(fraction, 0.0f, 1.0f);
    if (fuelbar) fuelbar->fillAmount = fuelprogress;
}

void UIManager::RemoveHelp() {
    isonhelp = false;
    if (helpoverlay) helpoverlay->setActive(false);
}
