// Whether the device reports the network as reachable. On this platform the answer is a
// setting; left unset it is the start-up connectivity probe's result.
#pragma once

#include <optional>

namespace platform {

class NetworkReachability {
  public:
    static bool IsReachable();
    // A fixed answer (a setting); nullopt goes back to the probe's result.
    static void setOverride(std::optional<bool> reachable);
    // The probe's result, recorded by the hub at start-up.
    static void setProbeResult(bool reachable);
};

}  // namespace platform
