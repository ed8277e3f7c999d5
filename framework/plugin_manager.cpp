#include "framework/plugin_manager.hpp"

#include <spdlog/spdlog.h>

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
