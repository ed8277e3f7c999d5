/*
 * Gates the three login kinds behind the two consent boxes, passes the chosen one to LoginHandler
 * and leaves the page through the hub. The outcome comes back through LoginHandler's static
 * events, which reach this page only between OnEnable and OnDisable.
 */
#include "framework/login_scene_calls.hpp"

#include <spdlog/spdlog.h>

#include "engine/engine.hpp"
#include "framework/language_handler.hpp"
#include "framework/login_handler.hpp"
#include "framework/plugin_manager.hpp"
#include "platform/url_opener.hpp"

namespace {
// The key is looked up in the current language first; without a hub no toast appears.
void toast(const char* key) {
    if (PluginManager::Instance)
        PluginManager::Instance->ShowToast(LanguageHandler::GetCurrentLanguageText(key));
}
}  // namespace

void LoginSceneCalls::OnEnable() {
    authToken_ = LoginHandler::Authenticated().subscribe([this] { OnAuthenticated(); });
    failToken_ = LoginHandler::AuthenticateFailed().subscribe([this] { OnAuthentionFailed(); });
}

// Both subscriptions capture this, so they have to end with the page's enabled time. Each token
// belongs to the event that issued it.
void LoginSceneCalls::OnDisable() {
    LoginHandler::Authenticated().unsubscribe(authToken_);
    LoginHandler::AuthenticateFailed().unsubscribe(failToken_);
}

bool LoginSceneCalls::CheckAgreements() {
    // A box that is not wired up counts as unticked. With both off, only the privacy toast shows;
    // the agreement toast comes once privacy is ticked.
    const bool privacy = privacyPolicyCheckbox && privacyPolicyCheckbox->isOn;
    const bool agreement = userAgreementCheckbox && userAgreementCheckbox->isOn;
    if (privacy && agreement) return true;
    toast(privacy ? "Please Agree User Agreement" : "Please Agree Privacy Policy");
    return false;
}

void LoginSceneCalls::Guest() {
    if (CheckAgreements() && LoginHandler::Instance)
        LoginHandler::Instance->Login(LoginHandler::LoginType::GUEST);
}

void LoginSceneCalls::Facebook() {
    if (CheckAgreements() && LoginHandler::Instance)
        LoginHandler::Instance->Login(LoginHandler::LoginType::FACEBOOK);
}

void LoginSceneCalls::Twitter() {
    if (CheckAgreements() && LoginHandler::Instance)
        LoginHandler::Instance->Login(LoginHandler::LoginType::TWITTER);
}

void LoginSceneCalls::PrivacyPolicy() {
    platform::UrlOpener::open(privacyPolicyUrl);
}

void LoginSceneCalls::UserAgreements() {
    platform::UrlOpener::open(userAgreementUrl);
}

void LoginSceneCalls::OnAuthenticated() {
    if (Loading) Loading->setActive(true);
    loadNext();
}

// A failure also moves on to the next scene, but without showing the Loading panel.
void LoginSceneCalls::OnAuthentionFailed() {
    toast("Authentication Failed");
    loadNext();
}

void LoginSceneCalls::OnLanguageSelectionClick() {
    if (LanguageSelection) LanguageSelection->setActive(true);
}

void LoginSceneCalls::loadNext() {
    if (!PluginManager::Instance || PluginManager::Instance->NextScene.empty()) {
        spdlog::error("login: no next scene to load");
        return;
    }
    PluginManager::Instance->LoadNextScene();
}
