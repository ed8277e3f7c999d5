/*
 * Builds the long-lived objects the game starts with. resolveStartup layers the scene document, a
 * local settings.json and the command-line flags into one set of addresses and switches, which
 * buildBaseScene stores in gCurrent and passes to the builders. The network switches and limits
 * are set next, then the handlers are created in a fixed order, since later steps use earlier
 * objects: the bridge sits on the hub's object, the toast panel is handed to the hub, and the ad
 * layer may alter the probe. Objects made through survivor outlive scene changes.
 */
#include "app/base_scene.hpp"

#include <spdlog/spdlog.h>

#include "ads/admob_handler_vantrel.hpp"
#include "ads/app_open_ad_manager.hpp"
#include "ads/gif_ad_loading_handler.hpp"
#include "ads/vantrel_ad_handler_vantrel.hpp"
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
#include "framework/json_fields.hpp"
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

// The base scene's document; each section's fields are logged as "section.key".
constexpr const char* kSceneFile = "framework/base_scene.json";

// Lays one document over s. The current value of each field is its own fallback, so a key the
// document lacks changes nothing, and of two documents applied in turn the second wins.
void applySettings(const engine::JsonFields& doc, EffectiveStartup& s) {
    s.configUrl = doc.text("config_url", s.configUrl);
    s.timeUrl = doc.text("time_url", s.timeUrl);
    s.probeUrl = doc.text("probe_url", s.probeUrl);
    s.graphUrl = doc.text("graph_url", s.graphUrl);
    s.analyticsUrl = doc.text("analytics_url", s.analyticsUrl);
    s.trackServer = doc.text("track_server", s.trackServer);
    s.offline = doc.flag("offline", s.offline);
    s.storeDetailsLink = doc.text("store_details_link", s.storeDetailsLink);
    s.storeSearchLink = doc.text("store_search_link", s.storeSearchLink);
    s.privacyPolicyLink = doc.text("privacy_policy_link", s.privacyPolicyLink);
    // true, false, or null for "ask the system".
    if (const json* v = doc.find("network_reachable")) {
        if (v->is_boolean()) {
            s.networkReachable = v->get<bool>();
        } else if (v->is_null()) {
            // Null differs from an absent key: it clears a value set by an earlier document, so
            // settings.json can undo a fixed true or false from the scene.
            s.networkReachable.reset();
        } else {
            // A value of another type is refused, and networkReachable stays as it was.
            doc.refuse("network_reachable", "true, false or null");
        }
    }
}

