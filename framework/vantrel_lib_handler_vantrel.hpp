// The framework's one bridge to the native plug-in: toasts, the loading indicator, alert
// dialogs, sharing, the exit web view, notifications, the installed-app check and the
// architecture. The plug-in's answers come back as messages to this object (it sits on the
// hub's object, named "PluginManager") and are turned into hub calls here.
//
// The bridge also owns the back key (Escape, a controller's B, the window's close button):
// the page opened last on the back-button stack closes itself; with no page open the
// configuration's exitPageAdType picks the exit web view, the exit hook or the exit dialog
// (always the dialog offline).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/object.hpp"
#include "framework/native_bridge.hpp"
#include "framework/native_dialog_type.hpp"
#include "platform/native_functionalities.hpp"
#include "platform/plugin_message_receiver.hpp"

class StackManager;

class VantrelLibHandler_Vantrel : public engine::Behaviour,
                                  public NativeBridge,
                                  public platform::PluginMessageReceiver {
  public:
    static VantrelLibHandler_Vantrel* Instance;
    static constexpr const char* BACKBUTONCODE = "BTN_BACK";
    // The race's paused flag, set by the scene assembly: the exit dialog sets it and its "no"
    // clears it. Null in a framework without the race.
    static bool* racePausedFlag;

    std::unique_ptr<platform::NativeFunctionalities> nativeFunctionalities;
    bool isWebViewShown = false;
    ::StackManager* StackManager = nullptr;
    NativeDialogType nativeDialogType = NativeDialogType::NONE;
    // Icon resources named in scheduled notifications.
    std::string largeNotificationIcon = "ic_launcher_large";
    std::string smallNotificationIcon = "ic_stat_notify";

    bool IsGameAlreadyInstalled(const std::string& package);
    void ShowToast(const std::string& message);
    void ShowAlertDialog(const std::string& message, const std::string& yes, const std::string& no,
                         NativeDialogType type);
    void LoadWebView();
    void ShowWebView();
    void HideWebView();
    void HideIcon(int hideDelay, int unhideDelay);
    void UnHideIcon();
    void SetLocalNotification(int id, std::int64_t timeMs, const std::string& message);
    void CancelNotification(int id);
    void CreateNotificationChannel(const std::string& name, const std::string& description,
                                   const std::string& id);
    // The first three characters of the processor architecture, upper case ("X86", "AAR").
    std::string GetArchitecture();
    // A back press: see the class comment.
    void OnBackButton();
    // The window's close button: asks the exit question the same way a back press with no
    // page open would, whatever pages are open.
    void OnCloseRequest();

    // Answers of the plug-in.
    void AlertCallback(const std::string& answer);
    void WebViewCallback(const std::string& answer);
    void OnShareAppNotFound(const std::string& package);
    bool OnPluginMessage(std::string_view method, const std::string& text) override;

    // What the hub needs (NativeBridge).
    void ShowNativeAlert(const std::string& message, const std::string& yes, const std::string& no,
                         NativeDialogType type) override;
    void ShowNativeToast(const std::string& message) override;
    void ShowLoading() override;
    void DismissLoading() override;
    void NativeSharing(::NativeShare target) override;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

  private:
    void ExitBehaviour(bool dialogOnly);
    platform::PluginValue call(std::string_view method, const platform::PluginArgs& args = {});
};
