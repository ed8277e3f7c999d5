// Placeholder: the result, garage, rank, mission, piggy-bank and gift-box pages are being
// written.
#include "screens/ui_manager.hpp"

void UIManager::BindResultPages() {}
void UIManager::Upgrade() {}
void UIManager::PiggyBank() {}
void UIManager::LevelComplete() {}
void UIManager::LevelFail() {}
void UIManager::Missions() {}
void UIManager::GiftBox() {}
void UIManager::SpecialOffer() {}
void UIManager::Rank() {}
void UIManager::OnRankUpCongrats() {}
void UIManager::OnVehicleUnlock() {}
