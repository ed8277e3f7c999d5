#include "framework/vantrel_lib_handler_vantrel.hpp"

#include <spdlog/spdlog.h>

#include <cctype>

#include "engine/engine.hpp"
#include "framework/game_data_handler.hpp"
#include "framework/language_handler.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "framework/stack_manager.hpp"
#include "platform/url_opener.hpp"

VantrelLibHandler_Vantrel* VantrelLibHandler_Vantrel::Instance = nullptr;
bool* VantrelLibHandler_Vantrel::racePausedFlag = nullptr;

namespace {

std::string languageText(const std::string& key) {
    return LanguageHandler::GetCurrentLanguageText(key);
}

void setRacePaused(bool paused) {
    if (VantrelLibHandler_Vantrel::racePausedFlag)
        *VantrelLibHandler_Vantrel::racePausedFlag = paused;
}

const std::string kDetails = "market://details?id=";

}  // namespace

void VantrelLibHandler_Vantrel::Awake() {
    if (Instance && Instance != this) return;
    Instance = this;
    PluginManager::SetNativeBridge(this);
}

void VantrelLibHandler_Vantrel::OnDestroy() {
    if (Instance != this) return;
    Instance = nullptr;
    if (PluginManager::Bridge() == this) PluginManager::SetNativeBridge(nullptr);
    nativeFunctionalities.reset();
}

void VantrelLibHandler_Vantrel::Start() {
    nativeFunctionalities =
        platform::NativeFunctionalities::construct(platform::NativeFunctionalities::kClassName);
    call("Initilize", {std::string("PluginManager")});
    if (!StackManager) StackManager = StackManager::Registered();
}

platform::PluginValue VantrelLibHandler_Vantrel::call(std::string_view method,
                                                      const platform::PluginArgs& args) {
    if (!nativeFunctionalities) {
        spdlog::warn("native bridge: no plug-in for {}", method);
        return {};
    }
    return nativeFunctionalities->call(method, args);
}

void VantrelLibHandler_Vantrel::Update() {
    if (!StackManager) StackManager = StackManager::Registered();
    if (engine::Input::backPressed()) OnBackButton();
    if (engine::Input::closeRequested()) OnCloseRequest();
}

bool VantrelLibHandler_Vantrel::IsGameAlreadyInstalled(const std::string& package) {
    platform::PluginValue v = call("isAppInstalled", {package});
    return std::holds_alternative<bool>(v) && std::get<bool>(v);
}

void VantrelLibHandler_Vantrel::ShowToast(const std::string& message) {
    call("showMessage", {message});
}

void VantrelLibHandler_Vantrel::ShowLoading() {
    call("showLoading", {std::string("Loading"), std::string("Wait")});
}

void VantrelLibHandler_Vantrel::DismissLoading() {
    call("dismissLoading");
}

void VantrelLibHandler_Vantrel::NativeSharing(::NativeShare target) {
    PluginManager* hub = PluginManager::Instance;
    if (!hub || !hub->isInternetAvailable) {
        ShowToast(languageText("Internet Not Available"));
        return;
    }
    if (target == ::NativeShare::COMMON) {
        auto web = platform::UrlOpener::webAddress(kDetails + engine::Application::identifier());
        call("nativeIntentShare", {web.value_or("")});
        return;
    }
    const BaseData::ShareLinks* links =
        ServerDataHandler::Instance ? &ServerDataHandler::Instance->BaseData.Share : nullptr;
    const std::string none;
    switch (target) {
        case ::NativeShare::FACEBOOK:
            call("nativeShare",
                 {std::string("com.facebook.katana"), links ? links->FacebookShare : none});
            break;
        case ::NativeShare::TWITTER:
            call("nativeShare",
                 {std::string("com.twitter.android"), links ? links->TwitterShare : none});
            break;
        case ::NativeShare::WHATSAPP:
            call("nativeShare", {std::string("com.whatsapp"), links ? links->WhatsAppShare : none});
            break;
        case ::NativeShare::INSTAGRAM:  // the record has no Instagram link
            call("nativeShare",
                 {std::string("com.instagram.android"), links ? links->FacebookShare : none});
            break;
        default:
            break;
    }
}

void VantrelLibHandler_Vantrel::LoadWebView() {
    PluginManager* hub = PluginManager::Instance;
    const CommonData* common =
        ServerDataHandler::Instance ? &ServerDataHandler::Instance->CommonData : nullptr;
    std::string link;
    if (common)
        link = hub && hub->isPotraitGame ? common->ExitPage.Portrait_Link
                                         : common->ExitPage.Landscape_Link;
    call("showWebView", {link, std::string("PluginManager")});
}

void VantrelLibHandler_Vantrel::ShowWebView() {
    const std::string scene = engine::SceneManager::activeScene().name;
    PluginManager* hub = PluginManager::Instance;
    if (scene == "SampleScene" || scene == "BaseScene" || !hub || !hub->isInternetAvailable) return;
    isWebViewShown = true;
    call("showWebView");
}

void VantrelLibHandler_Vantrel::HideWebView() {
    PluginManager* hub = PluginManager::Instance;
    if (!hub || !hub->isInternetAvailable) return;
    isWebViewShown = false;
    call("hideWebView");
}

void VantrelLibHandler_Vantrel::ShowAlertDialog(const std::string& message, const std::string& yes,
                                                const std::string& no, NativeDialogType type) {
    nativeDialogType = type;
    call("showAlertDialog", {engine::Application::productName(), message, yes, no, false});
}

void VantrelLibHandler_Vantrel::ShowNativeAlert(const std::string& message, const std::string& yes,
                                                const std::string& no, NativeDialogType type) {
    ShowAlertDialog(message, yes, no, type);
}

