/*
 * Carries start-up from the connectivity probe to the next scene, then stands between the game
 * screens and the services. The probe's answer sets isInternetAvailable, starts the clock request
 * on its own and leads through the configuration to the version gate, which either loads the next
 * scene or leaves the player with an update dialog. Offline, or without a configuration loader,
 * the download step is passed over. Calls from the screens look up a service's Instance or the
 * native bridge at that moment, so either may come and go between scenes.
 */
#include "framework/plugin_manager.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <nlohmann/json.hpp>

#include "ads/menu_ad_handler_vantrel.hpp"
#include "engine/net.hpp"
#include "framework/bridge_manager_vantrel.hpp"
#include "framework/game_constants_vantrel.hpp"
#include "framework/game_data_handler.hpp"
#include "framework/internet_handler.hpp"
#include "framework/language_handler.hpp"
#include "framework/server_data_handler.hpp"
#include "framework/services_hooks.hpp"
#include "framework/toast_popup_script.hpp"
#include "platform/network_reachability.hpp"
#include "platform/url_opener.hpp"
#include "social/google_play_games_handler.hpp"

PluginManager* PluginManager::Instance = nullptr;

namespace {

// Held without ownership: the hub does not delete it, and a later SetNativeBridge simply replaces
// it.
NativeBridge* gBridge = nullptr;

bool contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// One whole decimal number filling the text.
bool parseInt(std::string_view text, int& out) {
    if (text.empty()) return false;
    // from_chars accepts a leading minus but no plus or space, and stops at the first character it
    // can't use. Comparing the end turns "12a" into a failure instead of 12.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Keeps empty parts, so "1--2" split at '-' gives three and an empty text gives one. Callers can
// therefore check the field count exactly. The parts are views into the text, which must outlive
// them.
std::vector<std::string_view> split(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

// Gives the device's local wall-clock time, stored as if it had no zone. The tm fields count years
// from 1900 and months from 0: tm_year 124 with tm_mon 2 is March 2024.
DateTime deviceNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    using namespace std::chrono;
    const sys_days date{year{local.tm_year + 1900} /
                        month{static_cast<unsigned>(local.tm_mon + 1)} /
                        day{static_cast<unsigned>(local.tm_mday)}};
    return date + hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec};
}

}  // namespace

DateTime PluginManager::kMinDateTime() {
    using namespace std::chrono;
    return sys_days{year{1} / January / 1} + seconds{0};
}

void PluginManager::SetNativeBridge(NativeBridge* bridge) {
    gBridge = bridge;
}

NativeBridge* PluginManager::Bridge() {
    return gBridge;
}

void PluginManager::Awake() {
    // A base scene loaded again brings another hub. It removes itself before touching Instance, so
    // the first one keeps its state.
    if (Instance && Instance != this) {
        engine::destroy(gameObject());
        return;
    }
    Instance = this;
    engine::dontDestroyOnLoad(gameObject());
    spdlog::info("hub: persistent data folder {}",
                 engine::Application::persistentDataPath().string());
}

void PluginManager::OnDestroy() {
    // The check matters for a duplicate hub: its destruction must not clear the pointer to the
    // surviving one.
    if (Instance == this) Instance = nullptr;
}

void PluginManager::Start() {
    // A second hub (it removes itself in Awake) never runs start-up again.
    if (Instance != this) return;
    // The probe's callback runs the rest of start-up; with nothing to probe it answers in
    // this frame.
    auto callback = [this](bool connected) { OnConnectivityKnown(connected); };
    if (InternetHandler* probe = InternetHandler::Instance) {
        startCoroutine(probe->CheckInternetConnection(callback));
    } else {
        callback(false);
    }
}

void PluginManager::Update() {
    lastShown += engine::Time::deltaTime();
}

void PluginManager::OnConnectivityKnown(bool connected) {
    // The flag comes first because HitServer, the version gate and LoadNextScene all read it.
    isInternetAvailable = connected;
    platform::NetworkReachability::setProbeResult(connected);
    // Start-up does not wait for this routine, so currentDateTime may still be the minimum date
    // while the configuration loads.
    startCoroutine(HitServer());
    if (GameDataHandler* data = GameDataHandler::Instance) data->NoInternetLoadGameData();
    if (connected) {
        RequestingServerData();
    } else {
        OnServerDataLoaded();
    }
}

