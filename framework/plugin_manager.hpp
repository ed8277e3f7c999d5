// The framework hub: the one place the game reaches ads, reports, toasts and sharing. It lives
// in the base scene; while it does not exist (Instance null) callers skip their calls and the
// game runs without ads or reports.
#pragma once

#include <functional>
#include <string>

#include "ads/admob_handler_vantrel.hpp"
#include "engine/engine.hpp"

using BannerType = AdmobHandler_Vantrel::BannerType;
using BannerPosition = AdmobHandler_Vantrel::AdPosition;

class PluginManager : public engine::Behaviour {
  public:
    static PluginManager* Instance;

    void RequestRewardedVideoAd();
    void RequestInterstitial();
    void ShowBanner(BannerType type, BannerPosition position);
    void SetReachedPage(const std::string& page);

    // Page names reported so far (the analytics layer forwards them).
    std::vector<std::string> reachedPages;

    void Awake() override;
    void OnDestroy() override;
};
