// The back-button stack: open pages push how a back press closes them; the most recently
// opened page (the last entry) handles the next press and removes its own entry on closing.
#pragma once

#include <string_view>
#include <vector>

#include "engine/object.hpp"
#include "framework/call_method.hpp"

class StackManager : public engine::Behaviour {
  public:
    std::vector<CallMethod> pages;

    // The stack of the running framework, registered when the component wakes (the native
    // bridge reads it); null when there is none.
    static StackManager* Registered();

    void Awake() override;
    void OnDestroy() override;

    // Appends a page's record unless the last entry already belongs to the same owner.
    void Push(CallMethod entry);
    // Removes the last entry (a closing page); nothing when the stack is empty.
    void RemoveLast();
    // Runs the last entry's handler without removing it; false when the stack is empty.
    bool HandleBack();
    bool IsLast(std::string_view owner) const;
    // Removes every entry of this owner (a page that closes while another one is on top).
    void RemoveOwner(std::string_view owner);
};
