/*
 * Runs the language page. Opening it marks the current language and pushes a back action on the
 * StackManager; picking a language stores it, marks it and tells the bridge and the services.
 * Closing takes the back action off again and hides the page.
 */
#include "framework/language_selection.hpp"

#include "framework/bridge_manager_vantrel.hpp"
#include "framework/language_handler.hpp"
#include "framework/services_hooks.hpp"
#include "framework/stack_manager.hpp"
#include "framework/vantrel_lib_handler_vantrel.hpp"
#include "social/google_play_games_handler.hpp"

namespace {
constexpr const char* kLanguageBackOwner = "LanguageSelection";
}

void LanguageSelection::OnEnable() {
    Highlight();
    if (StackManager* stack = StackManager::Registered()) {
        // Avoids a second entry when the page is enabled again while its own is still on top.
        if (stack->IsLast(kLanguageBackOwner)) return;
        CallMethod back = CallMethod::NonParameterized([this] { OnCloseClick(); });
        back.owner = kLanguageBackOwner;
        stack->Push(std::move(back));
    }
}

void LanguageSelection::Highlight() {
    if (!Board) return;
    const int current = LanguageHandler::currentLanguageIndex();
    for (int i = 0; i < Board->childCount(); ++i)
        if (auto* img = Board->getChild(i)->gameObject()->getComponent<engine::Image>())
            img->sprite = i == current ? hilighttx : normaltx;
}

void LanguageSelection::OnLanguageSelect(int index) {
    LanguageHandler::SetLanguageIndex(index);
    Highlight();
    if (BridgeManager_Vantrel::Instance)
        BridgeManager_Vantrel::Instance->OnSignInEvent(GooglePlayGamesHandler::Instance &&
                                                       GooglePlayGamesHandler::Instance->isSignIn);
    ServicesHooks::languageChanged();
}

void LanguageSelection::OnCloseClick() {
    // RemoveLast names no owner, so this page's entry has to be the top one when the page closes.
    if (VantrelLibHandler_Vantrel::Instance)
        if (StackManager* stack = StackManager::Registered()) stack->RemoveLast();
    gameObject()->setActive(false);
}