void VantrelLibHandler_Vantrel::ShowNativeToast(const std::string& message) {
    ShowToast(message);
}

void VantrelLibHandler_Vantrel::HideIcon(int hideDelay, int unhideDelay) {
    call("hideIcon", {std::int32_t{hideDelay}, std::int32_t{unhideDelay}});
}

void VantrelLibHandler_Vantrel::UnHideIcon() {
    call("unHideIcon");
}

void VantrelLibHandler_Vantrel::SetLocalNotification(int id, std::int64_t timeMs,
                                                     const std::string& message) {
    call("SetNotification", {std::int32_t{id}, timeMs, engine::Application::productName(), message,
                             largeNotificationIcon, smallNotificationIcon,
                             engine::Application::identifier(), std::string("channel_id")});
}

void VantrelLibHandler_Vantrel::CancelNotification(int id) {
    call("CancelNotification", {std::int32_t{id}});
}

void VantrelLibHandler_Vantrel::CreateNotificationChannel(const std::string& name,
                                                          const std::string& description,
                                                          const std::string& id) {
    call("createNotificationChannel", {name, description, id});
}

std::string VantrelLibHandler_Vantrel::GetArchitecture() {
    platform::PluginValue v = platform::NativeFunctionalities::callStatic(
        "java.lang.System", "getProperty", {std::string("os.arch")});
    std::string arch = std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : "";
    arch = arch.substr(0, 3);
    for (char& c : arch) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return arch;
}

void VantrelLibHandler_Vantrel::OnBackButton() {
    if (StackManager && !StackManager->pages.empty()) {
        StackManager->HandleBack();  // the page removes its own entry when it closes
        return;
    }
    ExitBehaviour(false);
}

void VantrelLibHandler_Vantrel::OnCloseRequest() {
    // An open exit dialog already asks; a second close press answers it.
    if (nativeDialogType == NativeDialogType::EXITPAGE && nativeFunctionalities &&
        nativeFunctionalities->alert) {
        engine::Application::quit();
        return;
    }
    ExitBehaviour(true);
}

void VantrelLibHandler_Vantrel::ExitBehaviour(bool dialogOnly) {
    PluginManager* hub = PluginManager::Instance;
    if (!dialogOnly && hub && hub->isInternetAvailable && ServerDataHandler::Instance) {
        switch (ServerDataHandler::Instance->BaseData.exitPageAdType) {
            case 2:
                hub->ExitPage();
                return;
            case 1:
                if (isWebViewShown)
                    HideWebView();
                else
                    ShowWebView();
                return;
            case 0:
                break;
            default:
                return;
        }
    }
    ShowAlertDialog(languageText("Do you want to exit"), languageText("Yes"), languageText("No"),
                    NativeDialogType::EXITPAGE);
    setRacePaused(true);
}

void VantrelLibHandler_Vantrel::AlertCallback(const std::string& answer) {
    const bool yes = answer == "yes";
    PluginManager* hub = PluginManager::Instance;
    switch (nativeDialogType) {
        case NativeDialogType::EXITPAGE:
            if (yes)
                engine::Application::quit();
            else
                setRacePaused(false);
            break;
        case NativeDialogType::SHAREPOPUP:
            if (yes && hub) hub->NativeShare(::NativeShare::COMMON);
            break;
        case NativeDialogType::RATEPOPUP:
            if (yes) {
                if (hub) hub->RateUS();
                if (GameDataHandler::Instance && GameDataHandler::Instance->GameData)
                    GameDataHandler::Instance->GameData->isRated = true;
            }
            break;
        case NativeDialogType::UPDATEPOPUP:
            if (yes) {
                if (hub) hub->RateUS();
            } else {
                nativeDialogType = NativeDialogType::NONE;
                if (hub) hub->OnUpdateVersionCancel();
            }
            break;
        default:
            break;
    }
}

void VantrelLibHandler_Vantrel::WebViewCallback(const std::string& answer) {
    if (answer == "close") {
        if (GameDataHandler::Instance) GameDataHandler::Instance->CheckInItSave();
        engine::Application::quit();
    } else if (answer == "no") {
        HideWebView();
    } else if (answer == "rateit") {
        if (PluginManager::Instance) PluginManager::Instance->RateUS();
    } else {
        platform::UrlOpener::open(kDetails + answer);
    }
}

void VantrelLibHandler_Vantrel::OnShareAppNotFound(const std::string& package) {
    static const std::pair<const char*, const char*> kTexts[] = {
        {"com.facebook.katana", "Facebook App Not Installed"},
        {"com.whatsapp", "WhatsApp Not Installed"},
        {"com.twitter.android", "Twitter App Not Installed"},
        {"com.instagram.android", "Instagram App Not Installed"},
    };
    for (auto [id, text] : kTexts)
        if (package == id) ShowToast(languageText(text));
}

bool VantrelLibHandler_Vantrel::OnPluginMessage(std::string_view method, const std::string& text) {
    if (method == "AlertCallback") {
        AlertCallback(text);
    } else if (method == "WebViewCallback") {
        WebViewCallback(text);
    } else if (method == "OnShareAppNotFound") {
        OnShareAppNotFound(text);
    } else {
        return false;
    }
    return true;
}

void VantrelLibHandler_Vantrel::OnApplicationPause(bool paused) {
    if (paused || nativeDialogType != NativeDialogType::UPDATEPOPUP) return;
    if (PluginManager::Instance) PluginManager::Instance->OnUpdateVersionCancel();
    nativeDialogType = NativeDialogType::NONE;
}

void VantrelLibHandler_Vantrel::OnApplicationQuit() {
    if (GameDataHandler::Instance) GameDataHandler::Instance->CheckInItSave();
}
