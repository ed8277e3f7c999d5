// The desktop stand-in for the framework's Android plug-in class
// "com.vantrel.nativefunctionalities.MainActivity". It is reached the way the plug-in is:
// constructed by class name and called by method name with boxed arguments in the plug-in's
// order. It answers by text messages (AlertCallback, WebViewCallback, OnShareAppNotFound) to
// the scene object whose name "Initilize" registered, delivered on the main thread at the next
// frame.
//
// Toasts, the loading indicator, alert dialogs and the exit web view are panels of an overlay
// canvas drawn above the game; its buttons send the answers. Without a window the dialogs are
// answered by policy (yes or no), so a headless run never waits for a press that cannot come.
// Sharing copies the link to the clipboard and shows a toast; a share to an app that is not
// in the installed list is answered with OnShareAppNotFound. Notifications are stored and
// logged, icon hiding is logged.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/object.hpp"
#include "platform/plugin_value.hpp"

namespace platform {

class NativeFunctionalities {
  public:
    static constexpr std::string_view kClassName = "com.vantrel.nativefunctionalities.MainActivity";

    // How alert dialogs and the web view are answered: by the player's press on the overlay,
    // or at once (at the next frame) with "yes" / "no" ("close" / "no" for the web view).
    enum class DialogPolicy { Interactive, AnswerYes, AnswerNo };

    struct Settings {
        DialogPolicy policy = DialogPolicy::AnswerNo;
        std::set<std::string> installedPackages;  // answers "isAppInstalled" and share targets
        nlohmann::json overlay;  // the overlay canvas document (null: nothing is drawn)
        float toastSeconds = 2.5f;
        // Puts a shared link on the desktop's clipboard (the window run sets it).
        std::function<void(const std::string&)> copyToClipboard;
    };
    // Settings for every plug-in object made from now on (the run sets them before start).
    static void configure(Settings settings);
    static Settings& settings();

    // The plug-in's constructor by class name; null (logged) for another class.
    static std::unique_ptr<NativeFunctionalities> construct(std::string_view className);
    // A static call on a system class: "getProperty" of "java.lang.System" with "os.arch".
    // Throws std::runtime_error for an unknown class or method, as the platform would.
    static PluginValue callStatic(std::string_view className, std::string_view method,
                                  const PluginArgs& args);

    NativeFunctionalities();
    ~NativeFunctionalities();
    NativeFunctionalities(const NativeFunctionalities&) = delete;
    NativeFunctionalities& operator=(const NativeFunctionalities&) = delete;

    // An instance call by method name. An unknown method or arguments of the wrong number or
    // kind are logged and answered with nothing.
    PluginValue call(std::string_view method, const PluginArgs& args = {});

    // ---- what the plug-in shows and holds (tests and the overlay read these) ----
    struct Alert {
        std::string title, message, yes, no;
        bool operator==(const Alert&) const = default;
    };
    struct Share {
        std::string package;  // empty for the system share sheet
        std::string link;
    };
    struct Notification {
        std::int64_t timeMs = 0;
        std::string title, message, largeIcon, smallIcon, package, channel;
    };
    std::string receiver;        // the object answers are sent to
    std::optional<Alert> alert;  // the open alert dialog
    bool loadingShown = false;   // the loading indicator
    std::string loadingTitle, loadingMessage;
    std::string webViewUrl;  // the loaded exit page
    std::string webViewReceiver;
    bool webViewShown = false;
    std::vector<std::string> toasts;  // every toast, in order
    std::vector<Share> shares;        // every share that reached an installed app
    std::string clipboard;            // the last shared link
    std::map<int, Notification> notifications;
    std::map<std::string, std::string> channels;  // id -> name
    bool iconHidden = false;

    // Answers sent and not yet delivered: (method, text).
    struct Message {
        std::string method, text;
        long long frame = 0;  // the frame it was sent in
    };
    const std::vector<Message>& pendingMessages() const { return pending_; }
    // Delivers the answers sent before the current frame to the receiver object.
    void deliverMessages();
    // The player's press on the open dialog or web view ("yes", "no"; "close", "no", "rateit").
    void answerAlert(const std::string& answer);
    void answerWebView(const std::string& answer);
    // The toast shown now (empty when none).
    std::string currentToast() const;
    // Brings the overlay in line with the state.
    void refreshOverlay();
    // The per-frame step: refreshOverlay() when the state differs from what it last wrote.
    void refreshOverlayOnChange();

  private:
    void send(std::string method, std::string text);
    void showToast(std::string text);
    void buildOverlay();
    // The overlay's part number `part` (see the .cpp), found by its path once and kept while
    // it lives; null when the overlay has no such part.
    engine::GameObject* overlayPart(size_t part);

    // What the overlay shows, as refreshOverlay() last wrote it.
    struct OverlayState {
        std::string toast;
        bool loadingShown = false;
        std::string loadingTitle, loadingMessage;
        std::optional<Alert> alert;
        bool webViewShown = false;
        std::string webViewUrl;
    };
    bool overlayShows(const OverlayState& s) const;
    // The toast on screen now, or null.
    const std::string* shownToast() const;

    std::vector<Message> pending_;
    std::optional<OverlayState> overlayState_;
    float toastUntil_ = -1;
    engine::Ref<engine::GameObject> host_;
    std::vector<engine::Ref<engine::GameObject>> parts_;
};

}  // namespace platform