// ---- server time ----

engine::Routine PluginManager::HitServer() {
    const std::string url = GameConstants_Vantrel::DATE_TIME_URL;
    // Offline or without an address the device's clock stands in, as it does after a failed
    // request further down.
    if (!isInternetAvailable || url.empty()) {
        currentDateTime = deviceNow();
        co_return;
    }
    auto request = engine::net::get(url);
    co_await engine::wait::done(request);
    if (request->failed()) {
        spdlog::warn("server time: {} failed ({}); using the device's clock", url,
                     request->isNetworkError() ? request->error()
                                               : "HTTP " + std::to_string(request->status()));
        currentDateTime = deviceNow();
        co_return;
    }
    if (auto t = StringToDateTime(request->text())) {
        currentDateTime = *t;
    } else {
        spdlog::error("server time: the reply of {} is not day-month-year#hour:minute:second", url);
    }
}

// Splits at '#', then at '-' and ':', and needs exactly 2, 3 and 3 parts. "5-3-2024#14:07:09"
// gives 5 March 2024, 14:07:09; leading zeros are optional, but a trailing space or line break
// makes the seconds fail to parse.
std::optional<DateTime> PluginManager::StringToDateTime(const std::string& text) {
    const auto halves = split(text, '#');
    if (halves.size() != 2) return std::nullopt;
    const auto date = split(halves[0], '-');
    const auto time = split(halves[1], ':');
    if (date.size() != 3 || time.size() != 3) return std::nullopt;
    int d = 0, mo = 0, y = 0, h = 0, mi = 0, s = 0;
    if (!parseInt(date[0], d) || !parseInt(date[1], mo) || !parseInt(date[2], y) ||
        !parseInt(time[0], h) || !parseInt(time[1], mi) || !parseInt(time[2], s))
        return std::nullopt;
    using namespace std::chrono;
    // Ranges are checked before the chrono types are built, because those store the fields in
    // narrow integers and do not keep out-of-range values reliably.
    if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31) return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                             day{static_cast<unsigned>(d)}};
    // ok() catches days the month lacks: 31-2-2024 passes the range check above but is refused
    // here.
    if (!ymd.ok() || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return std::nullopt;
    return sys_days{ymd} + hours{h} + minutes{mi} + seconds{s};
}

std::string PluginManager::FormatDateTime(DateTime t) {
    using namespace std::chrono;
    // floor rounds towards the past even before 1970, which keeps the time of day non-negative.
    // One second before 1970 prints as 1969-12-31 23:59:59.
    const sys_days day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{t - day};
    char out[40];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u %02ld:%02ld:%02lld",
                  static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<long>(hms.hours().count()),
                  static_cast<long>(hms.minutes().count()),
                  static_cast<long long>(hms.seconds().count()));
    return out;
}

DateTime PluginManager::CurrentDateTime() const {
    // The cast drops the fraction: a start-up time of 10:00:00 and a reading of 90.7 seconds give
    // 10:01:30. The stored start-up time itself is not changed.
    return currentDateTime +
           std::chrono::seconds(static_cast<long long>(engine::Time::realtimeSinceStartup()));
}

// ---- configuration and version gate ----

void PluginManager::RequestingServerData() {
    // With a loader, start-up resumes at OnServerDataLoaded; without one it goes there directly,
    // so the version gate is still reached.
    if (ServerDataHandler* loader = ServerDataHandler::Instance) {
        startCoroutine(loader->LoadServerData());
    } else {
        OnServerDataLoaded();
    }
}

void PluginManager::OnServerDataLoaded() {
    // The interstitial timer starts from the configured gap between ads instead of from zero.
    if (ServerDataHandler* loader = ServerDataHandler::Instance)
        lastShown = loader->BaseData.AdsDelay.AdToAdDelay;
    CheckGameUpdatedVersion();
}

void PluginManager::StartupInitializeTasks() {
    CheckGameUpdatedVersion();
}

