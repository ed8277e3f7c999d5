/*
 * Carries out plug-in calls that arrive as a method name with loosely typed arguments, by changing
 * plain state that an overlay then mirrors. "Initilize" comes first: it names the object that
 * receives answers and builds the overlay, whose Host component steps the plug-in every frame.
 * Answers are queued with their frame number and reach the receiver's components on a later frame,
 * never inside the call that caused them. The settings are shared by all instances, and their
 * dialog policy decides whether dialogs wait for a button or are answered at once.
 */
#include "platform/native_functionalities.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <stdexcept>

#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "engine/ui_document.hpp"
#include "platform/plugin_message_receiver.hpp"

namespace platform {
namespace {

// Read afresh at each use, so a changed policy or package list counts from the next call on. The
// overlay document is the exception: it is read only when the overlay is built.
NativeFunctionalities::Settings gSettings;

// Steps the plug-in once per frame: delivers last frame's answers and keeps the overlay in
// line. It lives on the overlay's root, which survives scene loads.
class Host : public engine::Behaviour {
  public:
    // Not owned. The plug-in's destructor sets it to null, and Update then does nothing.
    NativeFunctionalities* plugin = nullptr;
    void Update() override {
        if (!plugin) return;
        // Delivery comes first so that state changed by a receiver's handler is drawn in this same
        // frame.
        plugin->deliverMessages();
        plugin->refreshOverlayOnChange();
    }
};

// Null means either a missing argument or one of another type; nothing is converted. The pointer
// refers into args and is valid only as long as they are.
const std::string* textArg(const PluginArgs& args, size_t i) {
    return i < args.size() ? std::get_if<std::string>(&args[i]) : nullptr;
}
const std::int32_t* intArg(const PluginArgs& args, size_t i) {
    return i < args.size() ? std::get_if<std::int32_t>(&args[i]) : nullptr;
}

std::string architecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i686";
#elif defined(__arm__)
    return "armv7l";
#else
    return "unknown";
#endif
}

// The overlay's parts the per-frame refresh writes, by their paths under the overlay's root.
enum OverlayPart : size_t {
    kToast,
    kToastText,
    kLoading,
    kLoadingTitle,
    kLoadingMessage,
    kAlert,
    kAlertTitle,
    kAlertMessage,
    kAlertYes,
    kAlertNo,
    kWebView,
    kWebViewAddress,
    // Must stay last: as the count of the parts it sizes both the path table and the cache of
    // found objects.
    kOverlayParts
};
// Indexed by OverlayPart, so a new part has to be inserted at the same position in both lists;
// otherwise text and visibility land on the wrong objects.
constexpr std::string_view kOverlayPaths[kOverlayParts] = {
    "Toast",
    "Toast/Text",
    "Loading",
    "Loading/Panel/Title",
    "Loading/Panel/Message",
    "Alert",
    "Alert/Panel/Title",
    "Alert/Panel/Message",
    "Alert/Panel/Yes/Text",
    "Alert/Panel/No/Text",
    "WebView",
    "WebView/Panel/Address",
};

// Tolerates a missing object or label, so an overlay document may leave parts out. Equal text is
// not written again.
void setText(engine::GameObject* part, const std::string& text) {
    if (auto* label = part ? part->getComponent<engine::Text>() : nullptr)
        if (label->text != text) label->text = text;
}

void setShown(engine::GameObject* part, bool shown) {
    if (part && part->activeSelf() != shown) part->setActive(shown);
}

}  // namespace

void NativeFunctionalities::configure(Settings settings) {
    gSettings = std::move(settings);
}

NativeFunctionalities::Settings& NativeFunctionalities::settings() {
    return gSettings;
}

std::unique_ptr<NativeFunctionalities> NativeFunctionalities::construct(std::string_view name) {
    if (name != kClassName) {
        spdlog::error("native plug-in: no class '{}'", name);
        return nullptr;
    }
    return std::make_unique<NativeFunctionalities>();
}

// Unlike call(), which logs and ignores what it does not know, this throws for an unknown class or
// method. An unknown property name is no error and gives an empty string.
PluginValue NativeFunctionalities::callStatic(std::string_view className, std::string_view method,
                                              const PluginArgs& args) {
    if (className != "java.lang.System")
        throw std::runtime_error("native plug-in: no class " + std::string(className));
    if (method != "getProperty" || !textArg(args, 0))
        throw std::runtime_error("native plug-in: no static method " + std::string(method));
    if (*textArg(args, 0) == "os.arch") return architecture();
    return std::string();
}

NativeFunctionalities::NativeFunctionalities() = default;

