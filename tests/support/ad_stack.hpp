// The framework objects the ad layer needs, over the stand-in ad network with a policy: the
// main-thread queue, the configuration records (the fetched document's fixed ad settings), the
// hub (online), the reward bridge, the ad network handler and the app-open manager, on one
// object that survives scene loads.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "ads/admob_handler_vantrel.hpp"
#include "ads/app_open_ad_manager.hpp"
#include "engine/engine.hpp"
#include "framework/bridge_manager_vantrel.hpp"
#include "framework/main_thread.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "platform/ads/ad_network.hpp"

namespace ad_stack {

// Stands in for a connectivity probe that found the network: starts right after the hub (whose
// own start, with no probe, found none) and before the game's objects.
class ConnectedProbe : public engine::Behaviour {
  public:
    bool online = true;
    void Start() override {
        if (PluginManager::Instance) PluginManager::Instance->isInternetAvailable = online;
    }
};

// Four AdMob entries in backup rotation over the first two, every banner allowed, 30 s between
// interstitials, 1 s before the page interstitials.
inline BaseData fixedConfig() {
    BaseData d;
    d.InterstitialAdsShowingType = ADSHOWINGTYPE::BACKUP_ROTATIONAL;
    d.RewardedAdsShowingType = ADSHOWINGTYPE::BACKUP_ROTATIONAL;
    d.BackupRotationalInterstitialAdsCount = 2;
    d.BackupRotationalRewardedAdsCount = 2;
    d.InterstitialAds = {ADS::ADMOB, ADS::ADMOB, ADS::ADMOB, ADS::ADMOB};
    d.RewardVideoAds = {ADS::ADMOB, ADS::ADMOB, ADS::ADMOB, ADS::ADMOB};
    d.AdsDelay.AdToAdDelay = 30;
    d.AdsDelay.LevelCompletedDelay = 1;
    d.AdsDelay.LevelFailedDelay = 1;
    d.isBannerAdAvailable = d.isMiniBannerAdAvailable = d.isAdaptiveBannerAdAvailable = true;
    return d;
}

// Resets the network to `policy` (JSON text) and the hub's per-process counters.
inline void resetNetwork(const std::string& policy) {
    platform::ads::AdNetwork::instance().reset();
    platform::ads::AdNetwork::instance().setPolicy(
        platform::ads::AdsPolicy::fromJson(nlohmann::json::parse(policy)));
    PluginManager::ResetAdStatics();
}

// Creates the objects in the scene being built; returns the hub.
inline PluginManager* build(bool online = true, const BaseData& config = fixedConfig()) {
    engine::GameObject* f = engine::GameObject::create("PluginManager");
    engine::dontDestroyOnLoad(f);
    f->addComponent<MainThread>();
    f->addComponent<ServerDataHandler>()->BaseData = config;
    PluginManager* hub = f->addComponent<PluginManager>();
    f->addComponent<ConnectedProbe>()->online = online;
    f->addComponent<BridgeManager_Vantrel>();
    f->addComponent<AppOpenAdManager>();
    f->addComponent<AdmobHandler_Vantrel>();
    return hub;
}

}  // namespace ad_stack
