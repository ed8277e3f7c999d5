// The game-analytics service: design events with an optional number, progression events.
#pragma once

#include <string>

#include "engine/object.hpp"
#include "platform/measurement_service.hpp"

// Its methods may be called only through a tested Instance, since the pointer is null before Awake
// and after the registered handler's OnDestroy.
class GameAnalytics_Handler_Vantrel : public engine::Behaviour {
  public:
    static GameAnalytics_Handler_Vantrel* Instance;

    void TrackCustomEvent(const std::string& page);
    void TrackCustomEvent(const std::string& page, int levelNo);
    void progressionEvent(int gAProgressionStatus, const std::string& progression);

    // Set in Awake and not read by the sending methods.
    bool initialized = false;

    void Awake() override;
    void OnDestroy() override;

  private:
    platform::MeasurementService service_{"GameAnalytics_Handler_Vantrel"};
};
