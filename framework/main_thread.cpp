/*
 * Lets code on other threads hand callbacks over by putting them in one of two locked queues,
 * which a coroutine begun in Start empties at short intervals.
 */
#include "framework/main_thread.hpp"

#include <spdlog/spdlog.h>

#include <exception>

#include "engine/routine.hpp"

std::deque<MainThread::CallInfo> MainThread::calls;
std::deque<MainThread::Func> MainThread::functions;
std::mutex MainThread::callsLock;
std::mutex MainThread::functionsLock;

namespace {
// Keeps an exception inside its own entry; otherwise it would leave RunPass and travel into
// PassLoop, with the remaining entries still queued.
template <class Fn>
void runGuarded(Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        spdlog::error("main-thread queue: an entry failed: {}", e.what());
    } catch (...) {
        spdlog::error("main-thread queue: an entry failed with an unknown exception");
    }
}
}  // namespace

void MainThread::Call(Function func, std::any parameter) {
    std::lock_guard lock(callsLock);
    calls.push_back({std::move(func), std::move(parameter)});
}

void MainThread::Call(Func func) {
    std::lock_guard lock(functionsLock);
    functions.push_back(std::move(func));
}

void MainThread::Start() {
    // Anything queued before the queue runs is dropped.
    {
        std::lock_guard lock(callsLock);
        calls = {};
    }
    {
        std::lock_guard lock(functionsLock);
        functions = {};
    }
    startCoroutine(PassLoop());
}

engine::Routine MainThread::PassLoop() {
    while (true) {
        co_await engine::wait::seconds(0.01f);
        RunPass();
    }
}

void MainThread::RunPass() {
    while (true) {
        // The entry is moved out and the lock released before it runs, so a callback may itself
        // use Call; std::mutex must not be locked twice by one thread.
        CallInfo entry;
        {
            std::lock_guard lock(callsLock);
            if (calls.empty()) break;
            entry = std::move(calls.front());
            calls.pop_front();
        }
        runGuarded([&] {
            if (entry.func) entry.func(std::move(entry.parameter));
        });
    }
    // This starts once calls is empty, so a parameterized entry queued by one of these callbacks
    // waits for the next pass.
    while (true) {
        Func entry;
        {
            std::lock_guard lock(functionsLock);
            if (functions.empty()) break;
            entry = std::move(functions.front());
            functions.pop_front();
        }
        runGuarded([&] {
            if (entry) entry();
        });
    }
}
