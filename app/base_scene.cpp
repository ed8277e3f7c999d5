#include "app/base_scene.hpp"

#include <spdlog/spdlog.h>

#include "ads/admob_handler_vantrel.hpp"
#include "ads/app_open_ad_manager.hpp"
#include "analytics/analytics_handler_vantrel.hpp"
#include "analytics/apps_flyer_handler.hpp"
#include "analytics/crashlytics_handler_vantrel.hpp"
#include "analytics/firebase_analytics_handler_vantrel.hpp"
#include "analytics/game_analytics_handler_vantrel.hpp"
#include "analytics/one_signal_handler_vantrel.hpp"
#include "analytics/track_installs_handler.hpp"
#include "app/service_pages.hpp"
#include "app/social_pages.hpp"
#include "engine/engine.hpp"
#include "engine/json_file.hpp"
#include "engine/net.hpp"
#include "engine/ui_document.hpp"
#include "framework/bridge_manager_vantrel.hpp"
#include "framework/game_constants_vantrel.hpp"
#include "framework/game_data_handler.hpp"
#include "framework/internet_handler.hpp"
#include "framework/main_thread.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "framework/stack_manager.hpp"
#include "framework/toast_popup_script.hpp"
#include "platform/ads/ad_network.hpp"
#include "platform/ads/ad_overlay.hpp"
#include "platform/ads/house_ad.hpp"
#include "platform/measurement_service.hpp"
#include "platform/network_reachability.hpp"
#include "platform/social_sdk.hpp"
#include "social/facebook_handler_vantrel.hpp"
#include "social/google_play_games_handler.hpp"
#include "social/gpgs_ids.hpp"

using engine::GameObject;
using nlohmann::json;

namespace app {
namespace {

std::string textOf(const json& doc, const char* key, const std::string& fallback) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool boolOf(const json& doc, const char* key, bool fallback) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

template <class T>
T numberOf(const json& doc, const char* key, T fallback) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_number() ? it->get<T>() : fallback;
}

void applySettings(const json& doc, EffectiveStartup& s) {
    if (!doc.is_object()) return;
    s.configUrl = textOf(doc, "config_url", s.configUrl);
    s.timeUrl = textOf(doc, "time_url", s.timeUrl);
    s.probeUrl = textOf(doc, "probe_url", s.probeUrl);
    s.graphUrl = textOf(doc, "graph_url", s.graphUrl);
    s.analyticsUrl = textOf(doc, "analytics_url", s.analyticsUrl);
    s.trackServer = textOf(doc, "track_server", s.trackServer);
    s.offline = boolOf(doc, "offline", s.offline);
    s.storeDetailsLink = textOf(doc, "store_details_link", s.storeDetailsLink);
    s.storeSearchLink = textOf(doc, "store_search_link", s.storeSearchLink);
    s.privacyPolicyLink = textOf(doc, "privacy_policy_link", s.privacyPolicyLink);
    if (auto it = doc.find("network_reachable"); it != doc.end()) {
        if (it->is_boolean()) {
            s.networkReachable = it->get<bool>();
        } else if (it->is_null()) {
            s.networkReachable.reset();
        }
    }
}

// "scheme://host[:port]" of an address; empty when it has none.
std::string originOf(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    const size_t path = url.find('/', scheme + 3);
    return url.substr(0, path);
}

EffectiveStartup gCurrent;

engine::net::Limits limitsOf(const json& doc) {
    engine::net::Limits l;
    if (!doc.is_object()) return l;
    l.connectTimeoutMs = numberOf<long>(doc, "connect_timeout_ms", l.connectTimeoutMs);
    l.totalTimeoutMs = numberOf<long>(doc, "total_timeout_ms", l.totalTimeoutMs);
    l.lowSpeedBytesPerSecond =
        numberOf<long>(doc, "low_speed_bytes_per_second", l.lowSpeedBytesPerSecond);
    l.lowSpeedSeconds = numberOf<long>(doc, "low_speed_seconds", l.lowSpeedSeconds);
    l.maxRedirects = numberOf<long>(doc, "max_redirects", l.maxRedirects);
    l.maxBodyBytes = numberOf<std::size_t>(doc, "max_body_bytes", l.maxBodyBytes);
    return l;
}

GameObject* survivor(const char* name) {
    GameObject* o = GameObject::create(name);
    engine::dontDestroyOnLoad(o);
    return o;
}

// An outside address from the settings, or nothing (logged once) when none is set or the
// game runs with --offline.
std::string outsideAddress(const char* what, const std::string& url, bool offline) {
    if (offline) return {};
    if (url.empty()) spdlog::info("{}: off (no address set)", what);
    return url;
}

void buildMeasurementServices(const json& data, const EffectiveStartup& settings) {
    GameObject* analytics = survivor("AnalyticsHandler");
    analytics->addComponent<AnalyticsHandler_Vantrel>();
    analytics->addComponent<FirebaseAnalyticsHandler_Vantrel>();
    analytics->addComponent<GameAnalytics_Handler_Vantrel>();
    analytics->addComponent<AppsFlyerHandler>()->AppFlyersID = textOf(data, "AppFlyersID", "");
    const std::string collector =
        outsideAddress("analytics collector", settings.analyticsUrl, settings.offline);
    if (collector.empty()) {
        platform::MeasurementService::setCollector(nullptr);
    } else {
        // Fire-and-forget: the requests finish on their workers and nobody waits for them.
        platform::MeasurementService::setCollector([collector](const std::string& line) {
            engine::net::post(collector, line, "application/json");
        });
    }

    survivor("CrashlyticsHandler")->addComponent<CrashlyticsHandler_Vantrel>();
    survivor("OneSignalHandler")->addComponent<OneSignalHandler_Vantrel>()->OneSignalID =
        textOf(data, "OneSignalID", "");
    auto* installs = survivor("TrackInstallsHandler")->addComponent<TrackInstallsHandler>();
    installs->TrackServer =
        outsideAddress("install counter", settings.trackServer, settings.offline);
    installs->initializeOnStart = boolOf(data, "countInstallOnStart", true);
}

// The social network's SDK settings and the game-services handler.
void buildSocialServices(const GameContent& content, const EffectiveStartup& settings) {
    platform::SocialSdk& social = platform::SocialSdk::instance();
    social.setGraphBaseUrl(outsideAddress("social Graph API", settings.graphUrl, settings.offline));
    GPGSIds::Load(content.framework.gpgsIds, "framework/gpgs_ids.json");
    survivor("FacebookHandler")->addComponent<FacebookHandler_Vantrel>();
    survivor("GooglePlayGamesHandler")->addComponent<GooglePlayGamesHandler>();
    // A window shows the SDKs' panels; headless runs answer the consent like the dialogs.
    const auto policy = serviceOptions().dialogs;
    using Policy = platform::NativeFunctionalities::DialogPolicy;
    installSocialPresenters(content.framework.socialConsent, content.framework.gamesPage,
                            policy == Policy::Interactive, policy == Policy::AnswerYes);
}

}  // namespace

