// Stands in for the native bridge on the hub's object: records alerts, toasts, the loading
// indicator and shares, and routes the update dialog's answers the way the bridge does.
#pragma once

#include <string>
#include <vector>

#include "engine/object.hpp"
#include "framework/native_bridge.hpp"
#include "framework/plugin_manager.hpp"

class FakeNativeBridge : public engine::Behaviour, public NativeBridge {
  public:
    struct Alert {
        std::string message, yes, no;
        NativeDialogType type;
    };
    std::vector<Alert> alerts;
    std::vector<std::string> nativeToasts;
    std::vector<int> shares;
    int loading = 0;
    NativeDialogType open = NativeDialogType::NONE;

    void Awake() override { PluginManager::SetNativeBridge(this); }
    void OnDestroy() override {
        if (PluginManager::Bridge() == this) PluginManager::SetNativeBridge(nullptr);
    }
    void ShowNativeAlert(const std::string& message, const std::string& yes, const std::string& no,
                         NativeDialogType type) override {
        alerts.push_back({message, yes, no, type});
        open = type;
    }
    void ShowNativeToast(const std::string& message) override { nativeToasts.push_back(message); }
    void ShowLoading() override { ++loading; }
    void DismissLoading() override { --loading; }
    void NativeSharing(::NativeShare target) override {
        shares.push_back(static_cast<int>(target));
    }

    // The update dialog's buttons: "yes" opens the store page, "no" continues start-up.
    void answer(bool yes) {
        if (open != NativeDialogType::UPDATEPOPUP) return;
        if (yes) {
            PluginManager::Instance->RateUS();
        } else {
            open = NativeDialogType::NONE;
            PluginManager::Instance->OnUpdateVersionCancel();
        }
    }
    // Coming back from the store with the update dialog still open continues start-up.
    void OnApplicationPause(bool paused) override {
        if (!paused && open == NativeDialogType::UPDATEPOPUP) {
            open = NativeDialogType::NONE;
            PluginManager::Instance->OnUpdateVersionCancel();
        }
    }
};
