/*
 * Connects the game to the social SDK and turns the SDK's answers into events that ServicesHooks
 * owns. Start initialises the SDK, and Update pumps it so that its callbacks run. Login ends in
 * AuthCallback, either at once or after the SDK's login dialog, and AuthCallback raises the
 * success or failure event. Name and picture come from Graph requests, the picture with a second
 * download in a coroutine. The login, share and Graph callbacks look the object up through
 * Instance instead of capturing it, so an answer that comes after OnDestroy is dropped.
 */
#include "social/facebook_handler_vantrel.hpp"

#include <spdlog/spdlog.h>

#include <nlohmann/json.hpp>

#include "engine/picture_store.hpp"
#include "framework/language_handler.hpp"
#include "framework/login_handler.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "framework/services_hooks.hpp"
#include "framework/vantrel_lib_handler_vantrel.hpp"
#include "platform/social_sdk.hpp"

FacebookHandler_Vantrel* FacebookHandler_Vantrel::Instance = nullptr;

namespace {
using Sdk = platform::SocialSdk;
// Each downloaded profile picture is stored under this one name, and the texture name sent with
// FacebookLoadPicture is derived from it.
constexpr const char* kProfilePicture = "facebook_profile";
}  // namespace

// These accessors return the ServicesHooks events by reference, so a listener that subscribes here
// and one that subscribes there share the same event. Raising one takes two pairs of parentheses:
// the first fetches the event, the second fires it.
engine::Event<int>& FacebookHandler_Vantrel::FacebookAuthenticated() {
    return ServicesHooks::facebookAuthenticated();
}
engine::Event<>& FacebookHandler_Vantrel::FacebookAuthenticateFailed() {
    return ServicesHooks::facebookAuthenticationFailed();
}
engine::Event<>& FacebookHandler_Vantrel::FacebookShare() {
    return ServicesHooks::facebookShare();
}
engine::Event<const std::string&>& FacebookHandler_Vantrel::FacebookLoadPicture() {
    return ServicesHooks::facebookLoadPicture();
}
engine::Event<const std::string&>& FacebookHandler_Vantrel::FacebookLoadName() {
    return ServicesHooks::facebookLoadName();
}

// Keeps three characters and the length: "12345678" becomes "123*****". A text of three characters
// or fewer is starred completely, since its prefix would be the whole text.
std::string FacebookHandler_Vantrel::masked(const std::string& text) {
    if (text.size() <= 3) return std::string(text.size(), '*');
    return text.substr(0, 3) + std::string(text.size() - 3, '*');
}

// Installs the hooks through which other code starts a login or a sign-out without knowing this
// class. The lambdas read Instance when they are called, so they follow a replaced instance and do
// nothing after it is gone.
void FacebookHandler_Vantrel::Awake() {
    Instance = this;
    ServicesHooks::facebookLogin = [] {
        if (Instance) Instance->Login();
    };
    ServicesHooks::facebookSignOut = [] {
        if (Instance) Instance->SignOut();
    };
}

void FacebookHandler_Vantrel::OnDestroy() {
    // If a newer object has already taken over Instance, the hooks now serve that one, and
    // clearing them here would cut it off.
    if (Instance != this) return;
    Instance = nullptr;
    ServicesHooks::facebookLogin = nullptr;
    ServicesHooks::facebookSignOut = nullptr;
}

void FacebookHandler_Vantrel::Start() {
    Initialize();
}

// The SDK hands its callbacks back here, every frame, also while its own screens have
// stopped the game clock.
void FacebookHandler_Vantrel::Update() {
    Sdk::instance().pump();
}

// Can be called repeatedly: an SDK that is already up is just told that the app is active.
// Otherwise Init gets two callbacks, one for the end of the initialisation and one for the SDK
// hiding or showing the game, which sets the time scale to 0 or 1.
void FacebookHandler_Vantrel::Initialize() {
    Sdk& sdk = Sdk::instance();
    if (sdk.IsInitialized()) {
        sdk.ActivateApp();
        return;
    }
    sdk.Init(
        [] {
            Sdk& s = Sdk::instance();
            if (s.IsInitialized()) {
                s.ActivateApp();
                spdlog::error("Initialize FB>>>");
            } else {
                spdlog::error("Failed to Initialize the Facebook SDK");
            }
        },
        [](bool shown) { engine::Time::setTimeScale(shown ? 1.0f : 0.0f); });
}

void FacebookHandler_Vantrel::Login() {
    Sdk& sdk = Sdk::instance();
    auto* bridge = VantrelLibHandler_Vantrel::Instance;
    // Without the Facebook app on the device there is no native share dialog, so sharing is
    // switched to the web one. This comes before the early returns below and so takes effect even
    // when no login follows.
    if (!bridge || !bridge->IsGameAlreadyInstalled("com.facebook.katana"))
        sdk.SetShareDialogMode(Sdk::ShareDialogMode::Web);
    // Offline, the attempt ends with a toast at most, and neither outcome event is raised.
    if (!PluginManager::Instance || !PluginManager::Instance->isInternetAvailable) {
        if (PluginManager::Instance)
            PluginManager::Instance->ShowToast(
                LanguageHandler::GetCurrentLanguageText("Internet Not Available"));
        return;
    }
    // An existing session skips the dialog but still goes through AuthCallback, so listeners get
    // the same event as after a new login. It is tested before isInitialized, which therefore
    // blocks new logins alone.
    if (sdk.IsLoggedIn()) {
        AuthCallback();
        return;
    }
    if (!isInitialized) return;
    LoginFB();
}