EffectiveStartup resolveStartup(const json& sceneSettings, const StartupSettings& flags) {
    EffectiveStartup s;
    applySettings(sceneSettings, s);
    const auto file = engine::Application::persistentDataPath() / "settings.json";
    engine::JsonFile local = engine::readJsonFile(file);
    if (local.opened) {
        if (local.ok() && local.doc.is_object()) {
            applySettings(local.doc, s);
        } else {
            spdlog::error("settings: {} is not a JSON object; ignored", file.string());
        }
    }
    if (flags.configUrl) s.configUrl = *flags.configUrl;
    if (flags.timeUrl) s.timeUrl = *flags.timeUrl;
    if (flags.probeUrl) s.probeUrl = *flags.probeUrl;
    if (flags.graphUrl) s.graphUrl = *flags.graphUrl;
    if (flags.analyticsUrl) s.analyticsUrl = *flags.analyticsUrl;
    if (flags.trackServer) s.trackServer = *flags.trackServer;
    if (flags.offline) s.offline = true;
    if (s.probeUrl.empty()) s.probeUrl = s.configUrl;
    if (s.timeUrl.empty() && !originOf(s.configUrl).empty())
        s.timeUrl = originOf(s.configUrl) + "/time.php";
    return s;
}

const EffectiveStartup& currentStartup() {
    return gCurrent;
}

namespace {

void buildAdLayer(const GameContent& content, const json& handlerData, const StartupSettings& flags,
                  bool offline, InternetHandler& probe) {
    namespace sdk = platform::ads;
    sdk::AdNetwork& network = sdk::AdNetwork::instance();
    network.reset();
    PluginManager::ResetAdStatics();
    sdk::AdsPolicy policy;
    if (flags.adsPolicy) {
        policy = sdk::AdsPolicy::load(*flags.adsPolicy);
        if (!offline) probe.platformConnected = true;
    }
    if (flags.adsUnattended) policy.autoClose = true;
    network.setPolicy(policy);
    sdk::AdOverlay::setHouseAds(
        sdk::HouseAd::load(content.framework.folder.parent_path() / "ads" / "house_ads.json"));
    survivor("BridgeManager_Vantrel")->addComponent<BridgeManager_Vantrel>();
    survivor("AppOpenAdManager")->addComponent<AppOpenAdManager>();
    auto* handler = survivor("AdmobHandler_Vantrel")->addComponent<AdmobHandler_Vantrel>();
    handler->InterstitialAdID = textOf(handlerData, "InterstitialAdID", handler->InterstitialAdID);
    handler->rewardedVideoAdID =
        textOf(handlerData, "rewardedVideoAdID", handler->rewardedVideoAdID);
    handler->BannerAdId = textOf(handlerData, "BannerAdId", handler->BannerAdId);
    handler->AppOpenAdId = textOf(handlerData, "AppOpenAdId", handler->AppOpenAdId);
}

}  // namespace

