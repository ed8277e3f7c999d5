#include "platform/callback_queue.hpp"

namespace platform {

void CallbackQueue::post(std::function<void()> fn) {
    std::lock_guard<std::mutex> g(lock_);
    ready_.push_back(std::move(fn));
}

void CallbackQueue::pump() {
    // Most frames have nothing queued: they take no batch (a deque allocates as it is made).
    {
        std::lock_guard<std::mutex> g(lock_);
        if (ready_.empty()) return;
    }
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> g(lock_);
        batch.swap(ready_);
    }
    for (auto& fn : batch) fn();
}

void CallbackQueue::clear() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> g(lock_);
        dropped.swap(ready_);
    }
    // The callbacks' captures are released outside the lock, in case one of them posts.
}

}  // namespace platform
