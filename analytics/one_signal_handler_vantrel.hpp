// The second push service's handler: kept for the scene's settings, it does nothing.
#pragma once

#include <string>

#include "engine/object.hpp"

class OneSignalHandler_Vantrel : public engine::Behaviour {
  public:
    std::string OneSignalID;
    static bool requiresUserPrivacyConsent;
};
