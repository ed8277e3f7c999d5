// The base scene (build index 0): the framework's objects, which survive every later scene
// load, and the loading picture shown while start-up runs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/game_content.hpp"

namespace engine {
class GameObject;
}

namespace app {

// A new object that outlives every later scene load.
engine::GameObject* survivor(const char* name);

// Start-up settings given on the command line; each set one overrides the base scene's
// value and the data folder's "settings.json".
struct StartupSettings {
    std::optional<std::string> configUrl;
    std::optional<std::string> timeUrl;
    std::optional<std::string> probeUrl;
    bool offline = false;
    // Social Graph base address, analytics collector, install-count server.
    std::optional<std::string> graphUrl = std::nullopt;
    std::optional<std::string> analyticsUrl = std::nullopt;
    std::optional<std::string> trackServer = std::nullopt;
    // --ads FILE: the stand-in ad network answers by this policy, and the platform reports the
    // device connected (nothing leaves the machine for it); without it the game has no ads
    // unless the probe finds the network.
    std::optional<std::filesystem::path> adsPolicy = std::nullopt;
    // Nobody watches the screen (headless runs): full-screen ads end by themselves, as the
    // policy's unattended viewer says.
    bool adsUnattended = false;
};

// The settings in effect: the base scene's, then the data folder's "settings.json", then the
// command line.
struct EffectiveStartup {
    std::string configUrl, timeUrl, probeUrl;
    std::string graphUrl, analyticsUrl, trackServer;
    bool offline = false;
    std::string storeDetailsLink = "market://details?id=";
    std::string storeSearchLink = "market://search?q=pub:";
    // Empty: the settings page's own link.
    std::string privacyPolicyLink;
    // The device's answer to "is the network reachable"; unset: the probe's result.
    std::optional<bool> networkReachable;
};
// The time endpoint defaults to "/time.php" on the configuration's host, the probe to the
// configuration's address.
EffectiveStartup resolveStartup(const nlohmann::json& sceneSettings, const StartupSettings& flags);

// The settings the running base scene was built with.
const EffectiveStartup& currentStartup();

// Creates the base scene's objects, in this order (the order matters: each object wakes in
// creation order when the scene has been built):
//   1. "PluginManager": the hub, and the native bridge on the same object;
//   2. "StackManager" (it registers with the native bridge, so the bridge exists first);
//   3. "MainThread", "ServerDataHandler", "GameDataHandler", "InternetHandler";
//   4. the measurement services ("AnalyticsHandler" with its three handlers, crash reports,
//      push, the install counter);
//   5. the toast canvas; 6. the ad layer: "BridgeManager_Vantrel", "AppOpenAdManager",
//      "AdmobHandler_Vantrel" and the house ads; 7. the loading picture (the only object
//      that does not survive).
void buildBaseScene(const GameContent& content, const StartupSettings& flags);

}  // namespace app