// The scene's CommonData record. A refused field is dropped from the record's document and
// keeps its built-in value; the other fields are read as written.
void readSceneCommonData(const json& section, CommonData& out) {
    // Works on a copy, because refused fields are erased from it and section belongs to the
    // caller.
    json doc = section;
    // Each pass drops one field, so this ends within the document's number of values.
    for (;;) {
        // Each pass starts from a fresh record, so values read before a failure do not leak into
        // the next attempt. out is assigned after a complete read, not field by field.
        CommonData d = CommonData::Defaults();
        try {
            CommonData::FromJson(doc, d);
            out = std::move(d);
            return;
        } catch (const jsonfields::FieldError& e) {
            spdlog::error("{}: \"CommonData.{}\" should be {}; using the built-in value",
                          kSceneFile, e.key, e.expected);
            // Follows the dotted key down to the object that holds its last part. For "a.b.c",
            // parent moves to doc["a"] and then to its "b", and key ends as "c".
            json* parent = &doc;
            std::string key = e.key;
            for (size_t dot; (dot = key.find('.')) != std::string::npos; key = key.substr(dot + 1))
                parent = &(*parent)[key.substr(0, dot)];
            // If nothing could be erased, the next pass would stop at the same field again and the
            // loop would not end, so the whole record falls back to its built-in values.
            if (!parent->is_object() || parent->erase(key) == 0) {
                out = CommonData::Defaults();
                return;
            }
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

// Replaced on each call of buildBaseScene. currentStartup returns a reference to it, so a caller
// that keeps the reference sees the new values after a rebuild.
EffectiveStartup gCurrent;

// Fields the document lacks keep the defaults of a fresh Limits; the last two arguments of each
// call are the accepted range.
engine::net::Limits limitsOf(const engine::JsonFields& doc) {
    // Time-outs up to a day; a body up to 1 GiB.
    constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
    engine::net::Limits l;
    l.connectTimeoutMs = doc.wholeNumber("connect_timeout_ms", l.connectTimeoutMs, 1, kDayMs);
    l.totalTimeoutMs = doc.wholeNumber("total_timeout_ms", l.totalTimeoutMs, 1, kDayMs);
    l.lowSpeedBytesPerSecond =
        doc.wholeNumber("low_speed_bytes_per_second", l.lowSpeedBytesPerSecond, 0, 1LL << 30);
    // This field is in seconds, unlike the two time-outs above, so the day's limit is divided by
    // 1000 to 86400.
    l.lowSpeedSeconds = doc.wholeNumber("low_speed_seconds", l.lowSpeedSeconds, 0, kDayMs / 1000);
    l.maxRedirects = doc.wholeNumber("max_redirects", l.maxRedirects, 0, 100);
    // wholeNumber works in signed 64-bit values while the field is a size_t, hence the cast both
    // ways. The range of 0 to 1 GiB fits both types.
    l.maxBodyBytes = static_cast<std::size_t>(
        doc.wholeNumber("max_body_bytes", static_cast<std::int64_t>(l.maxBodyBytes), 0, 1LL << 30));
    return l;
}

// An outside address from the settings, or nothing (logged once) when none is set or the
// game runs with --offline.
std::string outsideAddress(const char* what, const std::string& url, bool offline) {
    // Tested first, so an offline run logs nothing about single missing addresses; buildBaseScene
    // logs one line for the whole start-up instead.
    if (offline) return {};
    if (url.empty()) spdlog::info("{}: off (no address set)", what);
    return url;
}

// Puts the four analytics components on one object and sets where measurement lines are sent. The
// crash, notification and install handlers get objects of their own.
void buildMeasurementServices(const engine::JsonFields& data, const EffectiveStartup& settings) {
    GameObject* analytics = survivor("AnalyticsHandler");
    analytics->addComponent<AnalyticsHandler_Vantrel>();
    analytics->addComponent<FirebaseAnalyticsHandler_Vantrel>();
    analytics->addComponent<GameAnalytics_Handler_Vantrel>();
    analytics->addComponent<AppsFlyerHandler>()->AppFlyersID = data.text("AppFlyersID", "");
    const std::string collector =
        outsideAddress("analytics collector", settings.analyticsUrl, settings.offline);
    // The collector is set through a static call, so it is cleared explicitly; otherwise one from
    // an earlier build of the scene could remain in use.
    if (collector.empty()) {
        platform::MeasurementService::setCollector(nullptr);
    } else {
        // Fire-and-forget: the requests finish on their workers and nobody waits for them.
        platform::MeasurementService::setCollector([collector](const std::string& line) {
            // The lambda outlives this function, so it captures the address by value.
            engine::net::post(collector, line, "application/json");
        });
    }

    survivor("CrashlyticsHandler")->addComponent<CrashlyticsHandler_Vantrel>();
    survivor("OneSignalHandler")->addComponent<OneSignalHandler_Vantrel>()->OneSignalID =
        data.text("OneSignalID", "");
    auto* installs = survivor("TrackInstallsHandler")->addComponent<TrackInstallsHandler>();
    installs->TrackServer =
        outsideAddress("install counter", settings.trackServer, settings.offline);
    installs->initializeOnStart = data.flag("countInstallOnStart", true);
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
    // A policy that is neither Interactive nor AnswerYes passes false for both flags.
    installSocialPresenters(content.framework.socialConsent, content.framework.gamesPage,
                            policy == Policy::Interactive, policy == Policy::AnswerYes);
}

}  // namespace

// Does not look for an earlier object of the same name, so a caller that wants several components
// on one object must keep the returned pointer, as buildMeasurementServices does.
engine::GameObject* survivor(const char* name) {
    engine::GameObject* o = engine::GameObject::create(name);
    engine::dontDestroyOnLoad(o);
    return o;
}

// Later layers win: the scene's settings, then settings.json in the persistent data folder, then
// the flags. A settings.json that cannot be opened is passed over silently; one that is not a
// valid JSON object is logged and ignored.
EffectiveStartup resolveStartup(const json& sceneSettings, const StartupSettings& flags) {
    EffectiveStartup s;
    applySettings(engine::JsonFields(sceneSettings, kSceneFile, "settings."), s);
    const auto file = engine::Application::persistentDataPath() / "settings.json";
    engine::JsonFile local = engine::readJsonFile(file);
    if (local.opened) {
        if (local.ok() && local.doc.is_object()) {
            applySettings(engine::JsonFields(local.doc, file.string()), s);
        } else {
            spdlog::error("settings: {} is not a JSON object; ignored", file.string());
        }
    }
    // The test is whether a flag was given, not whether it has text, so an empty address on the
    // command line overrides the documents. For the probe and time addresses, empty then leads to
    // the derived values below.
    if (flags.configUrl) s.configUrl = *flags.configUrl;
    if (flags.timeUrl) s.timeUrl = *flags.timeUrl;
    if (flags.probeUrl) s.probeUrl = *flags.probeUrl;
    if (flags.graphUrl) s.graphUrl = *flags.graphUrl;
    if (flags.analyticsUrl) s.analyticsUrl = *flags.analyticsUrl;
    if (flags.trackServer) s.trackServer = *flags.trackServer;
    // The flag can turn offline on but cannot undo an offline setting made in a document.
    if (flags.offline) s.offline = true;
    // The derived addresses come after the flags, so that a configuration address from the command
    // line carries over to them.
    if (s.probeUrl.empty()) s.probeUrl = s.configUrl;
    if (s.timeUrl.empty() && !originOf(s.configUrl).empty())
        s.timeUrl = originOf(s.configUrl) + "/time.php";
    return s;
}

const EffectiveStartup& currentStartup() {
    return gCurrent;
}

namespace {

// Sets up the shared ad network before creating the components that belong to it. The probe is
// passed in because an ads policy on the command line changes its state, so it must exist by now.
void buildAdLayer(const GameContent& content, const engine::JsonFields& handlerData,
                  const StartupSettings& flags, bool offline, InternetHandler& probe) {
    namespace sdk = platform::ads;
    sdk::AdNetwork& network = sdk::AdNetwork::instance();
    // The network is one shared instance and the plugin manager's ad state is static, so both are
    // reset before this build's policy is set.
    network.reset();
    PluginManager::ResetAdStatics();
    sdk::AdsPolicy policy;
    if (flags.adsPolicy) {
        policy = sdk::AdsPolicy::load(*flags.adsPolicy);
        if (!offline) probe.platformConnected = true;
    }
    // Applied after the policy has been loaded, so the flag wins over the file's own autoClose.
    if (flags.adsUnattended) policy.autoClose = true;
    network.setPolicy(policy);
    // The ads folder lies beside the framework folder, hence the step up through parent_path().
    sdk::AdOverlay::setHouseAds(
        sdk::HouseAd::load(content.framework.folder.parent_path() / "ads" / "house_ads.json"));
    survivor("BridgeManager_Vantrel")->addComponent<BridgeManager_Vantrel>();
    survivor("AppOpenAdManager")->addComponent<AppOpenAdManager>();
    auto* handler = survivor("AdmobHandler_Vantrel")->addComponent<AdmobHandler_Vantrel>();
    // The component's own value is the fallback in these four calls, so an ID missing from the
    // document keeps the one it was created with.
    handler->InterstitialAdID = handlerData.text("InterstitialAdID", handler->InterstitialAdID);
    handler->rewardedVideoAdID = handlerData.text("rewardedVideoAdID", handler->rewardedVideoAdID);
    handler->BannerAdId = handlerData.text("BannerAdId", handler->BannerAdId);
    handler->AppOpenAdId = handlerData.text("AppOpenAdId", handler->AppOpenAdId);
    // The promotion video's keeper; the game scene starts its check.
    survivor("GifAdLoadingHandler")->addComponent<GifAdLoadingHandler>();
    // The promotion picture's and the slider cache's keeper.
    survivor("VantrelAdHandler_Vantrel")->addComponent<VantrelAdHandler_Vantrel>();
}

}  // namespace

void buildBaseScene(const GameContent& content, const StartupSettings& flags) {
    const engine::JsonFields scene(content.framework.scene, kSceneFile);
    auto section = [&](const char* key) { return scene.fields(key); };
    // Stored before anything is built, because settings below is a reference to gCurrent and the
    // builders read through it.
    gCurrent = resolveStartup(scene.object("settings"), flags);
    const EffectiveStartup& settings = gCurrent;
    // This offline also covers a missing configuration address and blanks the hub, time and probe
    // addresses. The network layer, the measurement and social services and the ad layer go by
    // settings.offline alone, so without a server address they can still use addresses of their
    // own.
    const bool offline = settings.offline || settings.configUrl.empty();
    if (settings.offline) {
        spdlog::info("start-up: offline (--offline); no request leaves the machine");
    } else if (offline) {
        spdlog::info(
            "start-up: offline (no server address set); using the packaged "
            "configuration");
    }
    // The process-wide network state is set before the first handler is created, so requests made
    // by the handlers already meet the switch and the limits.
    engine::net::setOffline(settings.offline);
    platform::NetworkReachability::setOverride(settings.networkReachable);
    engine::net::defaultLimits() = limitsOf(section("net"));

    // 1. The hub; the native bridge goes on this same object, right after it.
    GameObject* hubObj = survivor("PluginManager");
    auto* hub = hubObj->addComponent<PluginManager>();
    const engine::JsonFields hubData = section("hub");
    hub->BaseDataURL = offline ? "" : settings.configUrl;
    hub->isPotraitGame = hubData.flag("isPotraitGame", false);
    hub->NextScene = hubData.text("NextScene", "GameScene");
    hub->MenuAdScene = hubData.text("MenuAdScene", "");
    hub->storeDetailsLink = settings.storeDetailsLink;
    hub->storeSearchLink = settings.storeSearchLink;
    GameConstants_Vantrel::DATE_TIME_URL = offline ? "" : settings.timeUrl;
    addNativeBridge(hubObj);

    // 2. The back-button stack, once the bridge exists.
    survivor("StackManager")->addComponent<StackManager>();

    // 3. The queue, the configuration, the local data and the probe.
    survivor("MainThread")->addComponent<MainThread>();

    auto* loader = survivor("ServerDataHandler")->addComponent<ServerDataHandler>();
    const engine::JsonFields loaderData = section("ServerDataHandler");
    loader->BaseDataFileName = loaderData.text("BaseDataFileName", "BaseData");
    loader->CommomDataFileName = loaderData.text("CommomDataFileName", "CommonData");
    loader->packageFolder = content.framework.folder;
    // The scene's records: the packaged document and the CommonData of the scene file.
    if (!loader->ReadPackagedCopy(loader->BaseData)) loader->BaseData = BaseData::Defaults();
    // CommonData falls back field by field inside readSceneCommonData, whereas BaseData above
    // falls back as a whole when its packaged copy cannot be read.
    loader->CommonData = CommonData::Defaults();
    readSceneCommonData(scene.object("CommonData"), loader->CommonData);

    survivor("GameDataHandler")->addComponent<GameDataHandler>();

    // The pointer is kept because the ad layer takes this probe by reference further down.
    auto* probe = survivor("InternetHandler")->addComponent<InternetHandler>();
    probe->timeOut = section("probe").number("timeOut", 10.0f, 0.1f, 3600);
    // resolveStartup has already put the configuration address here if no probe address was set.
    probe->probeUrl = offline ? "" : settings.probeUrl;

    // 4. The measurement services. Each outside address is off until one is set.
    buildMeasurementServices(section("analytics"), settings);
    buildSocialServices(content, settings);

    // 5. The toast panel.
    if (!content.framework.toast.is_null()) {
        if (GameObject* toastRoot = engine::ui::build(content.framework.toast, nullptr)) {
            // The UI builder made this object, not survivor, so it has to be marked to outlive
            // scene changes here.
            engine::dontDestroyOnLoad(toastRoot);
            if (engine::Transform* panel = toastRoot->transform().find("ToastPanel")) {
                panel->gameObject()->addComponent<ToastPopupScript>();
                // The hub gets the panel itself, not the page's root. Without a toast document, or
                // if the page cannot be built, this assignment is skipped and start-up goes on.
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
