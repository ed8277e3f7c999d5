// A subscribable SDK event. Handlers may be added and removed from any thread, also from
// inside a handler; an invocation calls the handlers subscribed when it began.
#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::ads {

template <class... Args>
class AdEvent {
  public:
    using Fn = std::function<void(Args...)>;
    // Returns a token for unsubscribe().
    int subscribe(Fn fn) {
        std::lock_guard lock(mutex_);
        handlers_.push_back({++next_, std::move(fn)});
        return next_;
    }
    void unsubscribe(int token) {
        std::lock_guard lock(mutex_);
        std::erase_if(handlers_, [token](const auto& h) { return h.first == token; });
    }
    void clear() {
        std::lock_guard lock(mutex_);
        handlers_.clear();
    }
    bool empty() const {
        std::lock_guard lock(mutex_);
        return handlers_.empty();
    }
    void operator()(Args... args) const {
        std::vector<std::pair<int, Fn>> copy;
        {
            std::lock_guard lock(mutex_);
            copy = handlers_;
        }
        for (auto& h : copy) {
            // A handler removed by an earlier one in this call is not called any more.
            bool still;
            {
                std::lock_guard lock(mutex_);
                still = std::any_of(handlers_.begin(), handlers_.end(),
                                    [&](const auto& x) { return x.first == h.first; });
            }
            if (still) h.second(args...);
        }
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::pair<int, Fn>> handlers_;
    int next_ = 0;
};

}  // namespace platform::ads
