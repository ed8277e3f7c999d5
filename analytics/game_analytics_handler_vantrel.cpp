/*
 * Sends design and progression events through one service object, telling them apart by the "kind"
 * field. Callers reach the handler through Instance, which is set in Awake.
 */
#include "analytics/game_analytics_handler_vantrel.hpp"

GameAnalytics_Handler_Vantrel* GameAnalytics_Handler_Vantrel::Instance = nullptr;

// The service starts before the first frame.
void GameAnalytics_Handler_Vantrel::Awake() {
    Instance = this;
    initialized = true;
}

void GameAnalytics_Handler_Vantrel::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void GameAnalytics_Handler_Vantrel::TrackCustomEvent(const std::string& page) {
    // No "value" field is sent here, so an event without a level differs from one with level 0.
    service_.send(page, {{"kind", "design"}});
}

void GameAnalytics_Handler_Vantrel::TrackCustomEvent(const std::string& page, int levelNo) {
    // The cast makes the value a floating-point number: level 7 goes out as 7.0.
    service_.send(page, {{"kind", "design"}, {"value", static_cast<double>(levelNo)}});
}

void GameAnalytics_Handler_Vantrel::progressionEvent(int gAProgressionStatus,
                                                     const std::string& progression) {
    // The event name is fixed; the status is passed on as a plain integer without a range check.
    service_.send(
        "progression",
        {{"kind", "progression"}, {"status", gAProgressionStatus}, {"progression", progression}});
}
