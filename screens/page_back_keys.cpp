/*
 * Keeps at most one back-stack entry for the shown page, under one owner name: each page change
 * removes the old entry before it may push a new one.
 */
#include "screens/page_back_keys.hpp"

#include <spdlog/spdlog.h>

#include "engine/ui.hpp"
#include "framework/stack_manager.hpp"
#include "screens/ui_manager.hpp"

namespace {
constexpr const char* kOwner = "UIManager page";
}

void PageBackKeys::removeEntry() {
    if (StackManager* stack = StackManager::Registered()) stack->RemoveOwner(kOwner);
}

void PageBackKeys::OnDestroy() {
    removeEntry();
}

// The removal comes first, so a page without a usable button leaves no stale entry behind.
void PageBackKeys::OnPageShown(int page) {
    removeEntry();
    auto it = buttons.find(page);
    auto* ui = gameObject()->getComponent<UIManager>();
    StackManager* stack = StackManager::Registered();
    if (it == buttons.end() || !ui || !stack || page < 0 ||
        page >= static_cast<int>(ui->Screens.size()))
        return;
    engine::Transform* t = ui->Screens[static_cast<size_t>(page)]->transform().find(it->second);
    auto* button = t ? t->gameObject()->getComponent<engine::Button>() : nullptr;
    if (!button) {
        spdlog::warn("back key: page {} has no button '{}'", page, it->second);
        return;
    }
    // Holds a Ref, not a bare pointer, since the button may be destroyed before the press comes.
    CallMethod back = CallMethod::NonParameterized([ref = engine::Ref<engine::Button>(button)] {
        if (engine::Button* b = ref.get()) b->click();
    });
    back.owner = kOwner;
    stack->Push(std::move(back));
}
