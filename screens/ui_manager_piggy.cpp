// Piggy bank (page 2), videos for coins and the gift box (page 8): keys open chests for coin
// prizes, a rewarded video buys three more keys.
#include <spdlog/spdlog.h>

#include "presentation/shake_object.hpp"
#include "screens/result_pages_common.hpp"
#include "screens/ui_manager.hpp"

using namespace result_pages;

namespace {
constexpr int kKeysPerTurn = 3;
constexpr int kVideoTurnsBeforeLeave = 2;  // from the second video turn on, leaving is offered
const engine::Color kSpentKey{0.5f, 0.5f, 0.5f, 1};

// Pays the video-for-coins reward when the video was watched to the end, while the level that
// asked is still loaded.
void payVideoCoins(const engine::Ref<UIManager>& asker, bool rewarded) {
    if (!rewarded) return;
    UIManager* ui = askingScreens(asker);
    if (!ui) {
        spdlog::info("video coins: the video ended after its level was left; nothing paid");
        return;
    }
    GameController::setCoins(
        engine::mathf::saturatingAdd(GameController::Coins(), ui->pageSettings.videoCoins));
    ui->UpdateCoins();
    if (PluginManager::Instance) PluginManager::Instance->ShowToast("Added Coins Successfully");
}

// The chest's child `i`, or null.
engine::GameObject* childOf(engine::GameObject* o, int i) {
    if (!o || o->transform().childCount() <= i) return nullptr;
    return o->transform().getChild(i)->gameObject();
}
}  // namespace

void UIManager::PiggyBank() {
    setText(m_coinsPiggy, std::to_string(pageSettings.videoCoins));
}

void UIManager::OnPiggyOpen() {
    ShowScreen(kPiggyBank);
}

void UIManager::OnPiggyBackClaimCLick() {
    PluginManager* hub = PluginManager::Instance;
    if (!hub) {
        spdlog::info("piggy bank: no rewarded videos without the framework hub");
        return;
    }
    hub->ShowRewardVideoWithCallback(
        [asker = engine::Ref<UIManager>(this)](bool rewarded) { payVideoCoins(asker, rewarded); });
    ReportPage("menu_page_piggybank");
}

void UIManager::OnWatchVideoCLick() {
    if (PluginManager* hub = PluginManager::Instance) {
        hub->ShowRewardVideoWithCallback([asker = engine::Ref<UIManager>(this)](bool rewarded) {
            payVideoCoins(asker, rewarded);
        });
        ReportPage("menu_page_watchvideo");
    }
}

void UIManager::OnVideoOnMenuClick() {
    OnMoreGamesClick();
}

void UIManager::GiftBox() {
    setShown(nothanks, false);
    setShown(watchvid, false);
    setShown(keys, true);
    clickcounter = 0;
    gainedcoins = 0;
    chestcounter = 0;
    ShowAd();
}

void UIManager::ShowGiftCollectingKeyPopup() {
    ShowScreen(kGiftBox);
}

void UIManager::ShowAd() {
    if (PluginManager::Instance) PluginManager::Instance->ShowLevelCompletedInterstitialAd();
}

void UIManager::OnClaimClick(engine::GameObject* chest) {
    if (!chest) return;
    engine::GameObject* closed = childOf(chest, 0);
    engine::GameObject* opened = childOf(chest, 1);
    if ((opened && opened->activeInHierarchy()) || clickcounter == kKeysPerTurn) return;
    clickcounter += 1;
    setShown(closed, false);
    setShown(opened, true);

    const int prize =
        pageSettings.chestPrizeStep * engine::Random::range(1, pageSettings.chestPrizeSteps + 1);
    if (engine::GameObject* label = childOf(opened, 0))
        setText(label->getComponent<engine::Text>(), std::to_string(prize));
    gainedcoins += prize;

    // The chest's number is the fifth character of its name; the prize box flies in from there.
    const std::string& name = chest->name;
    if (name.size() >= 5 && name[4] >= '1' && name[4] <= '9') {
        ShakeObject::openedGift = name[4] - '1';
    } else {
        spdlog::error("gift box: chest '{}' has no chest number (1 to 9) as its fifth character",
                      name);
        ShakeObject::openedGift = 0;
    }
    setShown(ShowClaimAnimation, true);

    if (keys) {
        for (int i = 0; i < keys->transform().childCount(); ++i) {
            engine::GameObject* icon = keys->transform().getChild(i)->gameObject();
            if (auto* img = icon->getComponent<engine::Image>())
                img->color = i < clickcounter ? kSpentKey : engine::Color::white();
        }
    }

    if (clickcounter == kKeysPerTurn) {
        setShown(nothanks, true);
        setShown(watchvid, true);
        setShown(keys, false);
        if (GameController* gc = GameController::main) gc->levelgainedcoins += gainedcoins;
        GameController::setKeysAvailable(0);  // keys beyond the turn's three go too
    }
}

void UIManager::OnWatchVideo4Keys() {
    PluginManager* hub = PluginManager::Instance;
    if (!hub) {
        spdlog::info("gift box: no rewarded videos without the framework hub");
        return;
    }
    hub->ShowRewardVideoWithCallback([asker = engine::Ref<UIManager>(this)](bool rewarded) {
        if (!rewarded) return;
        // Three more keys only while the gift box still offers them.
        UIManager* ui = askingScreens(asker);
        if (ui && ui->PageShown(kGiftBox) && ui->watchvid && ui->watchvid->activeSelf())
            ui->OnWatchVideo4KeysSuccess();
    });
}

void UIManager::OnWatchVideo4KeysSuccess() {
    GameController::setKeysAvailable(
        engine::mathf::saturatingAdd(GameController::KeysAvailable(), pageSettings.videoKeys));
    ActivateIngameKey(GameController::KeysAvailable());
    setShown(nothanks, false);
    setShown(watchvid, false);
    setShown(keys, true);
    clickcounter = 0;
    gainedcoins = 0;  // a new turn pays only its own chests
    chestcounter += 1;
    if (chestcounter >= kVideoTurnsBeforeLeave) setShown(nothanks, true);
}

void UIManager::OnNoThanksKeysClick() {
    ShowScreen(kLevelComplete);
}
