// Keeps the own promotion picture on the device: downloads it when the promoted game changed or
// the last download is a day old or more, and tells the hub when it is ready.
#pragma once

#include <memory>
#include <string>

#include "ads/download_mini_games_task.hpp"
#include "engine/engine.hpp"
#include "engine/net.hpp"

class VantrelAdHandler_Vantrel : public engine::Behaviour {
  public:
    static VantrelAdHandler_Vantrel* Instance;
    // The picture is ready, or cannot be fetched (offline).
    bool isIntialized = false;
    bool checkStarted = false;  // the picture's check runs once per run

    // Decides whether the picture must be downloaded (a resumable routine).
    engine::Routine Initialize();
    void DownLoadAd();
    // The download's end; its work runs on the main thread.
    void OnAdDownLoadCompleted(std::shared_ptr<engine::net::Request> request);

    // The slider's download pass: every configured game's picture and icon (a resumable
    // routine; it does not wait for the downloads themselves).
    engine::Routine DownloadMiniMoreGames();
    // Starts one game's downloads (a DownloadMiniGamesTask) and waits one frame.
    engine::Routine DownloadNewImage(std::string link, std::string icon, std::string pkg,
                                     int fileIndex);

    // The address the picture is fetched from, for this orientation.
    static std::string PictureAddress(bool portrait);

    void Awake() override;
    void OnDestroy() override;

  private:
    std::shared_ptr<DownloadMiniGamesTask::Pass> pass_;
    engine::Routine WaitForDownload(std::shared_ptr<engine::net::Request> request);
    void Ready();
};
