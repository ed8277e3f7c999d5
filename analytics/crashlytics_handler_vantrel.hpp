// The crash-report handler: when created it installs the crash-report service, so every
// exception that escapes a behaviour's step is written as a report and the game goes on.
#pragma once

#include <map>
#include <string>

#include "engine/object.hpp"

class CrashlyticsHandler_Vantrel : public engine::Behaviour {
  public:
    static CrashlyticsHandler_Vantrel* Instance;

    // Custom keys for the next report. They are built but, as with the service's own custom
    // events, nothing is sent; `lastCustomKeys` keeps the last map for a look in the inspector.
    void TrackCustomEvent(const std::string& eventName);
    void TrackCustomEvent(const std::string& page, int levelNo);
    std::map<std::string, std::string> lastCustomKeys;

    void Awake() override;
    void OnDestroy() override;
};
