// Level complete (page 4) and level failed (page 5): the payout, plain or doubled after a
// rewarded video, the five-second countdown with its second chance, the page interstitials and
// the hand-over to the rank pages or the menu.
#include <spdlog/spdlog.h>

#include "framework/game_data_handler.hpp"
#include "screens/result_pages_common.hpp"
#include "screens/ui_manager.hpp"

using namespace result_pages;

namespace {
constexpr float kCollectSeconds = 1.5f;     // plain payout to the rank pages
constexpr float kDoubledSeconds = 2.0f;     // doubled payout to the rank pages
constexpr float kCountTweenSeconds = 0.4f;  // the coin total's count tween
constexpr int kCountdownFrom = 5;           // the fail page's seconds
constexpr float kMenuAfterFailSeconds = 2.5f;
constexpr int kFirstLevelWithAds = 3;  // result interstitials from the third completed level on
}  // namespace

void UIManager::LevelComplete() {
    islcclick = false;
    const int m = GameController::CurrentMissionId();
    setText(LevelName, "LEVEL " + std::to_string(m));
    // Reopening the page (after the gift box) restarts the pulse rather than stacking it.
    if (LCRewardbtn) engine::Tween::stop(LCRewardbtn);
    pulse(LCRewardbtn);
    if (GameController::isbonuslevel) setText(LevelName, "BONUS LEVEL");
    const int gained = GameController::main ? GameController::main->levelgainedcoins : 0;
    setText(LCCoins, std::to_string(engine::mathf::saturatingAdd(GameController::Coins(), gained)));
    playClip("complete");
    ReportPage("LC_page");
    ShowLCAd();
    spdlog::error("Completed Level:::{}", m);
    // First completions of levels 1, 2, 3, 5, 10, 25 and 30, once per local data record.
    if (GameDataHandler* data = GameDataHandler::Instance; data && data->GameData) {
        if (bool* flag = data->GameData->LevelCompletedFlag(m); flag && !*flag) {
            *flag = true;
            ReportPage("Level_" + std::to_string(m) + "_Complete");
        }
    }
}

void UIManager::ShowLCAd() {
    if (PluginManager::Instance && GameController::CurrentMissionId() >= kFirstLevelWithAds)
        PluginManager::Instance->ShowLevelCompletedInterstitialAd();
}

void UIManager::ShowLFAd() {
    if (PluginManager::Instance && GameController::CurrentMissionId() >= kFirstLevelWithAds)
        PluginManager::Instance->ShowLevelFailedInterstitialAd();
}

void UIManager::OnClaimClick() {
    if (islcclick) return;
    if (GameController* gc = GameController::main)
        GameController::setCoins(
            engine::mathf::saturatingAdd(GameController::Coins(), gc->levelgainedcoins));
    setShown(levelcompleteparticle, true);
    playCashCollectSound();
    invoke("ContinueFromLC", kCollectSeconds);
    setShown(winningparticles, false);
    islcclick = true;
    ReportPage("LC_page_claim");
}

void UIManager::OnDoubleRewardClick() {
    if (islcclick) return;
    setShown(winningparticles, false);
    if (PluginManager* hub = PluginManager::Instance) {
        hub->ShowRewardVideoWithCallback([asker = engine::Ref<UIManager>(this)](bool rewarded) {
            if (!rewarded) return;
            // Only while this level's complete page is still up and its payout not collected.
            UIManager* ui = askingScreens(asker);
            if (ui && ui->PageShown(kLevelComplete)) ui->DoubleRewardSuccess();
        });
        ReportPage("LC_page_2xreward");
    }
}

void UIManager::DoubleRewardSuccess() {
    // The doubled payout replaces the plain one: 2 x the level's coins in all, never 3 x. A
    // video that ends after the plain payout was collected pays nothing more.
    if (islcclick) return;
    const int gained = GameController::main ? GameController::main->levelgainedcoins : 0;
    const int total = engine::mathf::saturatingAdd(GameController::Coins(),
                                                   2 * static_cast<std::int64_t>(gained));
    AddLCCoins(total, total);
    GameController::setCoins(total);
    setText(LCCoins, std::to_string(GameController::Coins()));
    invoke("ContinueFromLC", kDoubledSeconds);
    setShown(levelcompleteparticle, true);
    islcclick = true;
    setInteractable(LCRewardbtn, false);
}

void UIManager::AddLCCoins(int fromValue, int toValue) {
    engine::TweenArgs a;
    a.time = kCountTweenSeconds;
    a.ease = engine::EaseType::linear;
    a.onUpdate = [this](float v) { CoinsTxtUpdate(static_cast<int>(std::lround(v))); };
    engine::Tween::valueTo(gameObject(), static_cast<float>(fromValue), static_cast<float>(toValue),
                           a);
}

void UIManager::CoinsTxtUpdate(int val) {
    setText(LCCoins, std::to_string(val));
}

