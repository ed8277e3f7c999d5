// The result pages' wiring: the calls they run by name, the parts of each page found by name
// after the scene built them, and their buttons.
#include <spdlog/spdlog.h>

#include <charconv>

#include "engine/ui_document.hpp"
#include "presentation/auto_hide.hpp"
#include "presentation/shake_object.hpp"
#include "screens/result_pages_common.hpp"
#include "screens/ui_manager.hpp"

using engine::Button;
using engine::GameObject;
using engine::Image;
using engine::Text;
using engine::ui::find;
using result_pages::onClick;

namespace result_pages {

// Reads back the number a text shows, which the garage arrows use as the start of the price count.
// A missing text gives the fallback silently; an unreadable one is logged as well.
int shownNumber(const engine::Text* t, int fallback) {
    if (!t) return fallback;
    const std::string& s = t->text;
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text has to be the number. "1250" gives 1250, but "1,250" stops at the comma after
    // reading 1 and is refused. An empty text or a number too large for an int is refused through
    // ec.
    if (ec != std::errc{} || end != s.data() + s.size()) {
        spdlog::error("the price text reads '{}', not a whole number; counting from {}", s,
                      fallback);
        return fallback;
    }
    return v;
}

void pulse(engine::GameObject* button) {
    if (!button) return;
    engine::TweenArgs a;
    a.x = 0.8f;
    a.y = 0.8f;
    a.time = 0.5f;
    // Back and forth between the present size and 80 percent, half a second each way, so one full
    // beat takes a second.
    a.loop = engine::LoopType::pingPong;
    a.ease = engine::EaseType::easeInOutQuad;
    engine::Tween::scaleTo(button, a);
}

}  // namespace result_pages

namespace {

// The gift box shakes by this many reference pixels (the page is laid out in 1280x720 units).
constexpr float kGiftShakeUnits = 8.0f;
// The coin burst shows a little shorter than the plain payout's wait, so the rank page follows
// a settled screen.
constexpr float kCoinBurstSeconds = 1.4f;

// Gives null for a null page or a path that isn't there. Only the second case is logged, so a
// missing parent doesn't produce an error for each of its parts.
GameObject* objectAt(GameObject* page, std::string_view path) {
    if (!page) return nullptr;
    engine::Transform* t = page->transform().find(path);
    if (!t) spdlog::error("ui: page '{}' has no '{}'", page->name, path);
    return t ? t->gameObject() : nullptr;
}

}  // namespace

// Makes member functions callable by the names that tweens and similar callers hold as strings;
// NextCar and PrevCar depend on "ResetCarselection" being among them. A renamed method needs its
// string kept in step with those callers.
bool UIManager::setUpResultPages() {
    registerCall<&UIManager::ContinueFromLC>("ContinueFromLC");
    registerCall<&UIManager::ResetCarselection>("ResetCarselection");
    registerCall<&UIManager::ActivateParticle>("ActivateParticle");
    // Keeps the garage's working copy equal to the settings; BindResultPages replaces both and
    // copies again.
    carprices = pageSettings.carprices;
    return true;
}

