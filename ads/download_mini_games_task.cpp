/*
 * Fetches one game's picture and icon in a coroutine of the owner. The tasks of a pass cooperate
 * only through the shared Pass: each raises its count once, after its second file, and the one
 * that completes the count writes the list and version to the local data and saves them.
 */
#include "ads/download_mini_games_task.hpp"

#include <spdlog/spdlog.h>

#include "engine/net.hpp"
#include "framework/game_data_handler.hpp"
#include "platform/network_reachability.hpp"

namespace {

// When the transport gives no error text, the status is used instead, for example "HTTP 404".
std::string reasonOf(const engine::net::Request& r) {
    return r.error().empty() ? "HTTP " + std::to_string(r.status()) : r.error();
}

// The finished pass in the local data; nothing while no record is loaded.
void record(const DownloadMiniGamesTask::Pass& pass) {
    GameDataHandler* data = GameDataHandler::Instance;
    if (!data || !data->GameData) return;
    data->GameData->miniMoregames = pass.packages;
    data->GameData->miniMoregamesVersion = pass.version;
    data->CheckInItSave();
    spdlog::info("slider: {} games cached (version {})", pass.packages.size(), pass.version);
}

}  // namespace

void DownloadMiniGamesTask::Start(engine::Behaviour& owner, std::shared_ptr<Pass> pass,
                                  std::string link, std::string icon, std::string pkg,
                                  int fileIndex) {
    auto task = std::make_shared<DownloadMiniGamesTask>();
    task->link = std::move(link);
    task->icon = std::move(icon);
    task->pkg = std::move(pkg);
    task->fileIndex = fileIndex;
    // Both pointers move into the coroutine's parameters, which keep the task and the pass alive
    // after Start() returns.
    owner.startCoroutine(Run(std::move(task), std::move(pass)));
}

engine::Routine DownloadMiniGamesTask::Run(std::shared_ptr<DownloadMiniGamesTask> task,
                                           std::shared_ptr<Pass> pass) {
    if (!platform::NetworkReachability::IsReachable()) co_return;
    const std::string index = std::to_string(task->fileIndex);
    // The index ties the files to the game's slot: index 3 gives AD3.jpg and AD3_I.png.
    auto picture = engine::net::download(task->link, "AD" + index + ".jpg");
    co_await engine::wait::done(picture);
    if (picture->failed()) {
        spdlog::warn("slider: the picture of {} did not download ({})", task->pkg,
                     reasonOf(*picture));
        co_return;
    }
    if (!platform::NetworkReachability::IsReachable()) co_return;
    auto icon = engine::net::download(task->icon, "AD" + index + "_I.png");
    co_await engine::wait::done(icon);
    if (icon->failed()) {
        spdlog::warn("slider: the icon of {} did not download ({})", task->pkg, reasonOf(*icon));
        co_return;
    }
    // With five packages, the fifth finished task records the pass. If one fails, the count stops
    // at four and nothing is recorded.
    if (++pass->count == static_cast<int>(pass->packages.size())) record(*pass);
}
