/*
 * Shows the downloaded promotion video on the parent panel and opens the promoted game's store
 * page on a tap. OnEnable() starts Play(), which polls the player until the clip is prepared,
 * while Update() watches separately for a clip the player rejects and hides the panel. The loading
 * handler's ready flag decides whether playing is attempted at all.
 */
#include "ads/gif_ad_showing_handler.hpp"

#include <spdlog/spdlog.h>

#include <filesystem>

#include "ads/current_gif_ad.hpp"
#include "ads/gif_ad_loading_handler.hpp"
#include "engine/app.hpp"
#include "framework/game_constants_vantrel.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "platform/url_opener.hpp"

GifAdShowingHandler* GifAdShowingHandler::Instace = nullptr;

namespace {
std::filesystem::path videoFile() {
    return engine::Application::persistentDataPath() /
           (std::string(GameConstants_Vantrel::VantrelGifAd) + ".mp4");
}
}  // namespace

void GifAdShowingHandler::Awake() {
    Instace = this;
}

void GifAdShowingHandler::OnDestroy() {
    if (Instace == this) Instace = nullptr;
}

// Gives null for an object without a parent, so callers test the result before use.
engine::GameObject* GifAdShowingHandler::panel() const {
    engine::Transform* parent = transform().parent();
    return parent ? parent->gameObject() : nullptr;
}

void GifAdShowingHandler::OnEnable() {
    // Cleared on each enable, so a clip that fails again can hide the panel again.
    gaveUp_ = false;
    if (GifAdLoadingHandler::Instance && GifAdLoadingHandler::Instance->isDownloaded) {
        startCoroutine(Play());
    } else if (!isLoaded) {
        // Reached only without a ready video; a panel that has played before stays visible.
        if (engine::GameObject* p = panel()) p->setActive(false);
    }
}

engine::Routine GifAdShowingHandler::Play() {
    if (GameName) GameName->text = currentGifAd() ? currentGifAd()->gameName : std::string();
    const std::filesystem::path file = videoFile();
    if (videoPlayer) {
        videoPlayer->url = file;
        // A clip that is not on the device yet is asked for again at the next check.
        if (std::filesystem::exists(file)) videoPlayer->Prepare();
    }
    while (true) {
        // Tested before the panel is shrunk, so a clip that is already prepared appears without a
        // wait.
        if (videoPlayer && videoPlayer->isPrepared()) {
            if (engine::GameObject* p = panel()) {
                p->transform().localScale = engine::Vector3::one();
                spdlog::info("video promotion: playing on {}", p->name);
            }
            if (board) board->texture = videoPlayer->texture();
            videoPlayer->Play();
            isLoaded = true;
            co_return;
        }
        // Scale 0 makes the panel invisible while leaving it active.
        if (engine::GameObject* p = panel()) p->transform().localScale = engine::Vector3::zero();
        co_await engine::wait::seconds(1);
        // A file that arrives during the wait is picked up within about a second. A clip that
        // failed is not prepared again here.
        if (videoPlayer && !videoPlayer->failed() && std::filesystem::exists(file))
            videoPlayer->Prepare();
    }
}

void GifAdShowingHandler::Update() {
    // A clip the player gave up on (its reason is in the log) leaves no empty frame behind.
    if (!gaveUp_ && videoPlayer && videoPlayer->failed()) {
        // Latched so that the warning and the hiding happen once per enable, not on every frame.
        gaveUp_ = true;
        spdlog::warn("video promotion: the video cannot be shown; the panel hides");
        HideAd();
    }
}

void GifAdShowingHandler::showAd() {
    if (engine::GameObject* p = panel()) p->setActive(true);
}

void GifAdShowingHandler::HideAd() {
    if (engine::GameObject* p = panel()) p->setActive(false);
}

void GifAdShowingHandler::onClick() {
    const std::string package = currentGifAd() ? currentGifAd()->gamePackage : std::string();
    // The package name is appended to the hub's store link, or to the built-in market prefix when
    // there is no hub.
    const std::string link = (PluginManager::Instance ? PluginManager::Instance->storeDetailsLink
                                                      : std::string("market://details?id=")) +
                             package;
    // The request is noted before the check below, so the list also holds links that isAllowed()
    // turns down.
    if (PluginManager::Instance) PluginManager::Instance->requests.push_back("open:" + link);
    if (platform::UrlOpener::isAllowed(link)) platform::UrlOpener::open(link);
}
