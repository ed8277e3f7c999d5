// What the hub needs from the native bridge: alert dialogs, native toasts, the loading
// indicator and the share sheet. The bridge component sits on the hub's own object (named
// "PluginManager") and registers itself with PluginManager::SetNativeBridge when it wakes,
// before the back-button stack is created; it routes the dialogs' answers back to the hub.
#pragma once

#include <string>

#include "framework/native_dialog_type.hpp"

enum class NativeShare { FACEBOOK = 0, TWITTER = 1, WHATSAPP = 2, INSTAGRAM = 3, COMMON = 4 };

class NativeBridge {
  public:
    virtual ~NativeBridge() = default;
    // An alert with a message and two buttons; the answer ("yes" or "no") is routed by the
    // dialog's type.
    virtual void ShowNativeAlert(const std::string& message, const std::string& yes,
                                 const std::string& no, NativeDialogType type) = 0;
    virtual void ShowNativeToast(const std::string& message) = 0;
    virtual void ShowLoading() = 0;
    virtual void DismissLoading() = 0;
    virtual void NativeSharing(::NativeShare target) = 0;
};