void buildBaseScene(const GameContent& content, const StartupSettings& flags) {
    const json& scene = content.framework.scene;
    const json empty = json::object();
    auto section = [&](const char* key) -> const json& {
        auto it = scene.find(key);
        return it != scene.end() && it->is_object() ? *it : empty;
    };
    gCurrent = resolveStartup(section("settings"), flags);
    const EffectiveStartup& settings = gCurrent;
    const bool offline = settings.offline || settings.configUrl.empty();
    if (settings.offline) {
        spdlog::info("start-up: offline (--offline); no request leaves the machine");
    } else if (offline) {
        spdlog::info(
            "start-up: offline (no server address set); using the packaged "
            "configuration");
    }
    engine::net::setOffline(settings.offline);
    platform::NetworkReachability::setOverride(settings.networkReachable);
    engine::net::defaultLimits() = limitsOf(section("net"));

    // 1. The hub; the native bridge goes on this same object, right after it.
    GameObject* hubObj = survivor("PluginManager");
    auto* hub = hubObj->addComponent<PluginManager>();
    const json& hubData = section("hub");
    hub->BaseDataURL = offline ? "" : settings.configUrl;
    hub->isPotraitGame = boolOf(hubData, "isPotraitGame", false);
    hub->NextScene = textOf(hubData, "NextScene", "GameScene");
    hub->storeDetailsLink = settings.storeDetailsLink;
    hub->storeSearchLink = settings.storeSearchLink;
    GameConstants_Vantrel::DATE_TIME_URL = offline ? "" : settings.timeUrl;
    addNativeBridge(hubObj);

    // 2. The back-button stack, once the bridge exists.
    survivor("StackManager")->addComponent<StackManager>();

    // 3. The queue, the configuration, the local data and the probe.
    survivor("MainThread")->addComponent<MainThread>();

    auto* loader = survivor("ServerDataHandler")->addComponent<ServerDataHandler>();
    const json& loaderData = section("ServerDataHandler");
    loader->BaseDataFileName = textOf(loaderData, "BaseDataFileName", "BaseData");
    loader->CommomDataFileName = textOf(loaderData, "CommomDataFileName", "CommonData");
    loader->packageFolder = content.framework.folder;
    // The scene's records: the packaged document and the CommonData of the scene file.
    if (!loader->ReadPackagedCopy(loader->BaseData)) loader->BaseData = BaseData::Defaults();
    loader->CommonData = CommonData::Defaults();
    try {
        CommonData::FromJson(section("CommonData"), loader->CommonData);
    } catch (const std::exception& e) {
        spdlog::error("base scene: CommonData unreadable ({}); using the built-in record",
                      e.what());
        loader->CommonData = CommonData::Defaults();
    }

    survivor("GameDataHandler")->addComponent<GameDataHandler>();

    auto* probe = survivor("InternetHandler")->addComponent<InternetHandler>();
    probe->timeOut = numberOf<float>(section("probe"), "timeOut", 10.0f);
    probe->probeUrl = offline ? "" : settings.probeUrl;

    // 4. The measurement services. Each outside address is off until one is set.
    buildMeasurementServices(section("analytics"), settings);
    buildSocialServices(content, settings);

    // 5. The toast panel.
    if (!content.framework.toast.is_null()) {
        if (GameObject* toastRoot = engine::ui::build(content.framework.toast, nullptr)) {
            engine::dontDestroyOnLoad(toastRoot);
            if (engine::Transform* panel = toastRoot->transform().find("ToastPanel")) {
                panel->gameObject()->addComponent<ToastPopupScript>();
                hub->toastPopUp = panel->gameObject();
            } else {
                spdlog::warn("base scene: the toast page has no ToastPanel; toasts go native");
            }
        }
    }

    // 6. The ad layer over the stand-in ad network.
    buildAdLayer(content, section("AdmobHandler_Vantrel"), flags, settings.offline, *probe);

    // 7. The loading picture, drawn from the first frame until the game scene replaces it.
    if (!content.framework.loading.is_null()) engine::ui::build(content.framework.loading, nullptr);

    // 6. Localization, the rate, exit and language pages, the login handler.
    buildServiceObjects(ServiceDocuments::shipped());
}

}  // namespace app
