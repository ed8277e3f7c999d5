// Records every lifecycle message a behaviour receives, for tests of the frame order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/object.hpp"

using Log = std::vector<std::string>;

// Writes every message it receives into a shared log as "<id>.<message>".
class Recorder : public engine::Behaviour {
  public:
    Recorder(Log* log, std::string id) : log_(log), id_(std::move(id)) {}

    // Runs inside Update, after the Update entry is logged.
    std::function<void()> onUpdate;

    void Awake() override { note("Awake"); }
    void OnEnable() override { note("OnEnable"); }
    void Start() override { note("Start"); }
    void Update() override {
        note("Update");
        if (onUpdate) onUpdate();
    }
    void LateUpdate() override { note("LateUpdate"); }
    void OnDisable() override { note("OnDisable"); }
    void OnDestroy() override { note("OnDestroy"); }
    void OnApplicationPause(bool paused) override { note(paused ? "Pause" : "Resume"); }
    void OnApplicationQuit() override { note("Quit"); }

  private:
    void note(const char* what) { log_->push_back(id_ + "." + what); }
    Log* log_;
    std::string id_;
};
