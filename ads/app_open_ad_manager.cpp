/*
 * Keeps one app-open ad in memory and replaces it after use. SetID() must come before the first
 * LoadAd(); a loaded ad is stored with its arrival time, and ShowAdIfAvailable() checks its age
 * before showing it. SDK callbacks queue their work to the main thread, where the ad, its time and
 * the showing flag are changed and the manager is looked up anew.
 */
#include "ads/app_open_ad_manager.hpp"

#include <spdlog/spdlog.h>

#include "framework/main_thread.hpp"
#include "platform/ads/app_open_ad.hpp"

namespace sdk = platform::ads;

AppOpenAdManager* AppOpenAdManager::Instance = nullptr;

void AppOpenAdManager::Awake() {
    Instance = this;
}

void AppOpenAdManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

bool AppOpenAdManager::IsAdAvailable() const {
    if (!ad) return false;
    // The age is counted in fractional hours. An ad loaded at 10:00 is usable at 13:59 (about
    // 3.98) and refused at 14:00, since exactly 4.0 fails the test.
    const std::chrono::duration<double, std::ratio<3600>> age = utcNow() - loadTime;
    return age.count() < 4.0;
}

void AppOpenAdManager::LoadAd() {
    sdk::AppOpenAd::load(appOpenAdId, sdk::ScreenOrientation::Portrait, sdk::AdRequest{},
                         [](std::shared_ptr<sdk::AppOpenAd> loaded, const sdk::AdError* error) {
                             // The message is copied here because the queued task runs later, when
                             // the error pointer may no longer be valid.
                             std::string reason = error ? error->message : std::string();
                             MainThread::Call([loaded, reason, failed = error != nullptr] {
                                 AppOpenAdManager* m = AppOpenAdManager::Instance;
                                 // A failed load leaves the stored ad and its time unchanged and
                                 // starts no retry.
                                 if (failed) {
                                     spdlog::info("Failed to load the ad. (reason: {})", reason);
                                     return;
                                 }
                                 if (!m) return;
                                 m->ad = loaded;
                                 m->loadTime = m->utcNow();
                             });
                         });
}

void AppOpenAdManager::ShowAdIfAvailable() {
    // The flag is raised by the presented handler's main-thread task, not by this call.
    if (!IsAdAvailable() || isShowingAd) return;
    // The handlers run on the SDK's thread and hand their work to the main thread.
    ad->dismissed().subscribe([] {
        MainThread::Call([] {
            spdlog::info("Closed app open ad");
            if (AppOpenAdManager* m = AppOpenAdManager::Instance) {
                // A shown ad is not used again: it is released, the flag is cleared, and a
                // replacement is requested for the next return to the foreground.
                m->ad.reset();
                m->isShowingAd = false;
                m->LoadAd();
            }
        });
    });
    ad->failedToPresent().subscribe([](const sdk::AdError& e) {
        MainThread::Call([reason = e.message] {
            spdlog::info("Failed to present the ad (reason: {})", reason);
            if (AppOpenAdManager* m = AppOpenAdManager::Instance) {
                m->ad.reset();
                m->LoadAd();
            }
        });
    });
    ad->presented().subscribe([] {
        MainThread::Call([] {
            spdlog::info("Displayed app open ad");
            if (AppOpenAdManager* m = AppOpenAdManager::Instance) m->isShowingAd = true;
        });
    });
    ad->impressionRecorded().subscribe(
        [] { MainThread::Call([] { spdlog::info("Recorded ad impression"); }); });
    ad->paid().subscribe([](const sdk::AdValue& v) {
        MainThread::Call([v] {
            spdlog::info("Received paid event. (currency: {}, value: {}", v.currencyCode,
                         v.valueMicros);
        });
    });
    ad->show();
}
