/*
 * Starts logins and passes their results on as events of its own. While enabled, the handler
 * listens to the Facebook hooks and forwards each one to the matching static event, so listeners
 * need not know the service behind it. A successful service login also stores its type in Prefs,
 * which isAuthenticated and SignOut go by.
 */
#include "framework/login_handler.hpp"

#include <spdlog/spdlog.h>

#include "engine/engine.hpp"
#include "framework/language_handler.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/services_hooks.hpp"

LoginHandler* LoginHandler::Instance = nullptr;

namespace {
// The spelling is part of the stored data: changing it would make existing logins look signed out.
constexpr const char* kTypeKey = "login_page_authetication_type";
constexpr const char* kNameKey = "player_name";
}  // namespace

// A function-local static is built on first use, so listeners can subscribe before any handler
// exists. The event belongs to no instance, and its subscriptions outlast the handler.
engine::Event<>& LoginHandler::Authenticated() {
    static engine::Event<> e;
    return e;
}
engine::Event<>& LoginHandler::AuthenticateFailed() {
    static engine::Event<> e;
    return e;
}
engine::Event<>& LoginHandler::Share() {
    static engine::Event<> e;
    return e;
}
engine::Event<const std::string&>& LoginHandler::LoadPicture() {
    static engine::Event<const std::string&> e;
    return e;
}
engine::Event<const std::string&>& LoginHandler::LoadName() {
    static engine::Event<const std::string&> e;
    return e;
}

void LoginHandler::Awake() {
    Instance = this;
}

void LoginHandler::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void LoginHandler::OnEnable() {
    // Each slot of tokens_ belongs to one hook, and OnDisable has to use the same pairing. The
    // callbacks capture this, so they must be gone before the handler is.
    tokens_[0] = ServicesHooks::facebookAuthenticated().subscribe(
        [this](int type) { OnFacebookAuthenticated(type); });
    tokens_[1] = ServicesHooks::facebookAuthenticationFailed().subscribe(
        [this] { OnFacebookAuthenticationFailed(); });
    tokens_[2] = ServicesHooks::facebookLoadPicture().subscribe(
        [this](const std::string& p) { OnFacebookLoadPicture(p); });
    tokens_[3] = ServicesHooks::facebookLoadName().subscribe(
        [this](const std::string& n) { OnFacebookLoadName(n); });
    tokens_[4] = ServicesHooks::facebookShare().subscribe([this] { FacebookShare(); });
}

void LoginHandler::OnDisable() {
    ServicesHooks::facebookAuthenticated().unsubscribe(tokens_[0]);
    ServicesHooks::facebookAuthenticationFailed().unsubscribe(tokens_[1]);
    ServicesHooks::facebookLoadPicture().unsubscribe(tokens_[2]);
    ServicesHooks::facebookLoadName().unsubscribe(tokens_[3]);
    ServicesHooks::facebookShare().unsubscribe(tokens_[4]);
}

void LoginHandler::Login(LoginType type) {
    loginType = type;
    switch (type) {
        case LoginType::GUEST:
            // A guest login finishes within this call, raising all three events in turn. It stores
            // no type, so isAuthenticated does not become true through it.
            Authenticated()();
            LoadName()("Guest");
            LoadPicture()("");
            break;
        case LoginType::FACEBOOK:
            // The result arrives later through the hooks subscribed in OnEnable, so the handler
            // must be enabled to pass it on. Without a connection a toast is shown and
            // AuthenticateFailed is not raised.
            if (PluginManager::Instance && PluginManager::Instance->isInternetAvailable) {
                if (ServicesHooks::facebookLogin)
                    ServicesHooks::facebookLogin();
                else
                    spdlog::warn("login: no Facebook handler; the login waits for nothing");
            } else if (PluginManager::Instance) {
                PluginManager::Instance->ShowToast(
                    LanguageHandler::GetCurrentLanguageText("Network Not Available"));
            }
            break;
        case LoginType::TWITTER:
            break;
    }
}

// Gives 0 when nothing is stored, 1 after a Facebook login and 2 after a Twitter one.
int LoginHandler::getAuthenticatedType() {
    const int type = engine::Prefs::getInt(kTypeKey, 0);
    spdlog::error("login type: {}", type);
    return type;
}

// Goes by the key's presence alone, whatever its value.
bool LoginHandler::isAuthenticated() {
    return engine::Prefs::hasKey(kTypeKey);
}

void LoginHandler::SignOut() {
    // The type is read before its key is deleted below; afterwards it would read as 0 and the
    // Facebook sign-out would be skipped.
    if (getAuthenticatedType() == 1 && ServicesHooks::facebookSignOut)
        ServicesHooks::facebookSignOut();
    engine::Prefs::deleteKey(kTypeKey);
    engine::Prefs::deleteKey(kNameKey);
    spdlog::error("Sign OUt Successfully");
}

void LoginHandler::OnFacebookAuthenticated(int) {
    // Stored before the event, so a listener that asks isAuthenticated already gets true. The
    // hook's own argument is not used.
    engine::Prefs::setInt(kTypeKey, 1);
    Authenticated()();
}
void LoginHandler::OnFacebookAuthenticationFailed() {
    // The stored type is left alone, so a failed attempt does not undo an earlier login.
    AuthenticateFailed()();
}
void LoginHandler::OnFacebookLoadName(const std::string& name) {
    LoadName()(name);
}
void LoginHandler::OnFacebookLoadPicture(const std::string& picture) {
    LoadPicture()(picture);
}
void LoginHandler::FacebookShare() {
    Share()();
}
void LoginHandler::OnTwitterAuthenticated(int) {
    // Same order as for Facebook: the type is in Prefs before listeners hear of the login.
    engine::Prefs::setInt(kTypeKey, 2);
    Authenticated()();
}
void LoginHandler::OnTwitterAuthenticationFailed() {
    AuthenticateFailed()();
}
void LoginHandler::OnTwitterLoadName(const std::string& name) {
    LoadName()(name);
}
void LoginHandler::OnTwitterLoadPicture(const std::string& picture) {
    LoadPicture()(picture);
}
void LoginHandler::twitterShare() {
    Share()();
}
