// The hub's advertising half: source walks, the two ad states, spacing, page interstitials,
// rewarded outcomes and banners.
#include <spdlog/spdlog.h>

#include "ads/admob_handler_vantrel.hpp"
#include "ads/gif_ad_loading_handler.hpp"
#include "framework/bridge_manager_vantrel.hpp"
#include "framework/main_thread.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"

// The cursors hold the last position a rotation used, -1 before any start, so the first
// rotationStart lands on 0. Being static, these three values outlive a hub object until
// ResetAdStatics puts them back.
int PluginManager::RotationInterstitialAdsPreference = -1;
int PluginManager::RotationRewardedAdsPreference = -1;
int PluginManager::LevelFailCount = 0;

namespace {

// Returns a pointer into the loader's live record, not a copy, and null when no loader exists.
// LoadServerData can overwrite the record's contents, so callers fetch it anew and handle null.
BaseData* config() {
    return ServerDataHandler::Instance ? &ServerDataHandler::Instance->BaseData : nullptr;
}

// Text through the language reader, when the game has one.
std::string localized(const std::string& english) {
    return english;
}

// A list entry that names no network: the walk restarts at the top of the list.
bool hasNoRequestPath(ADS entry) {
    return entry == ADS::VANTREL || entry == ADS::NONE || entry == ADS::LOADING ||
           entry == ADS::NEWREQUEST;
}

// The rotational start shared by both kinds: the next cursor position, kept among the primary
// sources in backup rotation.
int rotationStart(int& cursor, ADSHOWINGTYPE type, int& backupInGame, int backupCount,
                  size_t listLength) {
    // In backup rotation the start cycles through the first backupCount positions only: with a
    // count of 2, a cursor of -1 gives 0, then 1, then 0 again. Restarting backupInGame at 1
    // counts the start itself as the first source tried. An empty list yields 0, which the range
    // checks of the request methods then reject.
    int p = cursor + 1;
    if (type == ADSHOWINGTYPE::BACKUP_ROTATIONAL) {
        backupInGame = 1;
        if (p >= backupCount) p = 0;
    }
    if (p >= static_cast<int>(listLength)) p = 0;
    cursor = p;
    return p;
}

// The advance step shared by both kinds: the next position after `index`.
int advancePosition(int index, ADSHOWINGTYPE type, int backupCount, int& backupInGame,
                    size_t listLength) {
    int next = index + 1;
    const int L = static_cast<int>(listLength);
    if (type == ADSHOWINGTYPE::BACKUP_ROTATIONAL) {
        // backupInGame counts the sources tried, so the primary sources all get their turn before
        // the backups. With a count of 2 in a list of 4, a start at 0 walks 0, 1, 2, 3. A start at
        // 1 wraps to 0 while backupInGame is still 1, jumps to 2 once it has reached 2, and goes
        // on to 3.
        if (next == backupCount && backupInGame < backupCount) {
            next = 0;
        } else if (backupInGame == backupCount) {
            next = backupCount;
        }
        backupInGame = backupInGame == L ? 1 : backupInGame + 1;
    }
    if (next >= L) next = 0;
    return next;
}

}  // namespace

void PluginManager::ResetAdStatics() {
    RotationInterstitialAdsPreference = -1;
    RotationRewardedAdsPreference = -1;
    LevelFailCount = 0;
}

// ---- interstitials ----

void PluginManager::RequestInterstitial() {
    const BaseData* d = config();
    if (!d) return;
    // Normal mode begins at the top of the list; the two rotating modes take their start from the
    // cursor. Any other type requests nothing.
    if (d->InterstitialAdsShowingType == ADSHOWINGTYPE::NORMAL) {
        RequestInterstitial(0);
    } else if (d->InterstitialAdsShowingType == ADSHOWINGTYPE::ROTATIONAL ||
               d->InterstitialAdsShowingType == ADSHOWINGTYPE::BACKUP_ROTATIONAL) {
        RequestRotationInterstitialAd();
    }
}