// Needs the network, a configuration and a native bridge to ask about an update; if one is missing
// the gate is "skipped" and the game goes on. The versions are compared as text, so "1.2" and
// "1.2.0" count as different.
void PluginManager::CheckGameUpdatedVersion() {
    ServerDataHandler* loader = ServerDataHandler::Instance;
    if (isInternetAvailable && loader && Bridge()) {
        const std::string& published = loader->BaseData.version.armv7;
        if (published.empty()) {
            // A document without a version text says nothing about updates.
            spdlog::warn("version gate: the configuration has no version.armv7; not asking");
        } else if (published != engine::Application::version()) {
            spdlog::info("version gate: published {} differs from installed {}", published,
                         engine::Application::version());
            versionGate = "dialog";
            ShowUpdateVersionDailog();
            // Returning here holds the next scene back while the dialog is open;
            // OnUpdateVersionCancel or ContinueToGame then loads it.
            return;
        }
        versionGate = "passed";
    } else {
        versionGate = "skipped";
    }
    LoadNextScene();
}

void PluginManager::ShowUpdateVersionDailog() {
    if (NativeBridge* bridge = Bridge())
        bridge->ShowNativeAlert(
            LanguageHandler::GetCurrentLanguageText("Please Update The Game To Latest Version"),
            LanguageHandler::GetCurrentLanguageText("Update"),
            LanguageHandler::GetCurrentLanguageText("Cancel"), NativeDialogType::UPDATEPOPUP);
}

void PluginManager::OnUpdateVersionCancel() {
    LoadNextScene();
}
void PluginManager::ContinueToGame() {
    LoadNextScene();
}
void PluginManager::OnAdmobInitialized() {
    LoadNextScene();
}
void PluginManager::OnVantrelAdLoaded() {
    // The picture may arrive after start-up has moved on; it is then kept for the next start,
    // and the game is not reloaded under the player.
    if (engine::SceneManager::activeScene().buildIndex != 0) {
        spdlog::debug(
            "hub: the menu promotion picture is ready after start-up; it shows next time");
        return;
    }
    LoadNextScene();
}

void PluginManager::LoadNextScene() {
    // An empty NextScene stops here even when MenuAdScene is set, since the detour needs somewhere
    // to go afterwards.
    if (NextScene.empty()) {
        spdlog::debug("hub: no next scene set; staying in {}",
                      engine::SceneManager::activeScene().name);
        return;
    }
    // Online, start-up goes through the menu-ad scene; offline nothing could be shown there.
    const bool viaMenuAd = !MenuAdScene.empty() && isInternetAvailable &&
                           engine::SceneManager::activeScene().buildIndex == 0;
    const std::string& target = viaMenuAd ? MenuAdScene : NextScene;
    spdlog::error("LoadNextScene: time scale {}, next scene {}", engine::Time::timeScale(), target);
    // Only the first call stamps the time, because the value is negative just until then. With the
    // menu-ad detour, the mark is thus taken on leaving the base scene, and the second call, from
    // a scene with another build index, goes on to NextScene.
    if (nextSceneAt < 0) nextSceneAt = engine::Time::unscaledTime();
    engine::SceneManager::loadScene(target);
}

// ---- game services ----

void PluginManager::ShowLeaderboard() {
    if (auto* g = GooglePlayGamesHandler::Instance)
        g->SignIn(GooglePlayGamesHandler::SignInType::LEADERBOARD);
}

void PluginManager::ShowAcheivments() {
    if (auto* g = GooglePlayGamesHandler::Instance)
        g->SignIn(GooglePlayGamesHandler::SignInType::ACHEIVMENTS);
}

void PluginManager::UnlockAchievment(const std::string& achievementId) {
    if (auto* g = GooglePlayGamesHandler::Instance) g->ReportProgress(achievementId, 100.0);
}

void PluginManager::PushScoreToLeaderboard(const std::string& leaderboardId, std::int64_t score) {
    if (auto* g = GooglePlayGamesHandler::Instance) g->ReportScore(leaderboardId, score);
}

void PluginManager::GoogleSignIn() {
    auto* g = GooglePlayGamesHandler::Instance;
    if (!g) return;
    if (g->isSignIn) {
        g->Logout();
    } else {
        g->SignIn(GooglePlayGamesHandler::SignInType::NONE);
    }
}