// Loads the settings first, since the garage section below places the carousel and writes the
// first price from them. Then each page is handled alone: its parts are stored in members and its
// buttons subscribed, and a missing page skips just its own section.
void UIManager::BindResultPages() {
    pageSettings = PageSettings::shipped();
    carprices = pageSettings.carprices;
    CarSelIndex = pageSettings.initialCarSelIndex;
    // The settings hold the ease as text. It is turned into a value once here, and NextCar and
    // PrevCar use that value for every slide.
    if (auto ease = engine::easeFromName(pageSettings.carouselEase)) {
        easetypee = *ease;
    } else {
        spdlog::error("garage: unknown carousel ease '{}'; using easeOutQuad",
                      pageSettings.carouselEase);
        easetypee = engine::EaseType::easeOutQuad;
    }

    auto page = [this](int index) -> GameObject* {
        // Covers both a list that is too short and an empty slot in it. The index is compared as
        // an int, and only the upper end is checked, so callers must pass a page number of 0 or
        // more.
        if (index < static_cast<int>(Screens.size()) && Screens[static_cast<size_t>(index)])
            return Screens[static_cast<size_t>(index)];
        spdlog::error("UIManager: page {} is missing; its buttons stay unbound", index);
        return nullptr;
    };

    // Garage.
    if (GameObject* p = page(kGarage)) {
        CarSelectionParent = objectAt(p, "Carousel");
        CarPrice = find<Text>(p, "Price/Value");
        upgradecoins = find<Text>(p, "Coins/Value");
        upgradegreentext = find<Text>(p, "Select/Label");
        Upgrade_green = objectAt(p, "Select");
        Upgrade_orange = objectAt(p, "Buy");
        onClick(p, "Next", [this] { NextCar(); });
        onClick(p, "Prev", [this] { PrevCar(); });
        onClick(p, "Buy", [this] { OnBuyVehClick(); });
        // Without the coins BUY NOW looks disabled; a press says why and shakes it.
        if (auto* buy = find<engine::Button>(p, "Buy"))
            buy->onRefused.subscribe(
                [this, buy] { RefusePress(buy->gameObject(), "Not Enough Coins"); });
        onClick(p, "Select", [this] { OnVehSelectClick(); });
        onClick(p, "Back", [this] { ShowScreen(kMenu); });
        // The price text starts at the price of the vehicle in view.
        if (CarSelectionParent && CarSelIndex > 0)
            CarSelectionParent->transform().localPosition.x =
                -pageSettings.carouselStep * static_cast<float>(CarSelIndex);
        // This text is also data: the first arrow press reads it back through shownNumber as the
        // start of its count. An index outside the price list leaves the text as the scene built
        // it.
        if (CarPrice && CarSelIndex >= 0 && CarSelIndex < static_cast<int>(carprices.size()))
            CarPrice->text = std::to_string(carprices[static_cast<size_t>(CarSelIndex)]);
    }

    // Piggy bank.
    if (GameObject* p = page(kPiggyBank)) {
        m_coinsPiggy = find<Text>(p, "Panel/Amount");
        onClick(p, "Panel/Watch", [this] { OnPiggyBackClaimCLick(); });
        onClick(p, "Panel/Close", [this] { ShowScreen(kMenu); });
    }

    // Level complete.
    if (GameObject* p = page(kLevelComplete)) {
        LevelName = find<Text>(p, "Panel/Title");
        LCCoins = find<Text>(p, "Panel/Coins/Value");
        LCRewardbtn = objectAt(p, "Panel/Double");
        levelcompleteparticle = objectAt(p, "CoinBurst");
        // The coin burst also plays over the missions page: it lives on the canvas root, above
        // every page, and goes by itself shortly after it was shown.
        if (levelcompleteparticle) {
            levelcompleteparticle->transform().setParent(&transform(), false);
            // An AutoHide that is already there keeps its own time, and no second one is added
            // beside it.
            if (!levelcompleteparticle->getComponent<AutoHide>())
                levelcompleteparticle->addComponent<AutoHide>()->seconds = kCoinBurstSeconds;
        }
        // The overload without an argument, for the level's payout; the gift box page uses the one
        // that takes a chest.
        onClick(p, "Panel/Collect", [this] { OnClaimClick(); });
        onClick(p, "Panel/Double", [this] { OnDoubleRewardClick(); });
        onClick(p, "Panel/Share", [this] { OnShareClick(); });
        onClick(p, "Panel/Close", [this] { OnCompleteUICLose(); });
    }

    // Level failed.
    if (GameObject* p = page(kLevelFailed)) {
        LevelName2 = find<Text>(p, "Panel/Title");
        failtext = find<Text>(p, "Panel/Reason");
        failimagefiller = find<Image>(p, "Panel/Timer/Fill");
        FailTimer = find<Text>(p, "Panel/Timer/Digits");
        WatchVideoBtn = find<Button>(p, "Panel/Continue");
        onClick(p, "Panel/Continue", [this] { WatchVideoToReplay(); });
        onClick(p, "Panel/Close", [this] { OnFailUIClose(); });
    }

    // Missions.
    if (GameObject* p = page(kMissions)) {
        m_coinsavailable = find<Text>(p, "Panel/Coins/Value");
        // Addresses of the members, not their values, so the loop can fill the members in through
        // them.
        Image** buttons[] = {&mission1btn, &mission2btn, &mission3btn, &mission4btn};
        Text** rewards[] = {&m1coins, &m2coins, &m3coins, &m4coins};
        Text** counts[] = {&m1misn, &m2misn, &m3misn, &m4misn};
        Image** bars[] = {&m1progress, &m2progress, &m3progress};
        for (int i = 0; i < 4; ++i) {
            // The page numbers its missions from 1, so i = 0 looks under "Panel/Mission1" and the
            // claim passes id 1.
            const std::string m = "Panel/Mission" + std::to_string(i + 1);
            *buttons[i] = find<Image>(p, m + "/Claim");
            *rewards[i] = find<Text>(p, m + "/Claim/Reward");
            *counts[i] = find<Text>(p, m + "/Count");
            // There are only three bar members; without this test the fourth round would read past
            // the end of bars.
            if (i < 3) *bars[i] = find<Image>(p, m + "/Bar/Fill");
            // A copy of its own for each round, captured by value, because the handler runs long
            // after the loop variable is gone.
            const int id = i + 1;
            onClick(p, m + "/Claim", [this, id] { OnClaimLevelClick(id); });
        }
        onClick(p, "Panel/Close", [this] { ShowScreen(kMenu); });
    }

    // Gift box.
    if (GameObject* p = page(kGiftBox)) {
        keys = objectAt(p, "Panel/Keys");
        nothanks = objectAt(p, "Panel/NoThanks");
        watchvid = objectAt(p, "Panel/WatchVideo");
        ShowClaimAnimation = objectAt(p, "ClaimAnimation");
        // Emptied first, so that binding again doesn't leave old chests in front of the new ones.
        chests.clear();
        if (GameObject* row = objectAt(p, "Panel/Chests")) {
            for (int i = 0; i < row->transform().childCount(); ++i) {
                GameObject* chest = row->transform().getChild(i)->gameObject();
                // Every child of the row is listed in row order, even one without a Button; such a
                // chest is known to the animation but can't be pressed.
                chests.push_back(chest);
                // Each handler keeps its own chest pointer, which is how OnClaimClick learns which
                // one was opened.
                if (auto* b = chest->getComponent<Button>())
                    b->onClick.subscribe([this, chest] { OnClaimClick(chest); });
            }
        }
        onClick(p, "Panel/NoThanks", [this] { OnNoThanksKeysClick(); });
        onClick(p, "Panel/WatchVideo", [this] { OnWatchVideo4Keys(); });
        // The prize animation flies a gift box in from the opened chest and shakes it.
        if (ShowClaimAnimation) {
            auto* shake = ShowClaimAnimation->getComponent<ShakeObject>();
            // Reuses the component if the scene already has one, so the settings below apply to a
            // single ShakeObject.
            if (!shake) shake = ShowClaimAnimation->addComponent<ShakeObject>();
            // Has to come after the loop that fills chests; earlier, the animation would be given
            // an empty list.
            shake->positions = chests;
            shake->power = kGiftShakeUnits;
            // Both parts are looked up under the animation object, not under the page.
            shake->giftBoxShake = objectAt(ShowClaimAnimation, "Box");
            shake->CoinParticles = objectAt(ShowClaimAnimation, "Coins");
        }
    }

    // Special offer.
    if (GameObject* p = page(kSpecialOffer)) {
        discount_btn1 = find<Button>(p, "Panel/Offer1/Buy");
        discount_btn3 = find<Button>(p, "Panel/Offer2/Buy");
        // 1 and 3 are the only values Discount50Percent knows, so the second offer must pass 3,
        // not 2.
        onClick(p, "Panel/Offer1/Buy", [this] { Discount50Percent(1); });
        onClick(p, "Panel/Offer2/Buy", [this] { Discount50Percent(3); });
        onClick(p, "Panel/Close", [this] { ShowMenu(); });
    }

    // Rank.
    if (GameObject* p = page(kRank)) {
        mainrank = find<Text>(p, "Panel/RankNo/Value");
        ranktitle = find<Text>(p, "Panel/Title");
        rinittext = find<Text>(p, "Panel/Next/Value");
        rfinaltext = find<Text>(p, "Panel/Count");
        rankprogress = find<Image>(p, "Panel/Bar/Fill");
        progressinit = objectAt(p, "Panel/Bar/Start");
        progressfinal = objectAt(p, "Panel/Bar/End");
        progresspointer = objectAt(p, "Panel/Bar/Pointer");
        // Captured by value for the handler, which passes the button object on to OnRankClose. If
        // the page has no such object, the pointer is null.
        GameObject* close = objectAt(p, "Panel/Close");
        onClick(p, "Panel/Close", [this, close] { OnRankClose(close); });
    }

    // Rank-up.
    if (GameObject* p = page(kRankUp)) {
        // The badges, like the vehicles of the unlock page below, are only looked up and stored
        // here; this function doesn't show or hide them.
        level_1 = objectAt(p, "Panel/Badges/level_1");
        level_2 = objectAt(p, "Panel/Badges/level_2");
        level_3 = objectAt(p, "Panel/Badges/level_3");
        displaytext = find<Text>(p, "Panel/Text");
        onClick(p, "Panel/Continue", [this] { OnRankUpClose(); });
    }

    // Vehicle unlock.
    if (GameObject* p = page(kVehicleUnlock)) {
        policecar = objectAt(p, "Panel/Vehicles/PoliceCar");
        ambulance = objectAt(p, "Panel/Vehicles/Ambulance");
        Effect = objectAt(p, "Panel/Effect");
        unlocktext = objectAt(p, "Panel/UnlockText");
        claimfromveh = objectAt(p, "Panel/Claim");
        sharefromveh = objectAt(p, "Panel/Share");
        continuefromveh = objectAt(p, "Panel/Continue");
        onClick(p, "Panel/Claim", [this] { OnClaimVehicleClick(); });
        onClick(p, "Panel/Share", [this] { OnShareFromVehicleClick(); });
        onClick(p, "Panel/Continue", [this] { OnContinueFromVehicleClick(); });
    }
}