void PluginManager::RequestRotationInterstitialAd() {
    const BaseData* d = config();
    if (!d) return;
    const int p = rotationStart(RotationInterstitialAdsPreference, d->InterstitialAdsShowingType,
                                BackupRotationalInterstitialAdsCountInGame,
                                d->BackupRotationalInterstitialAdsCount, d->InterstitialAds.size());
    RequestInterstitial(p);
}

// Only a state of NONE or NEWREQUEST lets a request begin, so calls made while an ad is loading or
// held do nothing. The loop runs at most twice: an entry without a request path at position 3,
// say, restarts the walk at 0, and every branch at 0 returns.
void PluginManager::RequestInterstitial(int index) {
    const BaseData* d = config();
    const std::vector<ADS> empty;
    const std::vector<ADS>& list = d ? d->InterstitialAds : empty;
    while (LoadedAd == ADS::NONE || LoadedAd == ADS::NEWREQUEST) {
        LoadedAd = ADS::LOADING;
        if (index < 0 || index >= static_cast<int>(list.size())) {
            LoadedAd = ADS::NONE;
            return;
        }
        RequestInterstitialIndex = index;
        const ADS entry = list[static_cast<size_t>(index)];
        if (entry == ADS::ADMOB) {
            if (AdmobHandler_Vantrel* h = AdmobHandler_Vantrel::Instance)
                startCoroutine(h->RequestInterstitial(RequestPage::Game_Page));
            return;
        }
        if (!hasNoRequestPath(entry)) return;  // a network without a handler: stays LOADING
        if (index == 0) {
            // The top of the list names no network either: restarting there would never end.
            spdlog::error(
                "hub: interstitial list starts with source {} that has no request "
                "path; no interstitial this time",
                static_cast<int>(entry));
            LoadedAd = ADS::NONE;
            return;
        }
        LoadedAd = ADS::NEWREQUEST;
        RequestInterstitialIndex = 0;
        index = 0;
    }
}

void PluginManager::InterstitialAdvanceStep() {
    const BaseData* d = config();
    if (!d) return;
    // RequestInterstitial ignores calls while the state is LOADING, so the state must become
    // NEWREQUEST before the walk can go on.
    LoadedAd = ADS::NEWREQUEST;
    const int next =
        advancePosition(RequestInterstitialIndex, d->InterstitialAdsShowingType,
                        d->BackupRotationalInterstitialAdsCount,
                        BackupRotationalInterstitialAdsCountInGame, d->InterstitialAds.size());
    RequestInterstitialIndex = next;
    // The rotation cursor follows the walk, so the next rotational start counts on from the source
    // reached here, not from the earlier start.
    RotationInterstitialAdsPreference = next;
    RequestInterstitial(next);
}

void PluginManager::ShowInterstialAd() {
    // The delayed routines arrive here after a wait, so the connection and the current hub are
    // tested at this point too.
    if (Instance != this || !isInternetAvailable) return;
    if (LoadedAd == ADS::ADMOB) {
        AdmobHandler_Vantrel* h = AdmobHandler_Vantrel::Instance;
        if (!h || !h->IsInterstitialLoaded()) {
            // The handler holds no loaded ad, so the state drops to NONE, which lets the next
            // request through.
            LoadedAd = ADS::NONE;
            return;
        }
        requests.emplace_back("interstitial:shown");
        h->ShowInterstialAd();
    }
    // A load in progress keeps LOADING; setting it to NONE would let a second request start beside
    // it. Any other state counts as used up.
    if (LoadedAd != ADS::LOADING) LoadedAd = ADS::NONE;
}

void PluginManager::ShowLevelCompletedInterstitialAd() {
    requests.emplace_back("interstitial:level_completed");
    startCoroutine(LevelCompletedRoutine());
    SetReachedPage("LC_page");
}

void PluginManager::ShowPauseToHomeInterstitalAd() {
    requests.emplace_back("interstitial:pause_to_home");
    // Shares the level-completed routine, so LevelCompletedDelay also spaces this ad.
    startCoroutine(LevelCompletedRoutine());
    SetReachedPage("Pause_To_Home");
}

