// Garage (page 1): the carousel of vehicles with prices counted up or down, buying and
// selecting; and the special offer (page 9).
#include <spdlog/spdlog.h>

#include <cmath>

#include "screens/result_pages_common.hpp"
#include "screens/ui_manager.hpp"

using namespace result_pages;

namespace {
constexpr float kCarouselSeconds = 0.5f;
constexpr float kPriceCountSeconds = 0.4f;

// The garage treats lock digits 0 and 2 as available, anything else as locked.
bool available(int vehicle) {
    // Vehicle numbers start at 1, while CarSelIndex starts at 0, so callers pass CarSelIndex + 1:
    // index 2 is vehicle 3.
    const int digit = GameController::GetVehicleLockStatus(vehicle);
    return digit == 0 || digit == 2;
}
}  // namespace

void UIManager::Upgrade() {
    setText(upgradecoins, std::to_string(GameController::Coins()));
    setText(upgradegreentext,
            GameController::SelectedVehicle() == CarSelIndex + 1 ? "SELECTED" : "AVAILABLE");
    if (available(CarSelIndex + 1)) {
        setShown(Upgrade_green, true);
        setShown(Upgrade_orange, false);
    }
    ReportPage("menu_page_upgrade");
}

// The buttons for the vehicle in view, refreshed after every arrow press whether or not the
// carousel moved: buy (active when affordable) for a locked vehicle, select for an available one.
static void refreshGarageButtons(UIManager& ui) {
    // The label inside the select button is not touched here; ResetCarselection rewrites it once
    // the slide has ended.
    const int index = ui.CarSelIndex;
    if (available(index + 1)) {
        setShown(ui.Upgrade_green, true);
        setShown(ui.Upgrade_orange, false);
        return;
    }
    setShown(ui.Upgrade_orange, true);
    setShown(ui.Upgrade_green, false);
    // The range test has to come first, because && stops there and carprices is then never read
    // out of bounds. A locked vehicle without a price still shows the buy button, but disabled.
    const bool affordable = index >= 0 && index < static_cast<int>(ui.carprices.size()) &&
                            GameController::Coins() >= ui.carprices[static_cast<size_t>(index)];
    setInteractable(ui.Upgrade_orange, affordable);
}

void UIManager::NextCar() {
    // The size becomes an int before 1 is taken off, so an empty price list gives -1 and not a
    // huge unsigned number.
    const int lastIndex = static_cast<int>(carprices.size()) - 1;
    if (CarSelIndex >= lastIndex) return;  // the last vehicle: nothing at all
    // A missing carousel counts as 0 children, which makes the test below fail for any index from
    // 0 up and so keeps the null CarSelectionParent from being dereferenced.
    const int children = CarSelectionParent ? CarSelectionParent->transform().childCount() : 0;
    if (!isToMoveCarSel && CarSelIndex < children - 1) {
        // Blocks both arrows until ResetCarselection clears it. A second slide started halfway
        // would take its target from a position between two vehicles and leave the strip out of
        // step with CarSelIndex.
        isToMoveCarSel = true;
        engine::TweenArgs a;
        a.x = CarSelectionParent->transform().localPosition.x - pageSettings.carouselStep;
        a.time = kCarouselSeconds;
        a.ease = easetypee;
        a.isLocal = true;
        // Looked up by name, so the string must match the one registered in setUpResultPages;
        // otherwise isToMoveCarSel stays set and the arrows stop moving the strip.
        a.onComplete = "ResetCarselection";
        a.onCompleteTarget = gameObject();
        engine::Tween::moveTo(CarSelectionParent, a);
        CarSelIndex += 1;
        // CarSelIndex is already the new vehicle here. The count starts from the number on screen,
        // so it runs on from whatever the text last showed, or from 0 if that can't be read.
        AddCoins(shownNumber(CarPrice, 0), carprices[static_cast<size_t>(CarSelIndex)]);
        playButtonSound();
    }
    refreshGarageButtons(*this);
}

