// The menu ad between start-up and the game's first screen: an interstitial or the maker's own
// promotion picture (a tap opens its store page; closing it, or coming back from the store,
// goes on into the game), and the loading of the game scene with a progress bar and a
// "Loading...N%" text.
#pragma once

#include <string>

#include "engine/engine.hpp"
#include "engine/ui.hpp"

class MenuAdHandler_Vantrel : public engine::Behaviour {
  public:
    static MenuAdHandler_Vantrel* Instance;

    int PresentAdIndex = 0;  // position in BaseData.MenuAds of the menu ad to show
    int TotalAdsCount = 0;
    engine::GameObject* MenuAd = nullptr;  // the promotion picture's panel
    engine::RawImage* menuAd = nullptr;    // shows the picture
    static bool isAdLoaded;                // a menu ad was shown or started in this process
    engine::Image* progressBar = nullptr;  // filled by loadScene
    engine::Text* progressText = nullptr;
    // The box the promotion picture is shown in, landscape and portrait (scene data).
    engine::Vector2 landscapePicture{600, 372};
    engine::Vector2 portraitPicture{338, 600};
    // Whether a package is installed on the device (the native bridge answers on a phone).
    static bool (*IsGameAlreadyInstalled)(const std::string& package);

    void LoadMenuAd();
    void LoadAd(int AdIndex);
    engine::Routine LoadVantrelAd();
    void LoadGameScene();
    void OnAdClick();
    void Close();
    void DisableMenuAd();
    // Loads a scene while showing its progress; activation is allowed from 90 % on.
    engine::Routine loadScene(std::string SceneName);
    void ShowInterstitial();
    void ShowRewardedVideo();
    void RequestInterstitial();

    // The progress text for a load progress of 0 to 1: "Loading...45%" at 0.45.
    static std::string LoadingText(float progress);

    void Awake() override;
    void Start() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroy() override;

  private:
    bool loadingGame_ = false;  // the game scene load has started
};
