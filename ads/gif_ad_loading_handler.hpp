// Keeps the promotion video on the device: downloads it when the promoted game changed or the
// last download is a day old or more, and marks it ready.
#pragma once

#include <memory>

#include "engine/engine.hpp"
#include "engine/net.hpp"

class GifAdLoadingHandler : public engine::Behaviour {
  public:
    static GifAdLoadingHandler* Instance;
    // The video is ready, or cannot be fetched because the device is offline.
    bool isDownloaded = false;
    // DownloadGifAd() was started in this run (the game starts it once).
    bool checkStarted = false;

    engine::Routine DownloadGifAd();
    void DownLoadAd();
    void OnAdDownLoadCompleted(std::shared_ptr<engine::net::Request> request);

    void Awake() override;
    void OnDestroy() override;

  private:
    engine::Routine WaitForDownload(std::shared_ptr<engine::net::Request> request);
};
