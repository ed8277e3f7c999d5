// The garage carousel (arrows, counted prices, buying and selecting) and the special offer's
// two coin buttons.
#include <gtest/gtest.h>

#include "tests/race/pages_fixture.hpp"

namespace {

// Drives the vehicle carousel and the special offer page through their buttons or, where a button
// is disabled, through the screen's own methods. A test loads the level, sets the coins, shows the
// page and steps frames until the counted price and the sliding carousel settle. Results are read
// from the page texts, the stored coins and lock states, and the scene handle, which changes when
// selecting a vehicle or buying an offer returns to the menu. The hub is loaded where toasts or
// reported pages are checked.
constexpr int kGarage = UIManager::kGarage;
constexpr int kOffer = UIManager::kSpecialOffer;

class Garage : public PagesTest {
  protected:
    void open(int coins, bool withHub = false) {
        load(withHub);
        GameController::setCoins(coins);
        ui()->ShowScreen(kGarage);
    }
    std::string price() const { return text(kGarage, "Price/Value"); }
    float carouselX() const { return part(kGarage, "Carousel")->transform().localPosition.x; }
    bool buyShown() const { return part(kGarage, "Buy")->activeSelf(); }
    bool selectShown() const { return part(kGarage, "Select")->activeSelf(); }
};

TEST_F(Garage, NextArrowCountsThePriceAndOffersTheBuyButtonWhenAffordable) {
    open(2500);
    EXPECT_EQ(text(kGarage, "Coins/Value"), "2500");
    EXPECT_EQ(text(kGarage, "Select/Label"), "SELECTED");
    EXPECT_EQ(price(), "0");
    press(kGarage, "Next");
    EXPECT_EQ(ui()->CarSelIndex, 1);
    EXPECT_TRUE(buyShown());
    EXPECT_FALSE(selectShown());
    EXPECT_TRUE(interactable(kGarage, "Buy")) << "2500 coins buy a 2000-coin vehicle";
    // 12 frames at 60 per second, half of the 0.4 s count, so about 1000 of 2000. The wide bounds
    // allow for a frame more or less.
    run(0.2f);
    const int midway = std::stoi(price());
    EXPECT_GT(midway, 500);
    EXPECT_LT(midway, 1500) << "a linear count from 0 to 2000 over 0.4 s";
    run(0.35f);
    EXPECT_EQ(price(), "2000");
    // Each step slides the carousel by 1000 units, so index 1 rests at -1000 and index 11 at
    // -11000.
    EXPECT_FLOAT_EQ(carouselX(), -1000);
    EXPECT_FALSE(ui()->isToMoveCarSel);
    press(kGarage, "Next");
    run(0.55f);
    EXPECT_EQ(price(), "3500");
    EXPECT_FLOAT_EQ(carouselX(), -2000);
    EXPECT_TRUE(buyShown());
    EXPECT_FALSE(interactable(kGarage, "Buy")) << "3500 is more than 2500";
    press(kGarage, "Prev");
    run(0.55f);
    EXPECT_EQ(price(), "2000") << "and back down";
    EXPECT_FLOAT_EQ(carouselX(), -1000);
}

TEST_F(Garage, ASecondPressWhileMovingStepsOnlyOnce) {
    open(0);
    press(kGarage, "Next");
    run(0.25f);
    // Lands while the first move is still running and is dropped, not queued: after the wait the
    // index is 1, not 2.
    press(kGarage, "Next");
    run(0.5f);
    EXPECT_EQ(ui()->CarSelIndex, 1);
    EXPECT_FLOAT_EQ(carouselX(), -1000);
    EXPECT_EQ(price(), "2000");
}

TEST_F(Garage, TheEndsOfTheCarouselOnlyRefreshTheButtons) {
    open(0);
    press(kGarage, "Prev");
    run(0.6f);
    EXPECT_EQ(ui()->CarSelIndex, 0);
    EXPECT_FLOAT_EQ(carouselX(), 0);
    EXPECT_TRUE(selectShown());
    for (int i = 0; i < 11; ++i) {
        press(kGarage, "Next");
        // Waits out the move, as a press during one is ignored. Eleven finished steps lead from
        // index 0 to 11.
        run(0.55f);
    }
    ASSERT_EQ(ui()->CarSelIndex, 11);
    EXPECT_EQ(price(), "30000");
    press(kGarage, "Next");
    run(0.6f);
    EXPECT_EQ(ui()->CarSelIndex, 11) << "vehicle 12 is the last";
    EXPECT_FLOAT_EQ(carouselX(), -11000);
    EXPECT_EQ(price(), "30000");
}

TEST_F(Garage, BuyingUnlocksWithoutSelectingAndSelectingReturnsToTheMenu) {
    open(2500, true);
    press(kGarage, "Next");
    run(0.55f);
    ASSERT_TRUE(press(kGarage, "Buy"));
    EXPECT_EQ(GameController::Coins(), 500);
    // Vehicle numbers start at 1 and the carousel index at 0, so index 1 is vehicle 2. Lock state
    // 0 means unlocked, 1 locked.
    EXPECT_EQ(GameController::GetVehicleLockStatus(2), 0);
    EXPECT_EQ(GameController::SelectedVehicle(), 1) << "buying does not select";
    EXPECT_TRUE(selectShown());
    EXPECT_FALSE(buyShown());
    EXPECT_EQ(text(kGarage, "Select/Label"), "AVAILABLE");
    EXPECT_EQ(text(kGarage, "Coins/Value"), "500");
    // Taken before Select, which reloads the scene; the hub survives scene loads, so the pointer
    // stays valid.
    PluginManager* h = hub();
    ASSERT_TRUE(press(kGarage, "Select"));
    EXPECT_EQ(GameController::SelectedVehicle(), 2);
    EXPECT_TRUE(reloaded());
    EXPECT_EQ(h->reachedPages.back(), "vehicles_page_2");
}

TEST_F(Garage, BuyingWithTooFewCoinsDoesNothing) {
    open(1999);
    press(kGarage, "Next");
    EXPECT_FALSE(press(kGarage, "Buy")) << "the button is disabled";
    ui()->OnBuyVehClick();  // even when reached another way
    EXPECT_EQ(GameController::Coins(), 1999);
    EXPECT_EQ(GameController::GetVehicleLockStatus(2), 1);
}

// A press on BUY NOW without the coins is answered: the hub's toast says why and the button
// shakes, and nothing is bought.
TEST_F(Garage, ATapOnBuyWithoutTheCoinsSaysWhy) {
    // The second round loads without the hub, which removes the one left by the first, and shows
    // that the refusal and the shake do not depend on it.
    for (const bool withHub : {true, false}) {
        SCOPED_TRACE(withHub ? "with the hub" : "without the hub");
        open(1999, withHub);
        press(kGarage, "Next");
        run(0.6f);
        engine::GameObject* buy = part(kGarage, "Buy");
        ASSERT_FALSE(interactable(kGarage, "Buy"));
        // What the UI sends for a press on a shown button that cannot act.
        partAs<engine::Button>(kGarage, "Buy")->onRefused();
        EXPECT_EQ(ui()->refusedPresses, 1);
        if (withHub) {
            ASSERT_NE(PluginManager::Instance, nullptr);
            ASSERT_FALSE(PluginManager::Instance->toasts.empty());
            EXPECT_EQ(PluginManager::Instance->toasts.back(), "Not Enough Coins");
        }
        run(0.1f);
        EXPECT_NE(buy->transform().localScale, engine::Vector3::one()) << "it shakes";
        run(0.5f);
        EXPECT_EQ(buy->transform().localScale, engine::Vector3::one());
        EXPECT_EQ(GameController::Coins(), 1999);
        EXPECT_EQ(GameController::GetVehicleLockStatus(2), 1);
    }
}

TEST_F(Garage, LockDigitTwoCountsAsAvailable) {
    // One digit per vehicle, in order: vehicle 1 is unlocked (0), and vehicle 2, where one press
    // of Next leads, has the 2. Stored before the load so the level starts with it.
    engine::Prefs::setString("VLockss", "0211111111111111111111111111111");
    open(0);
    press(kGarage, "Next");
    EXPECT_TRUE(selectShown());
    EXPECT_FALSE(buyShown());
}

TEST_F(Garage, OpeningThePageRefreshesCoinsAndReports) {
    load(true);
    // Changed after the load, so 777 shows up only if opening the page reads the coins again.
    GameController::setCoins(777);
    ui()->ShowScreen(kGarage);
    EXPECT_EQ(text(kGarage, "Coins/Value"), "777");
    EXPECT_EQ(hub()->reachedPages.back(), "menu_page_upgrade");
}

// One purchase attempt. Value 1 is the first offer (vehicle 9 for 13000) and 3 the second (vehicle
// 5 for 7000); vehicle is 0, and not read, when a toast is expected.
struct OfferCase {
    const char* name;
    int value;
    int coins;
    std::vector<int> unlocked;
    const char* toast;  // null: bought
    int coinsAfter;
    int vehicle;  // unlocked by the purchase
};

TEST_F(Garage, SpecialOfferSellsItsTwoVehicles) {
    const OfferCase cases[] = {
        {"first, one coin short", 1, 12999, {}, "Not Enough Coins", 12999, 0},
        {"first, exact price", 1, 13000, {}, nullptr, 0, 9},
        {"second, exact price", 3, 7000, {}, nullptr, 0, 5},
        {"second, one coin short", 3, 6999, {}, "Not Enough Coins", 6999, 0},
        {"first, already unlocked", 1, 20000, {9}, "Already Vehicle Is Unlocked", 20000, 0},
        {"second, already unlocked", 3, 20000, {5}, "Already Vehicle Is Unlocked", 20000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stored locks outlast each load, so without this reset a purchase in one case would
        // leave its vehicle unlocked for the next.
        engine::Prefs::setString("VLockss", GameController::kDefaultLockString);
        for (int v : c.unlocked) GameController::SetVehicleLockStatus(v, 0);
        load(true);
        GameController::setCoins(c.coins);
        ui()->ShowScreen(kOffer);
        PluginManager* h = hub();
        // The hub is kept from case to case and the check below expects exactly one toast, so
        // earlier ones must go.
        h->toasts.clear();
        // Called directly because the button of an already unlocked vehicle is disabled and would
        // not pass the press on.
        ui()->Discount50Percent(c.value);
        EXPECT_EQ(GameController::Coins(), c.coinsAfter);
        if (c.toast) {
            EXPECT_EQ(h->toasts, std::vector<std::string>{c.toast});
            EXPECT_FALSE(reloaded());
        } else {
            EXPECT_TRUE(h->toasts.empty());
            EXPECT_EQ(GameController::GetVehicleLockStatus(c.vehicle), 0);
            EXPECT_TRUE(reloaded()) << "back to the menu";
        }
    }
}

TEST_F(Garage, SpecialOfferDisablesTheButtonOfAnUnlockedVehicle) {
    const struct {
        std::vector<int> unlocked;
        bool first, second;
    } cases[] = {{{}, true, true}, {{9}, false, true}, {{5}, true, false}, {{5, 9}, false, false}};
    for (const auto& c : cases) {
        engine::Prefs::setString("VLockss", GameController::kDefaultLockString);
        for (int v : c.unlocked) GameController::SetVehicleLockStatus(v, 0);
        load();
        ui()->ShowScreen(kOffer);
        EXPECT_EQ(interactable(kOffer, "Panel/Offer1/Buy"), c.first);
        EXPECT_EQ(interactable(kOffer, "Panel/Offer2/Buy"), c.second);
    }
}

TEST_F(Garage, SpecialOfferButtonsWorkWithoutTheHub) {
    load();
    GameController::setCoins(10);
    ui()->ShowScreen(kOffer);
    // The press succeeds even with 10 coins: an offer button is disabled for an unlocked vehicle,
    // not for a lack of coins.
    EXPECT_TRUE(press(kOffer, "Panel/Offer1/Buy"));
    EXPECT_EQ(GameController::Coins(), 10) << "too few coins: no toast to show, nothing bought";
    GameController::setCoins(7000);
    EXPECT_TRUE(press(kOffer, "Panel/Offer2/Buy"));
    EXPECT_EQ(GameController::Coins(), 0);
    EXPECT_TRUE(reloaded());
}

TEST_F(Garage, SpecialOfferCloseButtonReturnsToTheMenu) {
    load();
    ui()->ShowScreen(kOffer);
    EXPECT_TRUE(press(kOffer, "Panel/Close"));
    EXPECT_TRUE(reloaded());
}

}  // namespace