void UIManager::ContinueFromLC() {
    setShown(levelcompleteparticle, false);
    if (GameController* gc = GameController::main) gc->levelgainedcoins = 0;
    OnLCClose();
}

void UIManager::OnLCClose() {
    if (IsStageComplete(GameController::RankRateDispId(), GameController::CurrentMissionId(),
                        static_cast<int>(pageSettings.titles.size()))) {
        setShown(winningparticles, true);
        ShowScreen(kRankUp);
    } else {
        ShowScreen(kRank);
    }
}

void UIManager::OnCompleteUICLose() {
    GameController::overtakevehiclecount = 0;
    ShowMenu();
}

void UIManager::OnShareClick() {
    if (PluginManager* hub = PluginManager::Instance) {
        hub->NativeShare(NativeShare::COMMON);
        ReportPage("LC_page_share");
    }
}

// ---- level failed ----

void UIManager::showSecondChance(bool on) {
    if (WatchVideoBtn) setShown(WatchVideoBtn->gameObject(), on);
    if (FailTimer && FailTimer->transform().parent())
        setShown(FailTimer->transform().parent()->gameObject(), on);
    if (engine::GameObject* page = kLevelFailed < static_cast<int>(Screens.size())
                                       ? Screens[static_cast<size_t>(kLevelFailed)]
                                       : nullptr)
        if (engine::Transform* q = page->transform().find("Panel/Question"))
            q->gameObject()->setActive(on);
}

void UIManager::LevelFail() {
    if (runTimeRoutine_.isRunning()) stopCoroutine(runTimeRoutine_);
    runTimeRoutine_ = startCoroutine(RunTime());
    setInteractable(WatchVideoBtn, true);
    setText(FailTimer, std::to_string(kCountdownFrom));
    showSecondChance(true);
    const int level = GameController::CurrentMissionId() + 1;
    setText(LevelName2, "LEVEL " + std::to_string(level));
    if (WatchVideoBtn) {
        engine::Tween::stop(WatchVideoBtn->gameObject());
        pulse(WatchVideoBtn->gameObject());
    }
    if (statuscheck == 2) setText(failtext, "Out of fuel!");
    if (PluginManager::Instance) {
        ReportPage("LF_page");
        ReportPage("LF_page_L_" + std::to_string(level));
    }
}

engine::Routine UIManager::RunTime() {
    // The digits read 5 when the page opens, then one less every second down to 0; the radial
    // fill follows from the first second on.
    for (int i = kCountdownFrom - 1; i >= 0; --i) {
        co_await engine::wait::seconds(1.0f);
        if (failimagefiller)
            failimagefiller->fillAmount =
                static_cast<float>(i) / static_cast<float>(kCountdownFrom);
        setText(FailTimer, std::to_string(i));
        playButtonSound();
    }
    if (WatchVideoBtn) {
        WatchVideoBtn->interactable = false;
        engine::Tween::stop(WatchVideoBtn->gameObject());
        WatchVideoBtn->transform().localScale = engine::Vector3::one();
    }
    // The offer is over: no dead button and no countdown resting at 0 until the menu loads.
    showSecondChance(false);
    playClip("fail");
    if (GameController* gc = GameController::main) gc->RevertKeyCOllected();
    ShowLFAd();
    invoke("ShowMenu", kMenuAfterFailSeconds);
}

void UIManager::WatchVideoToReplay() {
    if (PluginManager* hub = PluginManager::Instance) {
        hub->ShowRewardVideoWithCallback([asker = engine::Ref<UIManager>(this)](bool rewarded) {
            if (!rewarded) return;
            // After the countdown ran out the level is on its way to the menu: no second chance.
            UIManager* ui = askingScreens(asker);
            if (ui && ui->SecondChanceOpen()) ui->WatchVIdeoReplaySuccess();
        });
    }
    ReportPage("LF_page_video");
}

bool UIManager::PageShown(int index) const {
    if (currentscreen != index) return false;
    if (index < 0 || index >= static_cast<int>(Screens.size()))
        return true;  // a scene without pages
    return Screens[static_cast<size_t>(index)] && Screens[static_cast<size_t>(index)]->activeSelf();
}

bool UIManager::SecondChanceOpen() const {
    return PageShown(kLevelFailed) && runTimeRoutine_.isRunning();
}

void UIManager::WatchVIdeoReplaySuccess() {
    stopAllCoroutines();
    GameController* gc = GameController::main;
    if (gc) gc->ResetAll();
    ShowScreen(kInRace);
    if (gc) gc->availablefuel = 100;
}

void UIManager::OnFailUIClose() {
    if (PluginManager::Instance) PluginManager::Instance->ShowLevelFailedInterstitialAd();
    if (GameController* gc = GameController::main) gc->RevertKeyCOllected();
    engine::SceneManager::loadScene(engine::SceneManager::activeScene().name);
}
