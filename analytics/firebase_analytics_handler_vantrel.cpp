/*
 * Forwards named events to the measurement service, with the level as an optional parameter, and
 * logs push-messaging callbacks. Sending does not depend on pushRegistered, which Start sets.
 */
#include "analytics/firebase_analytics_handler_vantrel.hpp"

#include <spdlog/spdlog.h>

FirebaseAnalyticsHandler_Vantrel* FirebaseAnalyticsHandler_Vantrel::Instance = nullptr;

void FirebaseAnalyticsHandler_Vantrel::Awake() {
    Instance = this;
}

void FirebaseAnalyticsHandler_Vantrel::OnDestroy() {
    // Clears the pointer only if it still refers to this handler, so a replacement stays
    // registered.
    if (Instance == this) Instance = nullptr;
}

// The dependency check: our desktop service has everything it needs, so push messaging is
// registered at once.
void FirebaseAnalyticsHandler_Vantrel::Start() {
    const std::string result = "available";
    if (result == "available") {
        pushRegistered = true;
        spdlog::error("push messaging: the service is available");
    } else {
        spdlog::error("push messaging: dependencies unresolved: {}", result);
    }
}

void FirebaseAnalyticsHandler_Vantrel::LogEvent(const std::string& eventName) {
    service_.send(eventName);
}

void FirebaseAnalyticsHandler_Vantrel::LogEvent(const std::string& eventName, int levelNo) {
    // The level stays a number under a fixed key: level 7 is sent as {"level_no": 7}.
    service_.send(eventName, {{"level_no", levelNo}});
}

// Both parameters are left unnamed, so the token cannot slip into the log line.
void FirebaseAnalyticsHandler_Vantrel::OnTokenReceived(const std::string&, const std::string&) {
    spdlog::info("Received Registration Token: ");
}

// Only the sender is logged; the message text is dropped.
void FirebaseAnalyticsHandler_Vantrel::OnMessageReceived(const std::string& sender,
                                                         const std::string&) {
    spdlog::info("Received a new message from: {}", sender);
}