void PluginManager::GoogleSignInOnStart() {
    if (auto* g = GooglePlayGamesHandler::Instance)
        g->SignIn(GooglePlayGamesHandler::SignInType::NONE);
}

// Sign-in and sign-out both end in the same bridge event; the flag tells them apart.
void PluginManager::OnSignIn(bool signedIn) {
    if (auto* bridge = BridgeManager_Vantrel::Instance) bridge->OnSignInEvent(signedIn);
}

void PluginManager::OnSignOut(bool signedIn) {
    if (auto* bridge = BridgeManager_Vantrel::Instance) bridge->OnSignInEvent(signedIn);
}

// When the menu-ad handler exists, it takes over loading the game scene; otherwise the usual
// next-scene path is used.
void PluginManager::LoadGameSceneAfterCloud() {
    if (auto* menuAds = MenuAdHandler_Vantrel::Instance) {
        menuAds->LoadGameScene();
    } else {
        LoadNextScene();
    }
}

// ---- services ----

void PluginManager::ShowToast(const std::string& message) {
    // Recorded before a display is chosen, so the toast counts even when neither a panel nor a
    // bridge can show it.
    toasts.push_back(message);
    requests.push_back("toast:" + message);
    spdlog::info("toast: {}", message);
    if (toastPopUp) {
        // The reward bridge puts the text on the panel; the panel's script slides it in.
        if (BridgeManager_Vantrel* bridge = BridgeManager_Vantrel::Instance) {
            bridge->ToastContent(message);
        } else if (ToastPopupScript* panel = ToastPopupScript::Instance) {
            panel->SetMessage(message);
        }
        // The text has to be on the panel before it slides in.
        if (ToastPopupScript* panel = ToastPopupScript::Instance) panel->ShowToast();
    } else if (NativeBridge* bridge = Bridge()) {
        bridge->ShowNativeToast(message);
    }
}

// The message is taken by value because the routine outlives the call that started it. Instance is
// read again after the wait, as the hub may be gone by then.
engine::Routine PluginManager::ShowDelayToast(float delay, std::string message) {
    co_await engine::wait::seconds(delay);
    if (Instance) Instance->ShowToast(message);
}

void PluginManager::ShowLoading() {
    if (NativeBridge* bridge = Bridge()) bridge->ShowLoading();
}

void PluginManager::DismissLoading() {
    if (NativeBridge* bridge = Bridge()) bridge->DismissLoading();
}

// The leading :: is needed because this method's name hides the enum inside the class. COMMON is
// recorded as "share:4".
void PluginManager::NativeShare(::NativeShare target) {
    requests.push_back("share:" + std::to_string(static_cast<int>(target)));
    spdlog::debug("hub: share sheet for target {}", static_cast<int>(target));
    if (NativeBridge* bridge = Bridge()) bridge->NativeSharing(target);
}

void PluginManager::ShowSharePopUp() {
    ServerDataHandler* loader = ServerDataHandler::Instance;
    if (!loader) return;
    if (NativeBridge* bridge = Bridge())
        bridge->ShowNativeAlert(loader->BaseData.SharePopUp.message, "Share", "Cancel",
                                NativeDialogType::SHAREPOPUP);
}

// An empty level list means the pop-up is not shown for any level.
void PluginManager::ShowSharePopUp(int levelNumber) {
    ServerDataHandler* loader = ServerDataHandler::Instance;
    if (loader && contains(loader->BaseData.SharePopUp.levelNumbers, levelNumber)) ShowSharePopUp();
}

void PluginManager::ShowRatePopUp() {
    if (!ServerDataHandler::Instance) return;
    if (NativeBridge* bridge = Bridge())
        bridge->ShowNativeAlert("Please Rate this game", "Rate US", "Cancel",
                                NativeDialogType::RATEPOPUP);
}

// Asks only if the prompt is enabled, the level is listed and the loaded game data says the player
// has not rated yet. Missing game data also means no prompt.
void PluginManager::ShowRatePopUp(int levelNumber) {
    ServerDataHandler* loader = ServerDataHandler::Instance;
    GameDataHandler* data = GameDataHandler::Instance;
    if (!loader || !loader->BaseData.RatePopUp.isEnabled) return;
    if (!contains(loader->BaseData.RatePopUp.levelNumbers, levelNumber)) return;
    if (!data || !data->GameData || data->GameData->isRated) return;
    ShowRatePopUp();
}

