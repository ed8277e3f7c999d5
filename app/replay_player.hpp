// Plays a recorded run again: the same seed and store, every input at its frame and at the
// point of the frame it came in (finger and back key latched by the same frame; screen taps
// from a behaviour's step or from the window's input system), and checks the state hash after
// every frame and at the end against the recording. The first frame whose state differs is
// kept for the report.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/engine.hpp"

class ReplayPlayer {
  public:
    // Reads and checks a replay file; false with the reason in `error`.
    static bool load(const std::filesystem::path& file, nlohmann::json& doc, std::string& error);

    explicit ReplayPlayer(nlohmann::json doc);
    ReplayPlayer(const ReplayPlayer&) = delete;
    ReplayPlayer& operator=(const ReplayPlayer&) = delete;

    // Adds the hash check (at the point where the recorder ran) to the runtime.
    void addChecker(engine::Runtime& rt);
    // Adds the behaviour that hands on the input that came from behaviours; call before the
    // other runners are created, so it steps first as they did.
    void addDriver();
    // Adds the input that came from the window's input system, where the window adds its
    // router (after the scene load is asked for).
    void addInput(engine::Runtime& rt);
    void removeFrom(engine::Runtime& rt);

    long long frames() const { return doc_.value("frames", 0LL); }
    int autoplay() const { return doc_.value("autoplay", 0); }
    const nlohmann::json& document() const { return doc_; }

    // After the last frame: compares the final hash. Returns the first frame that differs, or
    // 0 when the run matched the recording.
    long long finish();
    // The report block: {"frames", "matched", "first_differing_frame"}.
    nlohmann::json report() const;

  private:
    struct Checker : engine::FrameSystem {
        ReplayPlayer* owner = nullptr;
        void step(float) override;
    };
    struct Input : engine::FrameSystem {
        ReplayPlayer* owner = nullptr;
        void step(float) override;
    };
    class Driver;
    friend class Driver;

    void check();
    // Hands on this frame's events of one phase; in the behaviour phase also the finger and
    // back key the next frame latches.
    void play(bool systemPhase);
    void noteDifference(long long frame);

    nlohmann::json doc_;
    std::vector<const nlohmann::json*> events_;
    size_t next_ = 0;  // events before it are done
    Checker checker_;
    Input input_;
    std::string hashes_;
    long long firstDifference_ = 0;
    bool finished_ = false;
};
