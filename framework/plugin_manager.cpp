#include "framework/plugin_manager.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

PluginManager* PluginManager::Instance = nullptr;

void PluginManager::Awake() {
    if (Instance && Instance != this) {
        engine::destroy(gameObject());
        return;
    }
    Instance = this;
    engine::dontDestroyOnLoad(gameObject());
}

void PluginManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void PluginManager::RequestRewardedVideoAd() {
    spdlog::debug("hub: rewarded video requested");
}
void PluginManager::RequestInterstitial() {
    spdlog::debug("hub: interstitial requested");
}
void PluginManager::ShowBanner(BannerType type, BannerPosition position) {
    spdlog::debug("hub: banner {} at {}", static_cast<int>(type), static_cast<int>(position));
}
void PluginManager::SetReachedPage(const std::string& page) {
    reachedPages.push_back(page);
    spdlog::debug("hub: reached page {}", page);
}

void PluginManager::ShowLevelCompletedInterstitialAd() {
    requests.emplace_back("interstitial:level_completed");
    spdlog::debug("hub: level-completed interstitial");
}

void PluginManager::ShowLevelFailedInterstitialAd() {
    requests.emplace_back("interstitial:level_failed");
    spdlog::debug("hub: level-failed interstitial");
}

void PluginManager::ShowRewardVideoWithCallback(RewardVideoCallback callback) {
    RewardSuccessEvent = std::move(callback);
    requests.emplace_back("reward_video");
    spdlog::debug("hub: rewarded video shown");
}

bool PluginManager::FinishRewardVideo(bool rewarded) {
    if (!RewardSuccessEvent) return false;
    // One shot: a callback that asks for the next video while it runs keeps that one.
    RewardVideoCallback callback = std::move(RewardSuccessEvent);
    RewardSuccessEvent = nullptr;
    callback(rewarded);
    return true;
}

void PluginManager::NativeShare(::NativeShare target) {
    requests.push_back("share:" + std::to_string(static_cast<int>(target)));
    spdlog::debug("hub: share sheet for target {}", static_cast<int>(target));
}

void PluginManager::ShowToast(const std::string& message) {
    toasts.push_back(message);
    requests.push_back("toast:" + message);
    spdlog::info("toast: {}", message);
}

int PluginManager::requestCount(const std::string& what) const {
    return static_cast<int>(std::count(requests.begin(), requests.end(), what));
}
