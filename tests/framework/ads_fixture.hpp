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
#include "tests/support/ad_stack.hpp"

class AdsFixture : public ::testing::Test {
  protected:
    static BaseData fixedConfig() { return ad_stack::fixedConfig(); }

    // Policy text, e.g. R"({"latency_ms": 0})"; online says what the probe found.
    void start(const std::string& policy = R"({"latency_ms": 100})", bool online = true,
               bool gameScene = true, BaseData config = fixedConfig()) {
        engine::Log::initConsole();
        runtime.reset();  // one runtime at a time: a case of a table starts afresh
        runtime = std::make_unique<engine::Runtime>();
        ad_stack::resetNetwork(policy);
        engine::SceneManager::registerScene(
            "BaseScene", [this, online, config] { hub = ad_stack::build(online, config); });
        engine::SceneManager::registerScene("GameScene", [] {});
        engine::SceneManager::loadScene(0);
        handler = AdmobHandler_Vantrel::Instance;  // awake once the scene is built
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
