// Where the framework's pages meet services that other layers provide: the social layer's
// Facebook login fills the login hooks and raises the Facebook events, and the hook object
// hears about language changes. Every hook may be empty; an empty hook does nothing.
#pragma once

#include <functional>
#include <string>

#include "engine/runtime.hpp"

class ServicesHooks {
  public:
    // ---- Facebook login, filled by the Facebook handler ----
    // Starts a login; the outcome arrives later as facebookAuthenticated or
    // facebookAuthenticationFailed (on any thread the handler likes; the login handler queues
    // nothing itself).
    static std::function<void()> facebookLogin;
    static std::function<void()> facebookSignOut;
    // The Facebook handler's five events: authenticated (with the login kind it reports),
    // failed, the profile picture (a texture name, empty when there is none), the display
    // name, a finished share.
    static engine::Event<int>& facebookAuthenticated();
    static engine::Event<>& facebookAuthenticationFailed();
    static engine::Event<const std::string&>& facebookLoadPicture();
    static engine::Event<const std::string&>& facebookLoadName();
    static engine::Event<>& facebookShare();

    // ---- exit page ----
    // What the back key's exit hook opens (the game's exit page); empty: nothing.
    static std::function<void()> showExitPage;

    // ---- language ----
    // Called after the player picked a language on the language page (the hook object passes
    // it on with the game-services sign-in state).
    static std::function<void()> onLanguageSelected;
    static void languageChanged() {
        if (onLanguageSelected) onLanguageSelected();
    }

    // A fresh process (tests).
    static void Reset();
};