void UIManager::PrevCar() {
    // Mirror of NextCar: the strip moves by plus one step, and index 0 is the end stop, so the
    // lowered index can't become negative.
    if (!isToMoveCarSel && CarSelIndex > 0 && CarSelectionParent) {
        isToMoveCarSel = true;
        engine::TweenArgs a;
        a.x = CarSelectionParent->transform().localPosition.x + pageSettings.carouselStep;
        a.time = kCarouselSeconds;
        a.ease = easetypee;
        a.isLocal = true;
        a.onComplete = "ResetCarselection";
        a.onCompleteTarget = gameObject();
        engine::Tween::moveTo(CarSelectionParent, a);
        CarSelIndex -= 1;
        AddCoins(shownNumber(CarPrice, 0), carprices[static_cast<size_t>(CarSelIndex)]);
        playButtonSound();
    }
    refreshGarageButtons(*this);
}

// Counts the price text only; the player's coin balance is not touched. At 0.4 s the count is set
// to finish before the 0.5 s slide does.
void UIManager::AddCoins(int fromValue, int toValue) {
    engine::TweenArgs a;
    a.time = kPriceCountSeconds;
    a.ease = engine::EaseType::linear;
    // The tween delivers floats, so each one is rounded to the nearest whole number: 149.6 shows
    // as 150.
    a.onUpdate = [this](float v) { AddValue(static_cast<int>(std::lround(v))); };
    engine::Tween::valueTo(gameObject(), static_cast<float>(fromValue), static_cast<float>(toValue),
                           a);
}

void UIManager::AddValue(int value) {
    setText(CarPrice, std::to_string(value));
}

void UIManager::ResetCarselection() {
    setText(upgradegreentext,
            GameController::SelectedVehicle() == CarSelIndex + 1 ? "SELECTED" : "AVAILABLE");
    spdlog::info("SSSS{}  veh:{}", CarSelIndex, GameController::SelectedVehicle());
    // From here on an arrow press can start the next slide.
    isToMoveCarSel = false;
}

void UIManager::OnBuyVehClick() {
    if (CarSelIndex < 0 || CarSelIndex >= static_cast<int>(carprices.size())) return;
    const int price = carprices[static_cast<size_t>(CarSelIndex)];
    // Having exactly the price is enough and leaves a balance of 0.
    if (GameController::Coins() < price) return;
    GameController::setCoins(GameController::Coins() - price);
    // 0 is one of the two digits available() accepts, so the next button refresh offers select
    // instead of buy.
    GameController::SetVehicleLockStatus(CarSelIndex + 1, 0);
    setText(upgradecoins, std::to_string(GameController::Coins()));
    setShown(Upgrade_green, true);
    setShown(Upgrade_orange, false);
}

void UIManager::OnVehSelectClick() {
    GameController::setSelectedVehicle(CarSelIndex + 1);
    setText(upgradegreentext, "SELECTED");
    // Reported before leaving: the reload replaces this object.
    ReportPage("vehicles_page_" + std::to_string(CarSelIndex + 1));
    ShowMenu();
}

// ---- special offer ----

void UIManager::SpecialOffer() {
    // Only digit 0 disables an offer button, and nothing here enables it again. With digit 2 the
    // button stays as it was, and a press ends in the "already unlocked" toast of
    // Discount50Percent, which sells only at digit 1.
    if (GameController::GetVehicleLockStatus(pageSettings.firstOffer.testedVehicle) == 0)
        setInteractable(discount_btn1, false);
    if (GameController::GetVehicleLockStatus(pageSettings.secondOffer.testedVehicle) == 0)
        setInteractable(discount_btn3, false);
}

void UIManager::Discount50Percent(int value) {
    const VehicleOffer* offer = value == 1   ? &pageSettings.firstOffer
                                : value == 3 ? &pageSettings.secondOffer
                                             : nullptr;
    if (!offer) {
        spdlog::error("special offer: no offer for button value {} (1 or 3)", value);
        return;
    }
    // May be null; the refusals below then happen without a message, but they still return before
    // any coins are taken.
    PluginManager* hub = PluginManager::Instance;
    if (GameController::GetVehicleLockStatus(offer->testedVehicle) != 1) {
        if (hub) hub->ShowToast("Already Vehicle Is Unlocked");
        return;
    }
    if (GameController::Coins() < offer->price) {
        if (hub) hub->ShowToast("Not Enough Coins");
        return;
    }
    GameController::setCoins(GameController::Coins() - offer->price);
    GameController::SetVehicleLockStatus(offer->unlockedVehicle, 0);
    ShowMenu();
}
