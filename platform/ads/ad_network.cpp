/*
 * Turns load requests into queued callbacks and runs them on a worker thread when a simulated
 * clock reaches their due time. answerLoad picks the outcome from the policy and hands it to post,
 * the frame hook moves the clock through advance, and workerLoop takes due callbacks out in order.
 * One mutex guards the clock, queue, policy and counts; it is released while a callback runs, so
 * the callback may post or query. advance and reset wait for the running callback, so neither may
 * be called from inside one.
 */
#include "platform/ads/ad_network.hpp"

#include <spdlog/spdlog.h>

#include <exception>

#include "engine/runtime.hpp"

namespace platform::ads {

namespace {

// Advances the network's clock by the frame's real-time step, once per frame.
class NetworkClock : public engine::FrameSystem {
  public:
    void step(float) override {
        AdNetwork& n = AdNetwork::instance();
        n.advance(n.now() + engine::Time::unscaledDeltaTime());
    }
};

NetworkClock& frameClock() {
    static NetworkClock clock;
    return clock;
}

// An exception leaving the worker's thread function would end the process, so a failing callback
// is logged here and the queue goes on.
void runGuarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        spdlog::error("ad network: an event handler failed: {}", e.what());
    } catch (...) {
        spdlog::error("ad network: an event handler failed");
    }
}

}  // namespace

AdNetwork& AdNetwork::instance() {
    static AdNetwork network;
    return network;
}

AdNetwork::AdNetwork() : worker_([this] { workerLoop(); }) {}

AdNetwork::~AdNetwork() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that the worker cannot miss it between testing its condition and
        // going to sleep; tasks still queued are dropped.
        stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void AdNetwork::initialize(std::function<void()> completion) {
    attachToRuntime();
    AdKind kind = AdKind::Init;
    // The completion does not run at all when the policy leaves Init unanswered, and runs twice
    // when it answers twice.
    answerLoad(
        kind,
        [this, completion] {
            {
                std::lock_guard lock(mutex_);
                initialized_ = true;
            }
            if (completion) completion();
        },
        [this, completion](const AdError& e) {
            // A failed start leaves the network usable; the completion still reports.
            spdlog::warn("ad network: initialization reported {}", e.message);
            {
                std::lock_guard lock(mutex_);
                initialized_ = true;
            }
            if (completion) completion();
        });
}

bool AdNetwork::initialized() const {
    std::lock_guard lock(mutex_);
    return initialized_;
}

void AdNetwork::setPolicy(AdsPolicy policy) {
    std::lock_guard lock(mutex_);
    policy_ = std::move(policy);
    // A seed of 0 becomes 1, the same start as after reset. The load counts are kept, so a new
    // script is entered at the current count.
    draw_ = policy_.seed ? policy_.seed : 1;
}

AdsPolicy AdNetwork::policy() const {
    std::lock_guard lock(mutex_);
    return policy_;
}

void AdNetwork::attachToRuntime() {
    engine::Runtime* rt = engine::Runtime::currentOrNull();
    if (rt && !rt->hasSystem(&frameClock())) rt->addSystem(&frameClock());
}

double AdNetwork::now() const {
    std::lock_guard lock(mutex_);
    return clock_;
}

bool AdNetwork::hasDueLocked() const {
    return !tasks_.empty() && tasks_.begin()->first.first <= clock_;
}

void AdNetwork::advance(double seconds) {
    std::unique_lock lock(mutex_);
    if (seconds > clock_) clock_ = seconds;
    if (!hasDueLocked() && !running_) return;
    wake_.notify_all();
    // This also covers a task that a callback posts with no delay, since it is due at once.
    idle_.wait(lock, [this] { return stop_ || (!hasDueLocked() && !running_); });
}

void AdNetwork::post(double delaySeconds, std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        // The sequence number breaks ties, so tasks due at the same time run in the order they
        // were posted.
        tasks_.emplace(std::make_pair(clock_ + std::max(0.0, delaySeconds), ++sequence_),
                       std::move(fn));
    }
    wake_.notify_all();
}

void AdNetwork::workerLoop() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stop_ || hasDueLocked(); });
        if (stop_) break;
        auto it = tasks_.begin();
        std::function<void()> task = std::move(it->second);
        tasks_.erase(it);
        running_ = true;
        lock.unlock();
        runGuarded(task);
        lock.lock();
        running_ = false;
        if (!hasDueLocked()) idle_.notify_all();
    }
    idle_.notify_all();
}

void AdNetwork::answerLoad(AdKind kind, std::function<void()> onFill,
                           std::function<void(const AdError&)> onFail) {
    Answer answer = Answer::Fill;
    AdError error{2, "Network error"};
    double latency = 0;
    bool twice = false;
    {
        std::lock_guard lock(mutex_);
        // The first rule that applies wins: neverAnswer, script, failAfter, then the fill draw.
        // With a script of 2 entries, failAfter 3 and a fill below 1, loads 0 and 1 follow the
        // script, load 2 is drawn, and load 3 onwards fails with code 2.
        const LoadRule& rule = policy_.rule(kind);
        const int n = asked_[kind]++;  // loads of this kind before this one
        latency = rule.latencyMs / 1000.0;
        twice = rule.answerTwice;
        if (rule.neverAnswer) {
            answer = Answer::Silent;
        } else if (n < static_cast<int>(rule.script.size())) {
            answer = rule.script[static_cast<size_t>(n)];
        } else if (rule.failAfter > 0 && n >= rule.failAfter) {
            answer = Answer::Fail;
        } else if (rule.fill < 1.0) {
            // A no-fill draw from the policy's seed, so a run repeats exactly.
            draw_ = draw_ * 1664525u + 1013904223u;
            // The top 24 bits give a roll from 0 up to but not including 1. Starting from draw_ 1,
            // the first roll is about 0.236, which fills at a rate of 0.5 and fails at 0.2.
            const double roll = static_cast<double>(draw_ >> 8) / static_cast<double>(1u << 24);
            if (roll >= rule.fill) {
                answer = Answer::Fail;
                error = AdError{1, "No fill"};
            }
        }
    }
    if (answer == Answer::Silent) {
        spdlog::debug("ad network: {} load left unanswered", kindName(kind));
        return;
    }
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
        if (answer == Answer::Fill) {
            post(latency, onFill);
        } else {
            post(latency, [onFail, error] { onFail(error); });
        }
    }
}

int AdNetwork::loadsAsked(AdKind kind) const {
    std::lock_guard lock(mutex_);
    auto it = asked_.find(kind);
    return it == asked_.end() ? 0 : it->second;
}

void AdNetwork::reset() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !running_; });
    tasks_.clear();
    asked_.clear();
    clock_ = 0;
    initialized_ = false;
    policy_ = AdsPolicy{};
    draw_ = 1;
}

}  // namespace platform::ads
