#include "framework/stack_manager.hpp"

namespace {
engine::Ref<StackManager> gRegistered;
}

StackManager* StackManager::Registered() {
    return gRegistered.get();
}

void StackManager::Awake() {
    pages.clear();
    gRegistered = this;
}

void StackManager::OnDestroy() {
    if (gRegistered.get() == this) gRegistered = nullptr;
}

void StackManager::Push(CallMethod entry) {
    if (!pages.empty() && !entry.owner.empty() && pages.back().owner == entry.owner) return;
    pages.push_back(std::move(entry));
}

void StackManager::RemoveLast() {
    if (!pages.empty()) pages.pop_back();
}

bool StackManager::HandleBack() {
    if (pages.empty()) return false;
    CallMethod last = pages.back();  // the handler may pop its own entry
    last.Run();
    return true;
}

bool StackManager::IsLast(std::string_view owner) const {
    return !pages.empty() && pages.back().owner == owner;
}

void StackManager::RemoveOwner(std::string_view owner) {
    std::erase_if(pages, [owner](const CallMethod& m) { return m.owner == owner; });
}
