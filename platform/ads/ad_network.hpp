// The stand-in advertising network: initialization, the answering of loads by the policy, and
// the worker thread on which every SDK event is delivered.
//
// The network keeps its own clock, advanced once per frame from the runtime's real-time clock
// (one fixed step per frame, so headless runs stay exact). An answer due at a time is run on
// the worker thread when the clock passes it, and the frame's advance waits until every due
// answer has been delivered: events arrive off the main thread, as a real network's do, yet a
// seed gives the same run every time. A load that is never answered schedules nothing, so no
// frame waits for it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ads/ad_event.hpp"
#include "platform/ads/ads_policy.hpp"

namespace platform::ads {

// Why a load or a show failed.
struct AdError {
    int code = 0;  // 1 no fill, 2 network error, 3 not ready, 4 already showing
    std::string message;
};

// Targeting of a load; the game sends none.
struct AdRequest {};

class AdNetwork {
  public:
    static AdNetwork& instance();
    ~AdNetwork();

    // Starts the network; `completion` runs on the worker thread once it is ready.
    void initialize(std::function<void()> completion);
    bool initialized() const;

    void setPolicy(AdsPolicy policy);
    AdsPolicy policy() const;

    // Advances the clock to `seconds` and delivers every answer due by then; called every
    // frame by the network's frame hook, and by tests.
    void advance(double seconds);
    double now() const;
    // Makes sure the running Runtime advances the clock every frame.
    void attachToRuntime();

    // Runs `fn` on the worker thread `delaySeconds` after the current clock.
    void post(double delaySeconds, std::function<void()> fn);

    // Decides how the next load of `kind` is answered and schedules the answer: `onFill` or
    // `onFail(error)` after the kind's latency (twice when the policy says so), or nothing.
    void answerLoad(AdKind kind, std::function<void()> onFill,
                    std::function<void(const AdError&)> onFail);

    // Counts of answers given so far, by kind, for the diagnostics.
    int loadsAsked(AdKind kind) const;

    // Drops every pending answer, forgets the load counts and the clock, and returns to the
    // default policy (between tests, or a new runtime).
    void reset();

    // The id of the worker thread (for tests and diagnostics).
    std::thread::id workerId() const { return worker_.get_id(); }

  private:
    AdNetwork();
    void workerLoop();
    bool hasDueLocked() const;

    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::multimap<std::pair<double, std::uint64_t>, std::function<void()>> tasks_;
    std::uint64_t sequence_ = 0;
    double clock_ = 0;
    bool running_ = false;  // the worker is inside a task
    bool stop_ = false;
    bool initialized_ = false;
    AdsPolicy policy_;
    std::map<AdKind, int> asked_;
    std::uint32_t draw_ = 1;
    std::thread worker_;
};

}  // namespace platform::ads
