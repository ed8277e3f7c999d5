// Loads an app-open ad at start-up and shows it each time the application comes back to the
// foreground, while the ad is less than four hours old.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "engine/engine.hpp"

namespace platform::ads {
class AppOpenAd;
}

class AppOpenAdManager : public engine::Behaviour {
  public:
    static AppOpenAdManager* Instance;

    std::shared_ptr<platform::ads::AppOpenAd> ad;
    std::string appOpenAdId;
    bool isShowingAd = false;
    std::chrono::system_clock::time_point loadTime;
    // The UTC clock the age of the ad is measured on (tests set their own).
    std::function<std::chrono::system_clock::time_point()> utcNow = [] {
        return std::chrono::system_clock::now();
    };

    bool IsAdAvailable() const;
    void SetID(const std::string& id) { appOpenAdId = id; }
    void LoadAd();
    void ShowAdIfAvailable();

    void Awake() override;
    void OnDestroy() override;
};
