// The install-attribution service: events with a map of text values.
#pragma once

#include <map>
#include <string>

#include "engine/object.hpp"
#include "platform/measurement_service.hpp"

class AppsFlyerHandler : public engine::Behaviour {
  public:
    static AppsFlyerHandler* Instance;

    // Sends `eventName` with the map {eventName: "Vantrel"}.
    void LogEvent(const std::string& eventName);
    void trackEvent(const std::string& eventName,
                    const std::map<std::string, std::string>& eventValues);

    // The service's developer key, a scene setting; never written to the log.
    std::string AppFlyersID;
    bool started = false;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    platform::MeasurementService service_{"AppsFlyerHandler"};
};
