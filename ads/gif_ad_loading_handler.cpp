/*
 * Decides whether the promotion video needs downloading, fetches it, and tells the hub when it can
 * be used. The decision compares the stored package and date with the live configuration and
 * today; a finished download writes both values back, so they steer the next check. A failed
 * download stores nothing, which leaves the next check with the old values.
 */
#include "ads/gif_ad_loading_handler.hpp"

#include <spdlog/spdlog.h>

#include "ads/current_gif_ad.hpp"
#include "ads/promotion_download_rule.hpp"
#include "engine/store.hpp"
#include "framework/game_constants_vantrel.hpp"
#include "framework/main_thread.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "platform/network_reachability.hpp"

GifAdLoadingHandler* GifAdLoadingHandler::Instance = nullptr;

namespace {
// An absent value is kept apart from a stored empty string, so the rule can tell "never saved"
// from "saved as empty".
std::optional<std::string> stored(const std::string& key) {
    if (!engine::Prefs::hasKey(key)) return std::nullopt;
    return engine::Prefs::getString(key);
}
}  // namespace

void GifAdLoadingHandler::Awake() {
    Instance = this;
}

void GifAdLoadingHandler::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

engine::Routine GifAdLoadingHandler::DownloadGifAd() {
    const std::string package = currentGifAd() ? currentGifAd()->gamePackage : std::string();
    switch (PromotionDownloadRule::Decide(stored(GameConstants_Vantrel::PreviousGifAdPkg), package,
                                          stored(GameConstants_Vantrel::GifAD_DOWNLOADED),
                                          PromotionDownloadRule::Today())) {
        case PromotionDownloadRule::Decision::Download:
            DownLoadAd();
            break;
        case PromotionDownloadRule::Decision::Ready:
            if (PluginManager::Instance) PluginManager::Instance->OnGifAdLoaded();
            break;
        // This case neither downloads nor reports to the hub.
        case PromotionDownloadRule::Decision::Stop:
            spdlog::error("video promotion: the stored download time is unreadable; not checked");
            break;
    }
    // The decision has already been carried out by now. This wait is the function's only co_await,
    // and it is what makes the body a coroutine.
    co_await engine::wait::nextFrame();
}

void GifAdLoadingHandler::DownLoadAd() {
    if (!platform::NetworkReachability::IsReachable()) {
        // Offline, the hub gets the same report as for a ready video, and nothing is written to
        // the preferences.
        if (PluginManager::Instance) PluginManager::Instance->OnGifAdLoaded();
        return;
    }
    const std::string link = currentGifAd() ? currentGifAd()->gameGifLink : std::string();
    // GifAdShowingHandler builds the same file name to find the video, so the two must change
    // together.
    const std::string fileName = std::string(GameConstants_Vantrel::VantrelGifAd) + ".mp4";
    startCoroutine(WaitForDownload(engine::net::download(link, fileName)));
}

engine::Routine GifAdLoadingHandler::WaitForDownload(
    std::shared_ptr<engine::net::Request> request) {
    co_await engine::wait::done(request);
    OnAdDownLoadCompleted(request);
}

void GifAdLoadingHandler::OnAdDownLoadCompleted(std::shared_ptr<engine::net::Request> request) {
    // A missing request is treated like a failed one; the hub is not told in either case.
    if (!request || request->failed()) {
        spdlog::warn("video promotion: the video did not download ({})",
                     request ? request->error() : "no request");
        return;
    }
    const std::string package = currentGifAd() ? currentGifAd()->gamePackage : std::string();
    MainThread::Call([package] {
        // Date and package are stored together, before the hub is told, so the record is complete
        // when it reacts.
        engine::Prefs::setString(GameConstants_Vantrel::GifAD_DOWNLOADED,
                                 PromotionDownloadRule::Format(PromotionDownloadRule::Today()));
        engine::Prefs::setString(GameConstants_Vantrel::PreviousGifAdPkg, package);
        if (PluginManager::Instance) PluginManager::Instance->OnGifAdLoaded();
    });
}