void FacebookHandler_Vantrel::LoginFB() {
    // The login result is ignored on purpose of the callback's design: AuthCallback asks the SDK
    // for its state, which serves this path and the existing session alike.
    Sdk::instance().LogInWithReadPermissions({"public_profile", "email"},
                                             [](const Sdk::LoginResult&) {
                                                 if (Instance) Instance->AuthCallback();
                                             });
}

void FacebookHandler_Vantrel::AuthCallback() {
    Sdk& sdk = Sdk::instance();
    if (sdk.IsLoggedIn()) {
        // The token is dereferenced inside the logged-in branch, where the SDK has one to give.
        // Keep the user id masked in the log.
        const auto token = *sdk.CurrentAccessToken();
        spdlog::info("Facebook user {}", masked(token.userId));
        for (const auto& p : token.permissions) spdlog::info("{}", p);
        FacebookAuthenticated()(static_cast<int>(LoginHandler::LoginType::FACEBOOK));
    } else {
        spdlog::info("User cancelled login");
        FacebookAuthenticateFailed()();
    }
}

void FacebookHandler_Vantrel::SignOut() {
    Sdk& sdk = Sdk::instance();
    if (sdk.IsLoggedIn()) sdk.LogOut();
}

// Writes the outcome to the log and changes no state. A cancelled share lands in the first branch
// even with an empty error text, and a success may come without a post id.
void FacebookHandler_Vantrel::ShareCallback(bool cancelled, const std::string& error,
                                            const std::string& postId) {
    if (cancelled || !error.empty()) {
        spdlog::info("ShareLink Error: {}", error);
    } else if (postId.empty()) {
        spdlog::info("ShareLink success!");
    } else {
        spdlog::info("{}", postId);
    }
}

void FacebookHandler_Vantrel::FB_Share() {
    Sdk::instance().ShareLink(developerShareLink, "", "", "", [](const Sdk::ShareResult& r) {
        if (Instance) Instance->ShareCallback(r.cancelled, r.error, r.postId);
    });
}

void FacebookHandler_Vantrel::FacebookshareMainThread() {
    auto* loader = ServerDataHandler::Instance;
    // The link comes from the server data, so nothing is shared until that handler exists.
    if (!loader) return;
    Sdk::instance().ShareLink(loader->BaseData.Share.FacebookShare, "", "", "",
                              [](const Sdk::ShareResult& r) {
                                  if (Instance)
                                      Instance->ShareCallback(r.cancelled, r.error, r.postId);
                              });
}

void FacebookHandler_Vantrel::LoadName() {
    Sdk::instance().API("me?fields=name", [](const Sdk::GraphResult& r) {
        if (!Instance) return;
        if (!r.error.empty()) {
            spdlog::error("Facebook name: {}", r.error);
            return;
        }
        // Parsing without exceptions gives a discarded value for broken text. That is not an
        // object, so `it` becomes end() and the check below stops before anything is dereferenced.
        const auto doc = nlohmann::json::parse(r.raw, nullptr, false);
        const auto it = doc.is_object() ? doc.find("name") : doc.end();
        if (it == doc.end() || !it->is_string()) {
            spdlog::error("Facebook name: the reply holds no name");
            return;
        }
        Instance->userName = it->get<std::string>();
        FacebookLoadName()(Instance->userName);
    });
}

void FacebookHandler_Vantrel::LoadProfilePicture() {
    // With redirect=false the Graph API answers with JSON that holds the picture's address under
    // data.url, not with the image itself, hence the second download.
    Sdk::instance().API("/me/picture?g&width=128&height=128&redirect=false",
                        [](const Sdk::GraphResult& r) {
                            if (!Instance) return;
                            if (!r.error.empty()) {
                                spdlog::error("{}", r.error);
                                return;
                            }
                            std::string url;
                            const auto doc = nlohmann::json::parse(r.raw, nullptr, false);
                            if (doc.is_object()) {
                                const auto data = doc.find("data");
                                if (data != doc.end() && data->is_object()) {
                                    const auto u = data->find("url");
                                    if (u != data->end() && u->is_string())
                                        url = u->get<std::string>();
                                }
                            }
                            Instance->startCoroutine(Instance->DownloadPicture(url));
                        });
}

// Takes the address by value because the coroutine can outlive the callback whose local string it
// was given. After the wait it uses no member of the object.
engine::Routine FacebookHandler_Vantrel::DownloadPicture(std::string url) {
    auto request = engine::net::getPicture(url);
    co_await engine::wait::done(request);
    if (request->failed() || !request->picture().valid()) co_return;  // silently
    const std::string texture = ConvertToSprite(kProfilePicture, request->picture());
    if (!texture.empty()) FacebookLoadPicture()(texture);
}

std::string FacebookHandler_Vantrel::ConvertToSprite(const std::string& name,
                                                     const engine::net::Picture& p) {
    if (!engine::PictureStore::put(name, p.width, p.height, p.rgba)) return {};
    return engine::PictureStore::textureName(name);
}

void FacebookHandler_Vantrel::LogEvent(const std::string& page) {
    Sdk& sdk = Sdk::instance();
    if (sdk.IsInitialized()) sdk.LogAppEvent(page, 1.0f, {});
}

// The event's name doubles as the parameter's key: page "shop" with level 7 logs the event "shop"
// with the parameter shop = "7".
void FacebookHandler_Vantrel::LogEvent(const std::string& page, int levelNo) {
    Sdk& sdk = Sdk::instance();
    if (sdk.IsInitialized()) sdk.LogAppEvent(page, 1.0f, {{page, std::to_string(levelNo)}});
}
