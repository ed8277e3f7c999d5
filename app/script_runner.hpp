// Plays a list of scripted input steps, one after the other, each started once the previous
// one is done: taps on a page's buttons (by the path the inspector shows, "<page>/<path>"),
// finger holds and releases, waits for frames or for a page, the back key, store values set
// and checked. A step that cannot be done (a button that is not on screen or not active, a
// page that does not come, a value that is not as expected) stops the script with the step's
// number and the reason. When the last step is done, or one fails, the runner asks the
// application to quit.
//
// Steps (JSON objects, one key each, "timeout" optional with "wait_page"):
//   {"set_pref": {"KEY": 50000, "OTHER": "text"}}   {"tap": "Garage/Buy"}
//   {"hold": FRAMES}  {"release": true}  {"wait_frames": N}  {"wait_page": N, "timeout": F}
//   {"back": true}    {"expect": {"pref": "KEY", "equals": V}}
//   {"expect": {"shown": "<page>/<path>", "equals": true|false}}
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/engine.hpp"

class ScriptRunner : public engine::Behaviour {
  public:
    struct Result {
        int stepsDone = 0;
        int failedStep = 0;  // 1-based; 0 none
        std::string reason;
        bool finished = false;  // all steps done, or one failed
    };

    // Frames a "wait_page" step waits unless it names its own "timeout".
    int defaultPageTimeout = 60 * 20;
    // Whether the runner asks the application to quit once the script has ended.
    bool quitWhenDone = true;
    // Called for every store value a step sets (a recorder keeps them with the frame).
    std::function<void(const std::string& key, const nlohmann::json& value)> onSetPref;

    // Reads and checks a script file: a JSON array of known steps. On failure returns false
    // with the reason in `error` and the bad step's number in `badStep` (1 when the file
    // itself is unusable).
    static bool load(const std::filesystem::path& file, std::vector<nlohmann::json>& steps,
                     std::string& error, int& badStep);
    // Fails the script before it starts, at step `step`.
    void failAt(int step, const std::string& reason);
    // Checks one step's shape.
    static bool validStep(const nlohmann::json& step, std::string& error);

    void setSteps(std::vector<nlohmann::json> steps) { steps_ = std::move(steps); }
    const Result& result() const { return result_; }
    // The result of the last script run in this process (for the program's exit code).
    static const Result& lastResult() { return last_; }
    static void resetLastResult() { last_ = Result{}; }
    // The report block: {"steps_done", "failed_step" (null when none), "reason"}.
    static nlohmann::json reportOf(const Result& r);

    // Fails the script at the step in progress (the run's frame limit was reached).
    void fail(const std::string& reason);

    void Update() override;

  private:
    // Runs the current step for one frame; returns true when it is done.
    bool runStep(const nlohmann::json& step);
    bool tap(const std::string& path);
    void finish();

    std::vector<nlohmann::json> steps_;
    size_t current_ = 0;
    int frames_ = 0;  // frames the current step has run
    Result result_;
    static Result last_;
};
