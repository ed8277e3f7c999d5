// The one connectivity probe: a GET of a fixed page, given up after `timeOut` seconds of game
// time. Run once, by the hub at start-up.
#pragma once

#include <functional>
#include <string>

#include "engine/net.hpp"
#include "engine/object.hpp"
#include "engine/routine.hpp"

class InternetHandler : public engine::Behaviour {
  public:
    static InternetHandler* Instance;

    float timeOut = 10;
    float timer = 0;
    bool failed = false;
    // The page probed (a setting). Empty means the game has nowhere to probe: the answer is
    // false at once, as it is with the network switched off.
    std::string probeUrl;
    // The platform answers for the connection itself (runs whose ad network is the scripted
    // stand-in, which needs no real connection): the answer is true at once, no request.
    bool platformConnected = false;
    engine::net::Limits limits = engine::net::defaultLimits();

    // Calls `callback` exactly once: true when the page answered with a success status within
    // the time-out; false on a transport error, an error status or the time-out.
    engine::Routine CheckInternetConnection(std::function<void(bool)> callback);

    void Awake() override;
    void OnDestroy() override;
};
