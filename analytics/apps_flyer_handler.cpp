/*
 * Turns events into JSON objects and hands them to the measurement service. LogEvent is a
 * shorthand that goes through trackEvent, so both kinds of event leave by the same call. Neither
 * of them looks at `started`, which Start sets.
 */
#include "analytics/apps_flyer_handler.hpp"

#include <spdlog/spdlog.h>

#include "engine/app.hpp"

AppsFlyerHandler* AppsFlyerHandler::Instance = nullptr;

void AppsFlyerHandler::Awake() {
    Instance = this;
}

void AppsFlyerHandler::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

// Initialised with the developer key and the package identifier, then started.
void AppsFlyerHandler::Start() {
    started = true;
    // The log tells only whether a key is set, not the key itself.
    spdlog::info("attribution: started for {} ({})", engine::Application::identifier(),
                 AppFlyersID.empty() ? "no developer key" : "developer key set");
}

void AppsFlyerHandler::LogEvent(const std::string& eventName) {
    trackEvent(eventName, {{eventName, "Vantrel"}});
}

void AppsFlyerHandler::trackEvent(const std::string& eventName,
                                  const std::map<std::string, std::string>& eventValues) {
    // Starting from an explicit object makes an empty map go out as {}; a default-constructed json
    // value would be null.
    nlohmann::json values = nlohmann::json::object();
    for (const auto& [k, v] : eventValues) values[k] = v;
    service_.send(eventName, values);
}
