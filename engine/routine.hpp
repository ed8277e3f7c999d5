// Resumable routines as C++20 coroutines.
//
//   engine::Routine Blink(Light* l) {
//       while (true) {
//           l->toggle();
//           co_await engine::wait::seconds(0.5f);     // scaled game time
//       }
//   }
//   behaviour->startCoroutine(Blink(light));
//
// Waits: wait::seconds (scaled; stops while the time scale is 0), wait::realSeconds
// (unscaled), wait::nextFrame, wait::until(predicate), wait::done(request) for anything with
// isDone(), and co_await of another Routine (runs it on the same owner and waits for it).
// Every wait lasts at least until the next frame. Routines are driven by the Runtime once per
// frame, after the delayed calls and before Update.
#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

namespace engine {

class Behaviour;

// Shared between a running routine and the handles given out for it.
struct RoutineState {
    bool done = false;
    bool stopped = false;
};

// Identifies a started routine, to stop it or to ask whether it still runs.
class RoutineHandle {
  public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<RoutineState> s) : state_(std::move(s)) {}
    bool isRunning() const { return state_ && !state_->done && !state_->stopped; }
    explicit operator bool() const { return state_ != nullptr; }
    const std::shared_ptr<RoutineState>& state() const { return state_; }

  private:
    std::shared_ptr<RoutineState> state_;
};

// What a suspended routine waits for.
struct RoutineWait {
    enum class Kind { NextFrame, ScaledTime, RealTime, Condition };
    Kind kind = Kind::NextFrame;
    double until = 0;          // scaled or real time at which the wait ends
    long long sinceFrame = 0;  // frame in which the wait began
    std::function<bool()> condition;
};

class Routine {
  public:
    struct promise_type {
        RoutineWait wait;
        Behaviour* owner = nullptr;
        std::shared_ptr<RoutineState> state = std::make_shared<RoutineState>();

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    // Hands the coroutine over to the scheduler.
    Handle release() { return std::exchange(handle_, {}); }
    bool valid() const { return static_cast<bool>(handle_); }

    // co_await of a routine from inside another routine: runs it on the same owner.
    struct Awaiter;
    Awaiter operator co_await() &&;

  private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

struct Routine::Awaiter {
    Routine child;
    std::shared_ptr<RoutineState> childState;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<promise_type> parent);
    void await_resume() const noexcept {}
};
inline Routine::Awaiter Routine::operator co_await() && {
    return Awaiter{std::move(*this), nullptr};
}

namespace wait {

// Current times and frame, for the awaiters below (defined by the Runtime).
double scaledNow();
double realNow();
long long frameNow();
// A float duration widened to the decimal it was written as (0.1f gives 0.1, not
// 0.100000001...), so a delay of a whole number of frames ends in that frame, not the next.
double durationOf(float seconds);

struct Awaiter {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) {
        h.promise().wait = std::move(wait);
    }
    void await_resume() const noexcept {}
};

inline Awaiter nextFrame() {
    return {{RoutineWait::Kind::NextFrame, 0, frameNow(), {}}};
}
inline Awaiter seconds(float s) {
    return {{RoutineWait::Kind::ScaledTime, scaledNow() + durationOf(s), frameNow(), {}}};
}
inline Awaiter realSeconds(float s) {
    return {{RoutineWait::Kind::RealTime, realNow() + durationOf(s), frameNow(), {}}};
}
inline Awaiter until(std::function<bool()> condition) {
    return {{RoutineWait::Kind::Condition, 0, frameNow(), std::move(condition)}};
}
inline Awaiter whileTrue(std::function<bool()> condition) {
    return until([c = std::move(condition)] { return !c(); });
}
// Waits until an asynchronous request (anything with isDone()) has finished.
template <class Request>
Awaiter done(std::shared_ptr<Request> request) {
    return until([r = std::move(request)] { return !r || r->isDone(); });
}

}  // namespace wait
}  // namespace engine
