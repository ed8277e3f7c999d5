// The app-analytics service: events with named parameters, plus the push-messaging hooks.
#pragma once

#include <string>

#include "engine/object.hpp"
#include "platform/measurement_service.hpp"

class FirebaseAnalyticsHandler_Vantrel : public engine::Behaviour {
  public:
    static FirebaseAnalyticsHandler_Vantrel* Instance;

    void LogEvent(const std::string& eventName);
    void LogEvent(const std::string& eventName, int levelNo);

    // Push messaging: a new registration token (never written out), a message from `sender`.
    void OnTokenReceived(const std::string& sender, const std::string& token);
    void OnMessageReceived(const std::string& sender, const std::string& message);

    // Set by the dependency check before the first frame.
    bool pushRegistered = false;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    platform::MeasurementService service_{"FirebaseAnalyticsHandler_Vantrel"};
};
