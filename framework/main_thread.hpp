// Runs callbacks that arrive on other threads (ads, downloads, social services) on the main
// thread. Two first-in-first-out lists, each with its own lock, drained every 0.01 s of game
// time, so nothing queued runs while the time scale is 0.
#pragma once

#include <any>
#include <deque>
#include <functional>
#include <mutex>

#include "engine/object.hpp"

class MainThread : public engine::Behaviour {
  public:
    using Function = std::function<void(std::any)>;
    using Func = std::function<void()>;
    struct CallInfo {
        Function func;
        std::any parameter;
    };

    // Safe from any thread.
    static void Call(Function func, std::any parameter);
    static void Call(Func func);

    static std::deque<CallInfo> calls;
    static std::deque<Func> functions;
    static std::mutex callsLock;
    static std::mutex functionsLock;

    void Start() override;

    // One pass: every parameterized entry, then every parameterless one, including entries
    // queued while the pass runs.
    static void RunPass();

  private:
    engine::Routine PassLoop();
};