void PluginManager::ShowLevelFailedInterstitialAd() {
    requests.emplace_back("interstitial:level_failed");
    const BaseData* d = config();
    // With alternation on, only even counts start the ad routine: the first, third and fifth
    // failures see 0, 2 and 4. A skipped failure reports no page either.
    if (!d || !d->isalterAds) {
        startCoroutine(LevelFailedRoutine());
        SetReachedPage("LF_page");
    } else if (LevelFailCount % 2 == 0) {
        startCoroutine(LevelFailedRoutine());
        SetReachedPage("LF_page");
        spdlog::error("Level Failed Ad Called");
    }
    ++LevelFailCount;
}

engine::Routine PluginManager::LevelCompletedRoutine() {
    if (!isInternetAvailable) co_return;
    const BaseData* d = config();
    co_await engine::wait::seconds(d ? d->AdsDelay.LevelCompletedDelay : 0.0f);
    ShowInterstialAd();
}

engine::Routine PluginManager::LevelFailedRoutine() {
    if (!isInternetAvailable) co_return;
    const BaseData* d = config();
    co_await engine::wait::seconds(d ? d->AdsDelay.LevelFailedDelay : 0.0f);
    ShowInterstialAd();
}

// ---- rewarded videos ----

void PluginManager::RequestRewardedVideoAd() {
    const BaseData* d = config();
    if (!d) return;
    if (d->RewardedAdsShowingType == ADSHOWINGTYPE::NORMAL) {
        RequestRewardedVideoAd(0);
    } else if (d->RewardedAdsShowingType == ADSHOWINGTYPE::ROTATIONAL ||
               d->RewardedAdsShowingType == ADSHOWINGTYPE::BACKUP_ROTATIONAL) {
        RequestRotationRewardedAd();
    }
}

void PluginManager::RequestRotationRewardedAd() {
    const BaseData* d = config();
    if (!d) return;
    const int p = rotationStart(RotationRewardedAdsPreference, d->RewardedAdsShowingType,
                                BackupRotationalRewardedAdsCountInGame,
                                d->BackupRotationalRewardedAdsCount, d->RewardVideoAds.size());
    RequestRewardedVideoAd(p);
}

void PluginManager::RequestRewardedVideoAd(int index) {
    // An offline call returns before touching the state, so a NEWREQUEST left by
    // RewardedAdvanceStep still admits a later request.
    if (!isInternetAvailable) return;
    if (LoadedRewardedAd != ADS::NONE && LoadedRewardedAd != ADS::NEWREQUEST) return;
    const BaseData* d = config();
    // LOADING blocks repeat requests; a missing configuration or an index outside the list falls
    // through to NONE at the end.
    LoadedRewardedAd = ADS::LOADING;
    if (d && index >= 0 && index < static_cast<int>(d->RewardVideoAds.size())) {
        RewardedVideoAdIndex = index;
        if (d->RewardVideoAds[static_cast<size_t>(index)] == ADS::ADMOB &&
            AdmobHandler_Vantrel::Instance)
            AdmobHandler_Vantrel::Instance->RequestRewardedVideo();
        return;
    }
    LoadedRewardedAd = ADS::NONE;
}

void PluginManager::RewardedAdvanceStep() {
    const BaseData* d = config();
    if (!d) return;
    LoadedRewardedAd = ADS::NEWREQUEST;
    const int next = advancePosition(
        RewardedVideoAdIndex, d->RewardedAdsShowingType, d->BackupRotationalRewardedAdsCount,
        BackupRotationalRewardedAdsCountInGame, d->RewardVideoAds.size());
    RewardedVideoAdIndex = next;
    RotationRewardedAdsPreference = next;
    RequestRewardedVideoAd(next);
}

void PluginManager::ShowRewardVideoWithCallback(RewardVideoCallback callback) {
    // Stored before showing, so an outcome that arrives during the show finds it. A callback still
    // waiting from an earlier call is replaced without being called.
    RewardSuccessEvent = std::move(callback);
    requests.emplace_back("reward_video");
    ShowRewardedVideoAd();
}

