// A base scene with the hub, the configuration records, the main-thread queue, the reward
// bridge, the ad network handler and the app-open manager, over the stand-in ad network with a
// policy per test. The game scene (build index 1) is loaded unless a test stays in the base
// scene.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ads/admob_handler_vantrel.hpp"
#include "ads/app_open_ad_manager.hpp"
#include "engine/engine.hpp"
#include "framework/bridge_manager_vantrel.hpp"
#include "framework/main_thread.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "platform/ads/ad_network.hpp"
#include "platform/ads/ad_overlay.hpp"

class AdsFixture : public ::testing::Test {
  protected:
    // The fetched configuration's fixed ad settings: four AdMob entries in backup rotation
    // over the first two, every banner allowed, no spacing held back by default.
    static BaseData fixedConfig() {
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

    // Policy text, e.g. R"({"latency_ms": 0})"; online says what the probe found.
    void start(const std::string& policy = R"({"latency_ms": 100})", bool online = true,
               bool gameScene = true, BaseData config = fixedConfig()) {
        engine::Log::initConsole();
        runtime.reset();  // one runtime at a time: a case of a table starts afresh
        runtime = std::make_unique<engine::Runtime>();
        platform::ads::AdNetwork::instance().reset();
        platform::ads::AdNetwork::instance().setPolicy(
            platform::ads::AdsPolicy::fromJson(nlohmann::json::parse(policy)));
        PluginManager::ResetAdStatics();
        engine::SceneManager::registerScene("BaseScene", [this, online, config] {
            engine::GameObject* f = engine::GameObject::create("PluginManager");
            engine::dontDestroyOnLoad(f);
            f->addComponent<MainThread>();
            f->addComponent<ServerDataHandler>()->BaseData = config;
            hub = f->addComponent<PluginManager>();
            hub->isInternetAvailable = online;
            hub->lastShown = config.AdsDelay.AdToAdDelay;
            f->addComponent<BridgeManager_Vantrel>();
            f->addComponent<AppOpenAdManager>();
            handler = f->addComponent<AdmobHandler_Vantrel>();
        });
        engine::SceneManager::registerScene("GameScene", [] {});
        engine::SceneManager::loadScene(0);
        runtime->step();  // Start: the handler initializes the network, the queue starts
        if (gameScene) engine::SceneManager::loadScene(1);
        runtime->step();
    }

    void TearDown() override {
        runtime.reset();
        platform::ads::AdNetwork::instance().reset();
    }

    // Frames of 1/60 s.
    void frames(int n) { runtime->run(n); }
    void seconds(float s) { runtime->run(static_cast<int>(s * 60.0f + 0.5f)); }
    // Runs until the hub's interstitial state is `state` (at most `maxFrames`).
    bool interstitialBecomes(ADS state, int maxFrames = 600) {
        return runtime->runUntil([&] { return hub->LoadedAd == state; }, maxFrames);
    }
    bool rewardedBecomes(ADS state, int maxFrames = 600) {
        return runtime->runUntil([&] { return hub->LoadedRewardedAd == state; }, maxFrames);
    }
    platform::ads::AdOverlay* overlay() const { return platform::ads::AdOverlay::current(); }
    BaseData& config() const { return ServerDataHandler::Instance->BaseData; }

    std::unique_ptr<engine::Runtime> runtime;
    PluginManager* hub = nullptr;
    AdmobHandler_Vantrel* handler = nullptr;
};
