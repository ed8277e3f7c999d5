#include "ads/menu_ad_handler_vantrel.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>

#include "ads/vantrel_ad_handler_vantrel.hpp"
#include "engine/app.hpp"
#include "engine/picture_store.hpp"
#include "framework/game_constants_vantrel.hpp"
#include "framework/game_data_handler.hpp"
#include "framework/main_thread.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "platform/ads/ad_overlay.hpp"
#include "platform/network_reachability.hpp"
#include "platform/url_opener.hpp"

MenuAdHandler_Vantrel* MenuAdHandler_Vantrel::Instance = nullptr;
bool MenuAdHandler_Vantrel::isAdLoaded = false;
bool (*MenuAdHandler_Vantrel::IsGameAlreadyInstalled)(const std::string&) = [](const std::string&) {
    return false;
};

namespace {
ServerDataHandler* loader() {
    return ServerDataHandler::Instance;
}
void reloadGameData() {
    if (GameDataHandler::Instance) GameDataHandler::Instance->NoInternetLoadGameData();
}
}  // namespace

void MenuAdHandler_Vantrel::Awake() {
    Instance = this;
}

void MenuAdHandler_Vantrel::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void MenuAdHandler_Vantrel::Start() {
    if (platform::NetworkReachability::IsReachable()) {
        LoadMenuAd();
    } else {
        LoadGameScene();
    }
}

void MenuAdHandler_Vantrel::LoadMenuAd() {
    ServerDataHandler* l = loader();
    const std::vector<ADS> none;
    const std::vector<ADS>& menuAds = l ? l->BaseData.MenuAds : none;
    const bool excluded = l && std::count(l->CommonData.MenuAd.excludeMenuAds.begin(),
                                          l->CommonData.MenuAd.excludeMenuAds.end(),
                                          engine::Application::identifier()) > 0;
    if (l && !excluded && !isAdLoaded) {
        TotalAdsCount = static_cast<int>(menuAds.size());
        LoadAd(PresentAdIndex);
    } else if (!menuAds.empty() && menuAds.front() == ADS::ADMOB) {
        TotalAdsCount = static_cast<int>(menuAds.size());
        LoadAd(PresentAdIndex);
    } else {
        reloadGameData();
        LoadGameScene();
    }
}

void MenuAdHandler_Vantrel::LoadAd(int) {
    ServerDataHandler* l = loader();
    if (!l || PresentAdIndex >= TotalAdsCount ||
        PresentAdIndex >= static_cast<int>(l->BaseData.MenuAds.size())) {
        // Nothing to show at that position: the game goes on rather than waiting.
        LoadGameScene();
        return;
    }
    switch (l->BaseData.MenuAds[static_cast<size_t>(PresentAdIndex)]) {
        case ADS::NONE:
            LoadGameScene();
            break;
        case ADS::ADMOB: {
            if (engine::SceneManager::activeScene().buildIndex != 1) break;
            PluginManager* hub = PluginManager::Instance;
            if (!hub || hub->LoadedAd == ADS::NONE) {
                LoadGameScene();
                break;
            }
            hub->ShowInterstialAd();
            isAdLoaded = true;
            // The interstitial's close goes on into the game; when none came up after all (it
            // was not ready to show), the game goes on at once rather than waiting here.
            if (!platform::ads::AdOverlay::current() ||
                !platform::ads::AdOverlay::current()->fullScreenShowing())
                LoadGameScene();
            break;
        }
        case ADS::VANTREL:
            startCoroutine(LoadVantrelAd());
            isAdLoaded = true;
            break;
        default:
            break;
    }
}

namespace {
// The menu picture's name among the run-time pictures.
constexpr const char* kMenuAdPicture = "vantrel_ad";
}  // namespace