NativeFunctionalities::~NativeFunctionalities() {
    if (engine::GameObject* host = host_.get()) {
        // The pointer is cleared before the destroy request, so an Update that still runs on the
        // host cannot reach this object.
        if (auto* h = host->getComponent<Host>()) h->plugin = nullptr;
        if (engine::Runtime::currentOrNull()) engine::destroy(host);
    }
}

// Each branch checks the number and types of its arguments before it changes anything, so a
// rejected call leaves the state as it was. Only isAppInstalled returns a value; the other methods
// return an empty one, and answers to dialogs come later through send().
PluginValue NativeFunctionalities::call(std::string_view method, const PluginArgs& args) {
    auto bad = [&]() -> PluginValue {
        spdlog::error("native plug-in: '{}' called with {} unsuitable arguments; ignored", method,
                      args.size());
        return {};
    };
    if (method == "Initilize") {
        if (args.size() != 1 || !textArg(args, 0)) return bad();
        receiver = *textArg(args, 0);
        // Does nothing when the overlay exists already, so a repeated call only changes the
        // receiver.
        buildOverlay();
        return {};
    }
    if (method == "isAppInstalled") {
        if (args.size() != 1 || !textArg(args, 0)) return bad();
        return gSettings.installedPackages.count(*textArg(args, 0)) > 0;
    }
    if (method == "showMessage") {
        if (args.size() != 1 || !textArg(args, 0)) return bad();
        showToast(*textArg(args, 0));
        return {};
    }
    if (method == "showLoading") {
        if (args.size() != 2 || !textArg(args, 0) || !textArg(args, 1)) return bad();
        loadingShown = true;
        loadingTitle = *textArg(args, 0);
        loadingMessage = *textArg(args, 1);
        return {};
    }
    if (method == "dismissLoading") {
        if (!args.empty()) return bad();
        loadingShown = false;
        return {};
    }
    if (method == "nativeShare") {
        if (args.size() != 2 || !textArg(args, 0) || !textArg(args, 1)) return bad();
        const std::string& package = *textArg(args, 0);
        // Without the package nothing is recorded and the clipboard stays untouched; the receiver
        // gets the package name back instead.
        if (!gSettings.installedPackages.count(package)) {
            send("OnShareAppNotFound", package);
            return {};
        }
        shares.push_back({package, *textArg(args, 1)});
        clipboard = *textArg(args, 1);
        if (gSettings.copyToClipboard) gSettings.copyToClipboard(clipboard);
        spdlog::info("native plug-in: shared {} with {}", clipboard, package);
        showToast("Link copied for " + package);
        return {};
    }
    if (method == "nativeIntentShare") {
        if (args.size() != 1 || !textArg(args, 0)) return bad();
        // An empty package marks a share for which no particular app was named.
        shares.push_back({"", *textArg(args, 0)});
        clipboard = *textArg(args, 0);
        if (gSettings.copyToClipboard) gSettings.copyToClipboard(clipboard);
        spdlog::info("native plug-in: shared {} through the share sheet", clipboard);
        showToast("Link copied");
        return {};
    }
    if (method == "showWebView") {
        if (args.size() == 2 && textArg(args, 0) && textArg(args, 1)) {
            // Loads the page; it is shown by the call without arguments.
            webViewUrl = *textArg(args, 0);
            webViewReceiver = *textArg(args, 1);
            return {};
        }
        if (!args.empty()) return bad();
        webViewShown = true;
        // Without interaction the page is answered within this call: AnswerYes sends "close" and
        // any other policy "no". Both hide the page, so webViewShown is false again on return.
        if (gSettings.policy != DialogPolicy::Interactive)
            answerWebView(gSettings.policy == DialogPolicy::AnswerYes ? "close" : "no");
        return {};
    }
    if (method == "hideWebView") {
        if (!args.empty()) return bad();
        webViewShown = false;
        return {};
    }
    if (method == "showAlertDialog") {
        if (args.size() != 5 || !textArg(args, 0) || !textArg(args, 1) || !textArg(args, 2) ||
            !textArg(args, 3) || !std::holds_alternative<bool>(args[4]))
            return bad();
        alert = Alert{*textArg(args, 0), *textArg(args, 1), *textArg(args, 2), *textArg(args, 3)};
        // Logged before the policy can answer, because answerAlert() empties alert and these
        // fields would be gone.
        spdlog::info("native plug-in: dialog '{}' [{}] [{}]", alert->message, alert->yes,
                     alert->no);
        if (gSettings.policy != DialogPolicy::Interactive)
            answerAlert(gSettings.policy == DialogPolicy::AnswerYes ? "yes" : "no");
        return {};
    }
    if (method == "hideIcon") {
        if (args.size() != 2 || !intArg(args, 0) || !intArg(args, 1)) return bad();
        iconHidden = true;
        spdlog::info("native plug-in: launcher icon hidden after {} s, shown again after {} s",
                     *intArg(args, 0), *intArg(args, 1));
        return {};
    }
    if (method == "unHideIcon") {
        if (!args.empty()) return bad();
        iconHidden = false;
        spdlog::info("native plug-in: launcher icon shown");
        return {};
    }
    if (method == "SetNotification") {
        if (args.size() != 8 || !intArg(args, 0) || !std::holds_alternative<std::int64_t>(args[1]))
            return bad();
        // Arguments 2 to 7 must all be text; checking them here makes the dereferences below
        // valid.
        for (size_t i = 2; i < 8; ++i)
            if (!textArg(args, i)) return bad();
        Notification n{std::get<std::int64_t>(args[1]),
                       *textArg(args, 2),
                       *textArg(args, 3),
                       *textArg(args, 4),
                       *textArg(args, 5),
                       *textArg(args, 6),
                       *textArg(args, 7)};
        spdlog::info("native plug-in: notification {} at {} ms: {}", *intArg(args, 0), n.timeMs,
                     n.message);
        // The move comes after the log line, which still needs the message. An id already in use
        // gets its notification replaced.
        notifications[*intArg(args, 0)] = std::move(n);
        return {};
    }
    if (method == "CancelNotification") {
        if (args.size() != 1 || !intArg(args, 0)) return bad();
        notifications.erase(*intArg(args, 0));
        spdlog::info("native plug-in: notification {} cancelled", *intArg(args, 0));
        return {};
    }
    if (method == "createNotificationChannel") {
        if (args.size() != 3 || !textArg(args, 0) || !textArg(args, 1) || !textArg(args, 2))
            return bad();
        // Keyed by the third argument, so a repeated call with the same key overwrites the stored
        // text.
        channels[*textArg(args, 2)] = *textArg(args, 0);
        spdlog::info("native plug-in: notification channel {} ({})", *textArg(args, 2),
                     *textArg(args, 0));
        return {};
    }
    spdlog::error("native plug-in: no method '{}'", method);
    return {};
}

