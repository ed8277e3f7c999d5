// Counts a first install once per device: a GET to the install-count address of `TrackServer`;
// on success the store remembers "CountIncreasedOnInstall" and later runs send nothing. With
// no `TrackServer` (the default) the counter is off and nothing leaves the machine.
#pragma once

#include <string>

#include "engine/engine.hpp"

class TrackInstallsHandler : public engine::Behaviour {
  public:
    static TrackInstallsHandler* Instance;

    // Base address of the install-count endpoint, e.g. "http://127.0.0.1:8080"; a setting.
    std::string TrackServer;
    // Runs Initialize when the handler starts (a scene setting).
    bool initializeOnStart = false;
    // The count step has finished, successfully or not.
    bool isInitialized = false;

    engine::Routine Initialize();
    // The request address for this game.
    std::string CountUrl() const;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
};
