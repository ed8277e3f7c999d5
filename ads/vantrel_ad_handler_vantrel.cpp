/*
 * Decides whether the promotion picture must be fetched, fetches it, and separately starts the
 * downloads for the slider's games. Initialize leads to DownLoadAd, to Ready or to a logged stop;
 * a started download continues through WaitForDownload and OnAdDownLoadCompleted, which stores the
 * date and package before calling Ready. Those two stored values are what the next Initialize
 * compares against. DownloadMiniMoreGames is independent of that path and shares one pass object
 * among the tasks it starts.
 */
#include "ads/vantrel_ad_handler_vantrel.hpp"

#include <spdlog/spdlog.h>

#include "ads/promotion_download_rule.hpp"
#include "ads/slider_menu_ad_handler.hpp"
#include "engine/store.hpp"
#include "framework/game_constants_vantrel.hpp"
#include "framework/main_thread.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "platform/network_reachability.hpp"

VantrelAdHandler_Vantrel* VantrelAdHandler_Vantrel::Instance = nullptr;

namespace {
// A missing key gives nullopt, which the decision rule can tell apart from a key stored with an
// empty text.
std::optional<std::string> storedText(const std::string& key) {
    if (!engine::Prefs::hasKey(key)) return std::nullopt;
    return engine::Prefs::getString(key);
}
std::string configuredPackage() {
    return ServerDataHandler::Instance
               ? ServerDataHandler::Instance->CommonData.MenuAd.VantrelAd.PackageName
               : std::string();
}
}  // namespace

void VantrelAdHandler_Vantrel::Awake() {
    Instance = this;
}

void VantrelAdHandler_Vantrel::OnDestroy() {
    // The comparison keeps a handler that is destroyed late from clearing a newer one's
    // registration.
    if (Instance == this) Instance = nullptr;
}

// The decision rests on four inputs: the stored package, the configured one, the stored download
// date and today's date.
engine::Routine VantrelAdHandler_Vantrel::Initialize() {
    switch (PromotionDownloadRule::Decide(
        storedText(GameConstants_Vantrel::PreviousAdPkg), configuredPackage(),
        storedText(GameConstants_Vantrel::MENUAD_DOWNLOADED), PromotionDownloadRule::Today())) {
        case PromotionDownloadRule::Decision::Download:
            DownLoadAd();
            break;
        case PromotionDownloadRule::Decision::Ready:
            Ready();
            break;
        case PromotionDownloadRule::Decision::Stop:
            // This branch neither downloads nor calls Ready, so isIntialized keeps its value and
            // the stored date is left as it was.
            spdlog::error("menu promotion: the stored download time is unreadable; not checked");
            break;
    }
    co_await engine::wait::nextFrame();
}

std::string VantrelAdHandler_Vantrel::PictureAddress(bool portrait) {
    if (!ServerDataHandler::Instance) return {};
    const auto& ad = ServerDataHandler::Instance->CommonData.MenuAd.VantrelAd;
    // The address is fetched as configured: an https link is not lowered to plain http.
    return portrait ? ad.Portrait_Link : ad.Landscape_Link;
}

void VantrelAdHandler_Vantrel::DownLoadAd() {
    if (!platform::NetworkReachability::IsReachable()) {
        // Offline counts as ready, but nothing is stored, so the next Initialize still sees the
        // old date and package.
        Ready();
        return;
    }
    const bool portrait = PluginManager::Instance && PluginManager::Instance->isPotraitGame;
    // The name is the same for both orientations and for every promoted game, so there is one
    // picture file name to look for.
    const std::string fileName = std::string(GameConstants_Vantrel::VantrelAd) + ".jpg";
    startCoroutine(WaitForDownload(engine::net::download(PictureAddress(portrait), fileName)));
}

// The routine's own shared pointer keeps the request alive across the wait.
engine::Routine VantrelAdHandler_Vantrel::WaitForDownload(
    std::shared_ptr<engine::net::Request> request) {
    co_await engine::wait::done(request);
    OnAdDownLoadCompleted(request);
}

void VantrelAdHandler_Vantrel::OnAdDownLoadCompleted(
    std::shared_ptr<engine::net::Request> request) {
    if (!request || request->failed()) {
        // The null test must come first, since the later arms read the request. A request with no
        // error text is reported by its status, for example "HTTP 404".
        spdlog::warn("menu promotion: the picture did not download ({}); the old one stays",
                     !request                   ? std::string("no request")
                     : request->error().empty() ? "HTTP " + std::to_string(request->status())
                                                : request->error());
        // Leaving before the store is written keeps the old date and package, so a failed attempt
        // is not recorded as today's download.
        return;
    }
    const std::string package = configuredPackage();
    // The lambda holds its own copy of the package and no `this`, so it stays valid if it runs
    // after this method has returned or the handler is gone.
    MainThread::Call([package] {
        engine::Prefs::setString(GameConstants_Vantrel::MENUAD_DOWNLOADED,
                                 PromotionDownloadRule::Format(PromotionDownloadRule::Today()));
        engine::Prefs::setString(GameConstants_Vantrel::PreviousAdPkg, package);
        // Ready comes after both values are stored, and Instance is looked up here because the
        // handler may have been destroyed in the meantime.
        if (VantrelAdHandler_Vantrel::Instance) VantrelAdHandler_Vantrel::Instance->Ready();
    });
}

engine::Routine VantrelAdHandler_Vantrel::DownloadMiniMoreGames() {
    if (!ServerDataHandler::Instance) co_return;
    const auto& mini = ServerDataHandler::Instance->CommonData.MiniMoreGames;
    // The pass is filled before the first wait, and the loop below reads the packages from it
    // rather than from the server data.
    auto pass = std::make_shared<DownloadMiniGamesTask::Pass>();
    pass->packages = mini.miniGamesPkg;
    pass->version = mini.version;
    pass_ = pass;
    const std::string folder = mini.folderLocation;
    const bool portrait = PluginManager::Instance && PluginManager::Instance->isPotraitGame;
    for (size_t i = 0; i < pass->packages.size(); ++i) {
        // The package's index goes into the file lookup and on to the task, so the order of the
        // configured list matters.
        const auto files =
            SliderMenuAdHandler::FilesOf(pass->packages[i], static_cast<int>(i), folder, portrait);
        // Waiting on each start spreads the work over frames: three packages start on three
        // successive frames, not all in one.
        co_await DownloadNewImage(files.picture, files.icon, pass->packages[i],
                                  static_cast<int>(i));
    }
}

// The texts are taken by value because a coroutine can outlive its caller's arguments.
// DownloadMiniMoreGames must have set pass_ before this runs.
engine::Routine VantrelAdHandler_Vantrel::DownloadNewImage(std::string link, std::string icon,
                                                           std::string pkg, int fileIndex) {
    DownloadMiniGamesTask::Start(*this, pass_, std::move(link), std::move(icon), std::move(pkg),
                                 fileIndex);
    co_await engine::wait::nextFrame();
}

void VantrelAdHandler_Vantrel::Ready() {
    // The flag is set before the hub is told, so code the hub runs in response already sees it as
    // true.
    isIntialized = true;
    if (PluginManager::Instance) PluginManager::Instance->OnVantrelAdLoaded();
}