void PluginManager::ShowRewardedVideoAd() {
    if (!isInternetAvailable) {
        ShowToast(localized("Network Not Available"));
        return;
    }
    if (LoadedRewardedAd == ADS::NONE || LoadedRewardedAd == ADS::LOADING ||
        LoadedRewardedAd == ADS::NEWREQUEST) {
        ShowToast(localized("Please Wait Ad Loading"));
        if (BridgeManager_Vantrel::Instance)
            BridgeManager_Vantrel::Instance->OnNoRewardedVideoAdsFound();
        return;
    }
    const BaseData* d = config();
    // The list may have been replaced by LoadServerData since the request, so the remembered index
    // is checked again.
    if (!d || RewardedVideoAdIndex >= static_cast<int>(d->RewardVideoAds.size())) return;
    if (d->RewardVideoAds[static_cast<size_t>(RewardedVideoAdIndex)] == ADS::ADMOB &&
        AdmobHandler_Vantrel::Instance) {
        requests.emplace_back("reward_video:shown");
        AdmobHandler_Vantrel::Instance->ShowRewardedVideo();
    }
    if (LoadedRewardedAd != ADS::LOADING) LoadedRewardedAd = ADS::NONE;
}

void PluginManager::OnRewardedVideoFinished() {
    // The lambda looks the bridge up when it runs and so carries no pointer that could go stale.
    MainThread::Call([] {
        if (BridgeManager_Vantrel::Instance)
            BridgeManager_Vantrel::Instance->MainThreadOnRewardedFinished();
    });
    VideoWatchedSuccessfully(true);
}

void PluginManager::OnRewardVideoMiddleClosed() {
    if (BridgeManager_Vantrel::Instance)
        BridgeManager_Vantrel::Instance->OnRewardVideoMiddleClosed();
    VideoWatchedSuccessfully(false);
}

void PluginManager::VideoWatchedSuccessfully(bool isRewarded) {
    // With no callback waiting, an outcome changes nothing, so a repeated report cannot pay one
    // callback twice.
    if (!RewardSuccessEvent) return;
    // One shot: cleared before the call, so a callback that asks for the next video keeps
    // the callback it hands over.
    RewardVideoCallback callback = std::move(RewardSuccessEvent);
    RewardSuccessEvent = nullptr;
    if (isRewarded) requests.emplace_back("reward_video:paid");
    callback(isRewarded);
}

// Settles a waiting callback directly and tells the caller whether there was one. The test comes
// first because VideoWatchedSuccessfully clears the callback.
bool PluginManager::FinishRewardVideo(bool rewarded) {
    if (!RewardSuccessEvent) return false;
    VideoWatchedSuccessfully(rewarded);
    return true;
}

// ---- banners ----

void PluginManager::ShowBanner(BannerType type, BannerPosition position) {
    AdmobHandler_Vantrel* h = AdmobHandler_Vantrel::Instance;
    if (!h) return;
    // Each banner type has its own handler method; HideBanner mirrors this switch, so a new type
    // needs a case in both.
    switch (type) {
        case BannerType::Banner:
            h->ShowBannerView(position);
            break;
        case BannerType::MiniBanner:
            h->ShowMiniBannerView(position);
            break;
        case BannerType::AdaptiveBanner:
            h->ShowAdaptiveBannerView(position);
            break;
    }
}

void PluginManager::HideBanner(BannerType type) {
    AdmobHandler_Vantrel* h = AdmobHandler_Vantrel::Instance;
    if (!h) return;
    switch (type) {
        case BannerType::Banner:
            h->HideBannerView();
            break;
        case BannerType::MiniBanner:
            h->HideMiniBannerView();
            break;
        case BannerType::AdaptiveBanner:
            h->HideAdaptiveBannerView();
            break;
    }
}

void PluginManager::OnGifAdLoaded() {
    if (GifAdLoadingHandler::Instance) GifAdLoadingHandler::Instance->isDownloaded = true;
}

void PluginManager::OnNoAdsFound() {
    spdlog::debug("hub: no ads found; the native loading indicator is dismissed");
}
