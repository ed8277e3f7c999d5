// The callbacks a platform stand-in hands back on the main thread: work finishing on any
// thread posts its callback, and the game's frame pumps them in the order they were posted.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace platform {

class CallbackQueue {
  public:
    // Queues `fn` for the next pump; safe from any thread.
    void post(std::function<void()> fn);
    // Runs the callbacks queued so far on the calling (main) thread. Callbacks posted while
    // these run wait for the next pump.
    void pump();
    // Drops what is queued without running it.
    void clear();

  private:
    std::mutex lock_;
    std::deque<std::function<void()>> ready_;
};

}  // namespace platform
