/*
 * Keeps a fixed answer and a probe result in two atomics, the fixed answer winning.
 */
#include "platform/network_reachability.hpp"

#include <atomic>

namespace platform {
namespace {
// -1: unset, 0: false, 1: true.
std::atomic<int> gOverride{-1};
std::atomic<bool> gProbe{false};
}  // namespace

bool NetworkReachability::IsReachable() {
    // Loaded once, so the test and the answer use the same value.
    const int o = gOverride.load();
    return o < 0 ? gProbe.load() : o == 1;
}

void NetworkReachability::setOverride(std::optional<bool> reachable) {
    gOverride.store(reachable ? (*reachable ? 1 : 0) : -1);
}

void NetworkReachability::setProbeResult(bool reachable) {
    gProbe.store(reachable);
}

}  // namespace platform
