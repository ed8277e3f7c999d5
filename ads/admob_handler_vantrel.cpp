/*
 * Connects the hub to the advertising SDK for interstitial, rewarded and banner ads. Requests and
 * show calls come in from the hub; answers go back through one-shot event handlers, whose
 * subscription tokens sit in one shared block. A handler first unsubscribes itself and its
 * counterpart on the SDK's thread, then queues a main-thread task that looks up the live
 * singletons again, so it never holds a pointer to this object. Ad objects are made once and
 * reused, and handlers have to be subscribed before load() or show(). Banners use no events: each
 * show call is checked against the online flag and the server configuration.
 */
#include "ads/admob_handler_vantrel.hpp"

#include <spdlog/spdlog.h>

#include "ads/app_open_ad_manager.hpp"
#include "framework/main_thread.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "platform/ads/app_state_notifier.hpp"
#include "platform/ads/banner_view.hpp"
#include "platform/ads/interstitial_ad.hpp"
#include "platform/ads/rewarded_ad.hpp"

namespace sdk = platform::ads;

AdmobHandler_Vantrel* AdmobHandler_Vantrel::Instance = nullptr;

namespace {

// A failing interstitial request is logged once, then once per this many failures in a row.
constexpr int kFailureLogEvery = 100;

// Points into the live configuration handler, or is null before that exists. Callers fetch it
// again for each use and test it, so missing configuration counts as "not allowed" for banners and
// as no delay for interstitials.
const BaseData* baseData() {
    return ServerDataHandler::Instance ? &ServerDataHandler::Instance->BaseData : nullptr;
}

// A missing hub counts as offline.
bool hubOnline() {
    return PluginManager::Instance && PluginManager::Instance->isInternetAvailable;
}

// Takes a token out of its slot and drops that subscription; a second call finds 0.
template <class Event>
void drop(Event& event, std::atomic<int>& slot) {
    // exchange() reads and clears the token in one atomic step. When two handlers race for the
    // same slot, one gets the number and unsubscribes, while the other gets 0 and does nothing.
    if (int t = slot.exchange(0)) event.unsubscribe(t);
}

// The interstitial's first answer in the base scene ends the start-up wait.
void answerInBaseScene() {
    // Both the loaded and the failed handler come here, so a failed request releases the start-up
    // wait just as a loaded ad does. Outside scene 0 the call has no effect.
    if (engine::SceneManager::activeScene().buildIndex != 0) return;
    if (AdmobHandler_Vantrel::Instance) AdmobHandler_Vantrel::Instance->isIntialized = true;
    if (PluginManager::Instance) PluginManager::Instance->OnAdmobInitialized();
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares the ad
// classes, and unique_ptr needs the complete types to destroy them.
AdmobHandler_Vantrel::AdmobHandler_Vantrel() = default;
AdmobHandler_Vantrel::~AdmobHandler_Vantrel() = default;

void AdmobHandler_Vantrel::Awake() {
    Instance = this;
}

void AdmobHandler_Vantrel::OnDestroy() {
    // The comparison keeps a newer handler registered if it has already taken over Instance.
    if (Instance == this) Instance = nullptr;
    // No handler of ours may run once the handler is gone.
    if (interstitial) {
        // The subscribed handlers capture raw pointers to these events, which are reached through
        // ad objects this handler owns. Clearing whole events removes every handler, whatever the
        // tokens say.
        interstitial->loaded().clear();
        interstitial->failedToLoad().clear();
        interstitial->closed().clear();
    }
    if (rewardBasedVideo) {
        rewardBasedVideo->loaded().clear();
        rewardBasedVideo->failedToLoad().clear();
        rewardBasedVideo->earnedReward().clear();
        rewardBasedVideo->closed().clear();
    }
    // This event is static and outlives the handler, so the subscription must be given back by
    // hand. Zero means Start() never subscribed.
    if (appState_) sdk::AppStateNotifier::stateChanged().unsubscribe(appState_);
}

void AdmobHandler_Vantrel::Start() {
    // The completion callback is empty: creating the ad objects and loading the app-open ad go
    // ahead without waiting for it.
    sdk::AdNetwork::instance().initialize([] {});
    CreateAdObjects();
    if (AppOpenAdManager* m = AppOpenAdManager::Instance) {
        // The id has to be set before LoadAd(), which reads it at the moment of the call.
        m->SetID(AppOpenAdId);
        m->LoadAd();
    }
    sdk::AppStateNotifier::watch();
    // The state is captured by value because the queued task runs after this callback may have
    // returned. Both the log line and the ad belong to that main-thread task.
    appState_ = sdk::AppStateNotifier::stateChanged().subscribe([](sdk::AppState state) {
        MainThread::Call([state] {
            spdlog::info("App State is {}", sdk::appStateName(state));
            if (state == sdk::AppState::Foreground && AppOpenAdManager::Instance)
                AppOpenAdManager::Instance->ShowAdIfAvailable();
        });
    });
}

// Can be called repeatedly: an existing object is kept, so subscriptions on its events stay valid.
// The unit id is read at creation only, and changing the id field later does not affect an object
// already made.
void AdmobHandler_Vantrel::CreateAdObjects() {
    if (!interstitial) interstitial = std::make_unique<sdk::InterstitialAd>(InterstitialAdID);
    if (!rewardBasedVideo) rewardBasedVideo = std::make_unique<sdk::RewardedAd>(rewardedVideoAdID);
}

// ---- interstitial ----

engine::Routine AdmobHandler_Vantrel::RequestInterstitial(RequestPage page) {
    // The hub and its online flag are read after this wait, so they reflect the frame in which the
    // request is really made.
    co_await engine::wait::nextFrame();
    PluginManager* hub = PluginManager::Instance;
    // Being offline ends the request quietly; the hub's step is not advanced.
    if (!hub || !hub->isInternetAvailable) co_return;
    CreateAdObjects();
    if (page == RequestPage::Game_Page) {
        const BaseData* data = baseData();
        const float delay = data ? data->AdsDelay.AdToAdDelay : 0.0f;
        // The wait must be strictly exceeded: with a delay of 30, a lastShown of 30 is refused and
        // 31 passes. Without configuration the delay is 0, and a lastShown of 0 is still refused.
        // Menu requests skip this test.
        if (!(hub->lastShown > delay)) {
            spdlog::error("Admob Request Still In Delay Time");
            // Refusal by the delay advances the hub's step, just as a failed load on a game page
            // does.
            hub->InterstitialAdvanceStep();
            co_return;
        }
        // An ad still waiting from an earlier request is offered again without a new load, and
        // lastShown is left as it is.
        if (interstitial->isLoaded()) {
            spdlog::error("Admob Request Loaded");
            hub->LoadedAd = ADS::ADMOB;
            co_return;
        }
    } else if (interstitial->isLoaded()) {
        // For the menu a loaded ad needs no further work; LoadedAd is not touched on this path.
        co_return;
    }
    // Subscribing comes first so that an answer arriving during load() finds its handlers.
    SubscribeInterstitialLoad();
    interstitial->load(sdk::AdRequest{});
}

void AdmobHandler_Vantrel::SubscribeInterstitialLoad() {
    // A request while one is in flight keeps the handlers it already has.
    if (tokens_->interstitialLoaded) return;
    // The handlers hold their own reference to the token block, so it stays alive even if an SDK
    // callback is still running when this object is destroyed.
    auto tokens = tokens_;
    auto* loaded = &interstitial->loaded();
    auto* failed = &interstitial->failedToLoad();
    tokens->interstitialLoaded = loaded->subscribe([tokens, loaded, failed] {
        // Either answer removes both subscriptions. One request therefore gives one report, and
        // the zeroed slots let the next request subscribe again.
        drop(*loaded, tokens->interstitialLoaded);
        drop(*failed, tokens->interstitialFailed);
        tokens->interstitialFailures = 0;
        MainThread::Call([] {
            answerInBaseScene();
            if (PluginManager* hub = PluginManager::Instance) {
                // The count restarts when an ad loads, not when it is shown; RequestInterstitial()
                // compares it with AdToAdDelay.
                hub->lastShown = 0;
                spdlog::error("Admob Request Loaded");
                hub->LoadedAd = ADS::ADMOB;
            }
        });
    });
    tokens->interstitialFailed = failed->subscribe([tokens, loaded, failed](const sdk::AdError&) {
        drop(*loaded, tokens->interstitialLoaded);
        drop(*failed, tokens->interstitialFailed);
        // A network that keeps failing is retried at every step; the log says so at the
        // first failure and then once per kFailureLogEvery, with the count.
        const int failures = ++tokens->interstitialFailures;
        // Failures 1, 100 and 200 are logged, while 2 to 99 and 101 to 199 stay silent. A
        // successful load sets the count back to 0.
        if (failures == 1) {
            spdlog::error("Admob Request Failed");
        } else if (failures % kFailureLogEvery == 0) {
            spdlog::error("Admob Request Failed ({} in a row; one line per {})", failures,
                          kFailureLogEvery);
        }
        MainThread::Call([] {
            // In the base scene a failure only ends the start-up wait; in other scenes it moves
            // the hub on to its next step.
            if (engine::SceneManager::activeScene().buildIndex == 0) {
                answerInBaseScene();
                return;
            }
            if (PluginManager* hub = PluginManager::Instance) hub->InterstitialAdvanceStep();
        });
    });
}

void AdmobHandler_Vantrel::ShowInterstialAd() {
    if (!interstitial) return;
    auto tokens = tokens_;
    auto* closed = &interstitial->closed();
    // A menu interstitial (shown while the base scene is up) leads into the game when it
    // closes; a game page's interstitial leaves its page where it was.
    const bool menu = engine::SceneManager::activeScene().buildIndex == 0;
    // Removes a handler left from an earlier show whose close never arrived; otherwise one close
    // would be handled twice.
    drop(*closed, tokens->interstitialClosed);
    // The menu flag is captured at show time, so a scene change while the ad is open does not
    // alter what its close does.
    tokens->interstitialClosed = closed->subscribe([tokens, closed, menu] {
        drop(*closed, tokens->interstitialClosed);
        if (menu)
            MainThread::Call([] {
                if (AdmobHandler_Vantrel::Instance)
                    AdmobHandler_Vantrel::Instance->OnAdCloseMainThread();
            });
    });
    // The loaded state is not tested here; IsInterstitialLoaded() answers that question.
    interstitial->show();
}

bool AdmobHandler_Vantrel::IsInterstitialLoaded() const {
    return interstitial && interstitial->isLoaded();
}

// ---- rewarded video ----

void AdmobHandler_Vantrel::RequestRewardedVideo() {
    RequestRewardBasedVideo();
}

void AdmobHandler_Vantrel::RequestRewardBasedVideo() {
    // Unlike the interstitial request, this one runs at once and checks neither the online flag
    // nor a delay.
    CreateAdObjects();
    if (rewardBasedVideo->isLoaded()) {
        spdlog::error("Admob Rewarded Video Request Loaded");
        if (PluginManager::Instance) PluginManager::Instance->LoadedRewardedAd = ADS::ADMOB;
        return;
    }
    auto tokens = tokens_;
    auto* loaded = &rewardBasedVideo->loaded();
    auto* failed = &rewardBasedVideo->failedToLoad();
    // A nonzero token means an earlier request is still unanswered. Its handler pair is kept, and
    // will report whichever answer comes first.
    if (!tokens->rewardedLoaded) {
        tokens->rewardedLoaded = loaded->subscribe([tokens, loaded, failed] {
            drop(*loaded, tokens->rewardedLoaded);
            drop(*failed, tokens->rewardedFailed);
            MainThread::Call([] {
                spdlog::error("Admob Rewarded Video Request Loaded");
                if (PluginManager::Instance) PluginManager::Instance->LoadedRewardedAd = ADS::ADMOB;
            });
        });
        tokens->rewardedFailed = failed->subscribe([tokens, loaded, failed](const sdk::AdError&) {
            drop(*loaded, tokens->rewardedLoaded);
            drop(*failed, tokens->rewardedFailed);
            MainThread::Call([] {
                spdlog::error("Admob Rewarded Video Request Failed");
                if (PluginManager::Instance) PluginManager::Instance->RewardedAdvanceStep();
            });
        });
    }
    rewardBasedVideo->load(sdk::AdRequest{});
}

void AdmobHandler_Vantrel::ShowRewardedVideo() {
    if (!rewardBasedVideo) return;
    auto tokens = tokens_;
    auto* earned = &rewardBasedVideo->earnedReward();
    auto* closed = &rewardBasedVideo->closed();
    // Handlers left from an earlier show are removed before new ones are added, so one reward
    // cannot be reported twice.
    drop(*earned, tokens->rewardedEarned);
    drop(*closed, tokens->rewardedClosed);
    // The reward drops the close subscription at once, on the SDK's thread, so the close that
    // follows a watched video is never reported as an early close; a reward reported twice
    // finds no handler the second time.
    tokens->rewardedEarned = earned->subscribe([tokens, earned, closed](const sdk::Reward&) {
        // A zero token means this show was already settled by an earlier reward or by the close,
        // so the call is ignored.
        if (!tokens->rewardedEarned.load()) return;
        drop(*earned, tokens->rewardedEarned);
        drop(*closed, tokens->rewardedClosed);
        MainThread::Call([] {
            if (PluginManager::Instance) PluginManager::Instance->OnRewardedVideoFinished();
        });
    });
    tokens->rewardedClosed = closed->subscribe([tokens, earned, closed] {
        // The token is still set only if no reward came first, so getting past this line means the
        // video was closed early.
        if (!tokens->rewardedClosed.load()) return;
        drop(*earned, tokens->rewardedEarned);
        drop(*closed, tokens->rewardedClosed);
        MainThread::Call([] {
            PluginManager* hub = PluginManager::Instance;
            if (!hub) return;
            // The slot is cleared before the new request, because a request that finds an ad
            // already loaded writes LoadedRewardedAd immediately and a later reset would erase it.
            hub->LoadedRewardedAd = ADS::NONE;
            hub->RequestRewardedVideoAd();
            hub->OnRewardVideoMiddleClosed();
        });
    });
    rewardBasedVideo->show();
}

bool AdmobHandler_Vantrel::IsRewardedVideoLoaded() const {
    return rewardBasedVideo && rewardBasedVideo->isLoaded();
}

// ---- banners ----

void AdmobHandler_Vantrel::ShowBannerKind(std::unique_ptr<sdk::BannerView>& view,
                                          AdPosition& previous, bool allowed, sdk::AdSize size,
                                          AdPosition position) {
    // A refused call leaves an existing banner exactly as it is, visible or hidden.
    if (!hubOnline() || !allowed) return;
    if (view) {
        // The position is fixed when a view is built, so only an unchanged position can reuse it.
        // Bottom, then Bottom again, just calls show(); a following Top destroys the view, builds
        // another and loads a new ad.
        if (position == previous) {
            view->show();
            return;
        }
        view->destroy();
        view.reset();
    }
    // All three kinds share BannerAdId and differ by size. The previous position is consulted only
    // while a view exists, so its Bottom default never blocks the first banner.
    view = std::make_unique<sdk::BannerView>(BannerAdId, size, position);
    view->load(sdk::AdRequest{});
    previous = position;
}

void AdmobHandler_Vantrel::ShowBannerView(AdPosition position) {
    const BaseData* d = baseData();
    ShowBannerKind(bannerView, PreviousBannerViewAdPosition, d && d->isBannerAdAvailable,
                   sdk::AdSize::mediumRectangle(), position);
}

void AdmobHandler_Vantrel::ShowMiniBannerView(AdPosition position) {
    const BaseData* d = baseData();
    ShowBannerKind(MiniBannerView, PreviousMiniBannerViewAdPosition,
                   d && d->isMiniBannerAdAvailable, sdk::AdSize::banner(), position);
}

void AdmobHandler_Vantrel::ShowAdaptiveBannerView(AdPosition position) {
    const BaseData* d = baseData();
    ShowBannerKind(AdaptiveBannerView, PreviousAdapterBannerViewAdPosition,
                   d && d->isAdaptiveBannerAdAvailable, sdk::AdSize::anchoredAdaptive(), position);
}

// Hiding keeps the view, so the next show at the same position brings it back without a new load.
void AdmobHandler_Vantrel::HideBannerView() {
    if (bannerView) bannerView->hide();
}
void AdmobHandler_Vantrel::HideMiniBannerView() {
    if (MiniBannerView) MiniBannerView->hide();
}
void AdmobHandler_Vantrel::HideAdaptiveBannerView() {
    if (AdaptiveBannerView) AdaptiveBannerView->hide();
}

// Applies the same conditions as ShowBannerKind(). It tells whether a banner may be shown, not
// whether one has loaded.
bool AdmobHandler_Vantrel::IsBannerAdAvailable() const {
    const BaseData* d = baseData();
    return hubOnline() && d && d->isBannerAdAvailable;
}
bool AdmobHandler_Vantrel::IsMiniBannerAdAvailable() const {
    const BaseData* d = baseData();
    return hubOnline() && d && d->isMiniBannerAdAvailable;
}
bool AdmobHandler_Vantrel::IsAdaptiveBannerAdAvailable() const {
    const BaseData* d = baseData();
    return hubOnline() && d && d->isAdaptiveBannerAdAvailable;
}

// ---- menu ----

void AdmobHandler_Vantrel::Initialize() {
    if (!interstitial) interstitial = std::make_unique<sdk::InterstitialAd>(InterstitialAdID);
    const BaseData* d = baseData();
    // The menu ad is requested only if this network is first in the configured order. The empty()
    // test must stay ahead of front(), which is undefined on an empty container.
    if (d && !d->MenuAds.empty() && d->MenuAds.front() == ADS::ADMOB && PluginManager::Instance)
        PluginManager::Instance->startCoroutine(RequestInterstitial(RequestPage::Menu_Page));
}

void AdmobHandler_Vantrel::OnAdCloseMainThread() {
    spdlog::info("ad handler: the menu interstitial closed; loading the game scene");
    if (PluginManager* hub = PluginManager::Instance) hub->LoadNextScene();
}
