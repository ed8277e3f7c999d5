// Records a run so it can be played again frame for frame: the seed, the store's values at the
// start, the screen size, and every input with its frame: finger presses and releases and the
// back key as the frame latched them (the autopilot's presses like a player's), pointer events
// on the screen UI (a press and release at one point in one frame is a "tap"), and the store
// values a script sets. It also keeps a hash of the game's state after every frame and one of
// the final state, which the replay checks.
//
// The file: {"seed", "prefs", "events": [{"frame", "input", ...}], "final_hash", "frames",
// "frame_hashes", "screen", "autoplay", "script"}.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/engine.hpp"

class ReplayRecorder : public engine::FrameSystem {
  public:
    // Starts recording a run of `seed` from the store as it is now; `autoplay` is the number of
    // levels the autopilot plays (0: none).
    ReplayRecorder(std::uint32_t seed, int autoplay);
    ~ReplayRecorder() override;
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    void step(float dt) override;
    // A store value a script set in this frame.
    void setPref(const std::string& key, const nlohmann::json& value);
    // Ends the recording after the last frame; `script` is the script's report block (or
    // null), `boxedIn` the autopilot's verdict per level played (the replay has no autopilot).
    nlohmann::json finish(const nlohmann::json& script, const std::vector<bool>& boxedIn = {});

    // Input handed on while this lives comes from a frame system (the window's input router),
    // not from a behaviour's step.
    struct SystemPhase {
        SystemPhase();
        ~SystemPhase();
        SystemPhase(const SystemPhase&) = delete;
        SystemPhase& operator=(const SystemPhase&) = delete;
    };
    static bool inSystemPhase();

    // A hash of everything the game shows and stores (objects' world positions and active
    // switches, the store but for the wall-clock key); short for every frame, long for the end.
    static std::uint64_t stateHash();
    static std::string hex(std::uint64_t v, int digits);

    // The next file name for a kept replay in `folder`, and the removal of all but the newest
    // `keep` of them. Names sort by age ("replay-<UTC time>-<n>.json").
    static std::filesystem::path nextKeptFile(const std::filesystem::path& folder);
    static void pruneKept(const std::filesystem::path& folder, size_t keep);
    // Writes the document; false (and a log line) when it cannot.
    static bool write(const nlohmann::json& doc, const std::filesystem::path& file);

  private:
    void add(nlohmann::json event);

    nlohmann::json doc_;
    nlohmann::json events_ = nlohmann::json::array();
    std::string hashes_;  // 8 hex digits per frame, from frame 1
    bool pointerHeld_ = false;
};