bool PluginManager::IsRated() const {
    // The key's presence alone counts, whatever its value; the prompt by level reads
    // GameData->isRated instead.
    return engine::Prefs::hasKey(GameConstants_Vantrel::RATED);
}

void PluginManager::MoreGames() {
    const std::string target =
        ServerDataHandler::Instance ? ServerDataHandler::Instance->CommonData.MoreGames : "";
    // A dot marks a package id: "com.example.game" opens the details page, while "Example Studio"
    // becomes a publisher search.
    const bool package = target.find('.') != std::string::npos;
    OpenStore((package ? storeDetailsLink : storeSearchLink) + target);
}

void PluginManager::RateUS() {
    OpenStore(storeDetailsLink + engine::Application::identifier());
}

void PluginManager::ExitPage() {
    if (BridgeManager_Vantrel::Instance) BridgeManager_Vantrel::Instance->ShowExitPage();
}

void PluginManager::OpenStore(const std::string& url) {
    // The address is recorded as passed in, before the opener converts it, so requestCount has to
    // be given that form.
    requests.push_back("open:" + url);
    spdlog::info("hub: store page {}", url);
    platform::UrlOpener::open(url);  // store links become the store's web addresses
}

engine::Routine PluginManager::loadExitGameTexture() {
    // A copy of the link, so it stays valid across the wait even if the configuration is replaced
    // meanwhile. Without a loader it is empty and nothing is requested.
    const std::string link =
        ServerDataHandler::Instance ? ServerDataHandler::Instance->BaseData.ExitGame.gameLink : "";
    if (link.empty()) co_return;
    auto request = engine::net::getPicture(link);
    co_await engine::wait::done(request);
    if (!request->picture().valid())
        spdlog::warn("exit page: no picture from {}: {}", link,
                     request->error().empty() ? "HTTP " + std::to_string(request->status())
                                              : request->error());
    // Assigned after a failure too, so a failed download replaces an earlier picture with an
    // invalid one; check valid() before drawing.
    gameExitTexture = request->picture();
}

void PluginManager::CreateDefaultServerJSON() {
    spdlog::info("default CommonData: {}", CommonData::Defaults().toJson().dump());
    spdlog::info("default BaseData: {}", BaseData::Defaults().toJson().dump());
}

// ---- reports (the ad half is in plugin_manager_ads.cpp) ----

void PluginManager::SetReachedPage(const std::string& page) {
    // Kept whether or not analytics receives it. The overloads with a level add it after a space:
    // page "shop" at level 3 becomes "shop 3".
    reachedPages.push_back(page);
    auto* analytics = AnalyticsHandler_Vantrel::Instance;
    if (analytics && isInternetAvailable) analytics->SetReachedPage(page);
}

void PluginManager::SetReachedPage(const std::string& page, int levelNo) {
    reachedPages.push_back(page + " " + std::to_string(levelNo));
    auto* analytics = AnalyticsHandler_Vantrel::Instance;
    if (analytics && isInternetAvailable) analytics->SetReachedPage(page, levelNo);
}

void PluginManager::SetReachedPage(AnalyticsHandler_Vantrel::Page page) {
    reachedPages.emplace_back(AnalyticsHandler_Vantrel::PageName(page));
    auto* analytics = AnalyticsHandler_Vantrel::Instance;
    if (analytics && isInternetAvailable) analytics->SetReachedPage(page);
}

void PluginManager::SetReachedPage(AnalyticsHandler_Vantrel::Page page, int levelNo) {
    reachedPages.push_back(std::string(AnalyticsHandler_Vantrel::PageName(page)) + " " +
                           std::to_string(levelNo));
    auto* analytics = AnalyticsHandler_Vantrel::Instance;
    if (analytics && isInternetAvailable) analytics->SetReachedPage(page, levelNo);
}

int PluginManager::requestCount(const std::string& what) const {
    // Matches whole entries: "toast:Hi" does not count "toast:Hi!".
    return static_cast<int>(std::count(requests.begin(), requests.end(), what));
}