// The frame number is what holds the message back: deliverMessages() skips those stamped with the
// current frame.
void NativeFunctionalities::send(std::string method, std::string text) {
    pending_.push_back({std::move(method), std::move(text), engine::Time::frameCount()});
}

void NativeFunctionalities::deliverMessages() {
    const long long now = engine::Time::frameCount();
    std::vector<Message> due;
    // Splits off messages from earlier frames and keeps their sending order. One sent in frame 10
    // stays queued during frame 10 (10 < 10 is false) and is due in frame 11.
    auto split = std::stable_partition(pending_.begin(), pending_.end(),
                                       [now](const Message& m) { return m.frame < now; });
    due.assign(std::make_move_iterator(pending_.begin()), std::make_move_iterator(split));
    // Due messages leave the queue before any handler runs. A handler may therefore call the
    // plug-in and queue new answers without disturbing the loop; those carry the current frame and
    // wait for the next one.
    pending_.erase(pending_.begin(), split);
    for (const Message& m : due) {
        // Looked up for each message, since an earlier handler may have changed the receiver or
        // the objects in the scene.
        engine::GameObject* target = engine::GameObject::find(receiver);
        bool handled = false;
        if (target)
            for (const auto& c : target->components())
                if (auto* r = dynamic_cast<PluginMessageReceiver*>(c.get()))
                    handled = r->OnPluginMessage(m.method, m.text) || handled;
        if (!handled)
            spdlog::warn("native plug-in: nobody on '{}' took {}(\"{}\")", receiver, m.method,
                         m.text);
    }
}

void NativeFunctionalities::answerAlert(const std::string& answer) {
    // Lets one dialog give at most one answer: a second press finds no alert and sends nothing.
    if (!alert) return;
    alert.reset();
    send("AlertCallback", answer);
}

void NativeFunctionalities::answerWebView(const std::string& answer) {
    // Other answers, such as "rateit", are sent but leave the page open.
    if (answer == "no" || answer == "close") webViewShown = false;
    send("WebViewCallback", answer);
}

void NativeFunctionalities::showToast(std::string text) {
    spdlog::info("toast: {}", text);
    toasts.push_back(std::move(text));
    // A new toast replaces the shown one and starts its own full time. With toastSeconds at 2, a
    // toast shown at 10.0 is gone once the clock reads 12.0. Unscaled time keeps it running out
    // while the game's time scale is zero.
    toastUntil_ = engine::Time::unscaledTime() + gSettings.toastSeconds;
}

// Points into toasts to spare a copy every frame; the next showToast() may invalidate it, so don't
// keep it.
const std::string* NativeFunctionalities::shownToast() const {
    if (toasts.empty() || engine::Time::unscaledTime() >= toastUntil_) return nullptr;
    return &toasts.back();
}