engine::Routine MenuAdHandler_Vantrel::LoadVantrelAd() {
    const std::filesystem::path file = engine::Application::persistentDataPath() /
                                       (std::string(GameConstants_Vantrel::VantrelAd) + ".jpg");
    const std::string package =
        loader() ? loader()->CommonData.MenuAd.VantrelAd.PackageName : std::string();
    if (!std::filesystem::exists(file) || IsGameAlreadyInstalled(package)) {
        MainThread::Call([] {
            reloadGameData();
            if (Instance) Instance->LoadGameScene();
        });
    } else if (std::string why; engine::PictureStore::load(kMenuAdPicture, file, &why)) {
        // The picture keeps its own size; on screen it fills the orientation's box.
        const bool portrait = PluginManager::Instance && PluginManager::Instance->isPotraitGame;
        if (menuAd) {
            menuAd->texture = engine::PictureStore::textureName(kMenuAdPicture);
            menuAd->uvMin = {0, 0};
            menuAd->uvMax = {1, 1};
            if (auto* rect = menuAd->getComponent<engine::RectTransform>())
                rect->sizeDelta = portrait ? portraitPicture : landscapePicture;
        }
        if (MenuAd) MenuAd->setActive(true);
    } else {
        // A damaged download is no reason to stop: the game goes on without the picture.
        spdlog::error("menu ad: {} is not a picture ({}); going on into the game", file.string(),
                      why);
        MainThread::Call([] {
            reloadGameData();
            if (Instance) Instance->LoadGameScene();
        });
    }
    co_await engine::wait::nextFrame();
}

void MenuAdHandler_Vantrel::LoadGameScene() {
    if (loadingGame_) return;  // a second way into the game (close after the store) adds none
    PluginManager* hub = PluginManager::Instance;
    // The slider's cache is fetched again when the configuration names another version; only
    // a run with a configuration server fetches (the built-in addresses are never asked for).
    const ServerDataHandler* l = loader();
    const GameDataHandler* data = GameDataHandler::Instance;
    if (hub && hub->isInternetAvailable && !hub->BaseDataURL.empty() && l && data &&
        data->GameData &&
        l->CommonData.MiniMoreGames.version != data->GameData->miniMoregamesVersion &&
        VantrelAdHandler_Vantrel::Instance)
        VantrelAdHandler_Vantrel::Instance->startCoroutine(
            VantrelAdHandler_Vantrel::Instance->DownloadMiniMoreGames());
    const std::string next = hub ? hub->NextScene : std::string();
    if (next.empty()) {
        spdlog::warn("menu ad: no next scene to load");
        return;
    }
    loadingGame_ = true;
    // With a progress display (the loading scene) the load shows its progress.
    if (progressBar || progressText) {
        startCoroutine(loadScene(next));
    } else {
        engine::SceneManager::loadSceneAsync(next);
    }
}

void MenuAdHandler_Vantrel::OnAdClick() {
    const std::string package =
        loader() ? loader()->CommonData.MenuAd.VantrelAd.PackageName : std::string();
    const std::string link = (PluginManager::Instance ? PluginManager::Instance->storeDetailsLink
                                                      : std::string("market://details?id=")) +
                             package;
    if (PluginManager::Instance) PluginManager::Instance->requests.push_back("open:" + link);
    if (platform::UrlOpener::isAllowed(link)) platform::UrlOpener::open(link);
}

void MenuAdHandler_Vantrel::Close() {
    reloadGameData();
    LoadGameScene();
    DisableMenuAd();
}

void MenuAdHandler_Vantrel::DisableMenuAd() {
    if (MenuAd) MenuAd->setActive(false);
}

void MenuAdHandler_Vantrel::OnApplicationPause(bool paused) {
    // Back from the store: the picture closes and the game goes on. The handler lives in the
    // scene that shows the picture, so that scene is the active one.
    if (!paused && MenuAd && MenuAd->activeSelf()) Close();
}

std::string MenuAdHandler_Vantrel::LoadingText(float progress) {
    const int percent = static_cast<int>(std::clamp(progress, 0.0f, 1.0f) * 100.0f + 1e-4f);
    return "Loading..." + std::to_string(percent) + "%";
}

engine::Routine MenuAdHandler_Vantrel::loadScene(std::string SceneName) {
    co_await engine::wait::nextFrame();
    auto op = engine::SceneManager::loadSceneAsync(SceneName);
    if (!op) co_return;
    op->allowSceneActivation = false;
    while (!op->isDone()) {
        if (progressBar) progressBar->fillAmount = op->progress();
        if (progressText) progressText->text = LoadingText(op->progress());
        if (op->progress() >= 0.9f) op->allowSceneActivation = true;
        co_await engine::wait::nextFrame();
    }
}

void MenuAdHandler_Vantrel::ShowInterstitial() {
    if (PluginManager::Instance) PluginManager::Instance->ShowLevelCompletedInterstitialAd();
}

void MenuAdHandler_Vantrel::ShowRewardedVideo() {
    if (PluginManager::Instance) PluginManager::Instance->ShowRewardedVideoAd();
}

void MenuAdHandler_Vantrel::RequestInterstitial() {
    if (PluginManager::Instance) PluginManager::Instance->RequestInterstitial();
}
