#include "framework/services_hooks.hpp"

std::function<void()> ServicesHooks::facebookLogin;
std::function<void()> ServicesHooks::facebookSignOut;
std::function<void()> ServicesHooks::onLanguageSelected;
std::function<void()> ServicesHooks::showExitPage;

engine::Event<int>& ServicesHooks::facebookAuthenticated() {
    static engine::Event<int> e;
    return e;
}
engine::Event<>& ServicesHooks::facebookAuthenticationFailed() {
    static engine::Event<> e;
    return e;
}
engine::Event<const std::string&>& ServicesHooks::facebookLoadPicture() {
    static engine::Event<const std::string&> e;
    return e;
}
engine::Event<const std::string&>& ServicesHooks::facebookLoadName() {
    static engine::Event<const std::string&> e;
    return e;
}
engine::Event<>& ServicesHooks::facebookShare() {
    static engine::Event<> e;
    return e;
}

void ServicesHooks::Reset() {
    facebookLogin = nullptr;
    facebookSignOut = nullptr;
    onLanguageSelected = nullptr;
    showExitPage = nullptr;
    facebookAuthenticated().clear();
    facebookAuthenticationFailed().clear();
    facebookLoadPicture().clear();
    facebookLoadName().clear();
    facebookShare().clear();
}