std::string NativeFunctionalities::currentToast() const {
    const std::string* toast = shownToast();
    return toast ? *toast : std::string();
}

void NativeFunctionalities::buildOverlay() {
    if (host_ || !engine::Runtime::currentOrNull()) return;
    engine::GameObject* root = nullptr;
    if (!gSettings.overlay.is_null())
        root = engine::ui::build(gSettings.overlay, nullptr, "ui/native_overlay.json");
    // With no usable document a bare object takes its place. It has no parts to draw, but it still
    // carries the Host, without which no answers would be delivered.
    if (!root) root = engine::GameObject::create("NativeFunctionalities");
    engine::dontDestroyOnLoad(root);
    root->addComponent<Host>()->plugin = this;
    host_ = root;
    // Buttons missing from the document are skipped. The handlers capture this plug-in and go
    // through the same answer functions as the automatic policy, so the receiver sees the same
    // messages either way.
    auto wire = [&](std::string_view path, auto fn) {
        engine::Transform* t = root->transform().find(path);
        if (auto* b = t ? t->gameObject()->getComponent<engine::Button>() : nullptr)
            b->onClick.subscribe(fn);
    };
    wire("Alert/Panel/Yes", [this] { answerAlert("yes"); });
    wire("Alert/Panel/No", [this] { answerAlert("no"); });
    wire("WebView/Panel/Close", [this] { answerWebView("close"); });
    wire("WebView/Panel/Stay", [this] { answerWebView("no"); });
    wire("WebView/Panel/Rate", [this] { answerWebView("rateit"); });
    refreshOverlay();
}

engine::GameObject* NativeFunctionalities::overlayPart(size_t part) {
    parts_.resize(kOverlayParts);
    // Uses the remembered object while it still exists; otherwise the path is searched again, so a
    // part that was destroyed and recreated is found. A part the overlay lacks is searched for on
    // every refresh.
    if (engine::GameObject* kept = parts_[part].get()) return kept;
    engine::GameObject* root = host_.get();
    engine::Transform* t = root ? root->transform().find(kOverlayPaths[part]) : nullptr;
    parts_[part] = t ? t->gameObject() : nullptr;
    return parts_[part].get();
}

bool NativeFunctionalities::overlayShows(const OverlayState& s) const {
    const std::string* toast = shownToast();
    // No visible toast counts as equal to an empty stored text. When "Link copied" runs out,
    // shownToast() gives null while the stored text is not empty, so the states differ and the
    // refresh hides it, though no call was made.
    if (toast ? s.toast != *toast : !s.toast.empty()) return false;
    return s.loadingShown == loadingShown && s.loadingTitle == loadingTitle &&
           s.loadingMessage == loadingMessage && s.alert == alert &&
           s.webViewShown == webViewShown && s.webViewUrl == webViewUrl;
}

void NativeFunctionalities::refreshOverlayOnChange() {
    // Only this plug-in writes the overlay's parts, so an unchanged state leaves them as they
    // are (the parts' lookups and text compares cost more than the rest of the frame's step).
    if (overlayState_ && overlayShows(*overlayState_) && host_.get()) return;
    refreshOverlay();
}

void NativeFunctionalities::refreshOverlay() {
    if (!host_.get()) {
        // Forgetting the drawn state makes a later overlay get a full refresh instead of being
        // taken for up to date.
        overlayState_.reset();
        return;
    }
    std::string toast = currentToast();
    // Stored before the parts are written, as the state the next frame compares against. A field
    // added here also needs its comparison in overlayShows(), or its changes go undrawn.
    overlayState_ = OverlayState{toast, loadingShown, loadingTitle, loadingMessage,
                                 alert, webViewShown, webViewUrl};
    setShown(overlayPart(kToast), !toast.empty());
    setText(overlayPart(kToastText), toast);
    setShown(overlayPart(kLoading), loadingShown);
    setText(overlayPart(kLoadingTitle), loadingTitle);
    setText(overlayPart(kLoadingMessage), loadingMessage);
    setShown(overlayPart(kAlert), alert.has_value());
    // Once the dialog is gone there are no texts to read; the hidden panel keeps its old ones
    // until the next dialog.
    if (alert) {
        setText(overlayPart(kAlertTitle), alert->title);
        setText(overlayPart(kAlertMessage), alert->message);
        setText(overlayPart(kAlertYes), alert->yes);
        setText(overlayPart(kAlertNo), alert->no);
    }
    setShown(overlayPart(kWebView), webViewShown);
    setText(overlayPart(kWebViewAddress), webViewUrl);
}

}  // namespace platform
