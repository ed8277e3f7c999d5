// The desktop plug-in: calls by method name with the plug-in's argument lists, answers
// delivered to the named receiver at the next frame, dialogs answered by policy, shares to
// installed and missing apps.
#include <gtest/gtest.h>

#include <functional>

#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "platform/native_functionalities.hpp"
#include "platform/plugin_message_receiver.hpp"

using platform::NativeFunctionalities;
using platform::PluginArgs;
using platform::PluginValue;
using Policy = NativeFunctionalities::DialogPolicy;

namespace {

// Keeps each answer as "method:text", with the frame number it came in at the same index of a
// second list. One test can then check the order, the wording and the timing of the deliveries.
class Receiver : public engine::Behaviour, public platform::PluginMessageReceiver {
  public:
    std::vector<std::string> got;
    std::vector<long long> frames;
    bool OnPluginMessage(std::string_view method, const std::string& text) override {
        got.push_back(std::string(method) + ":" + text);
        frames.push_back(engine::Time::frameCount());
        return true;
    }
};

}  // namespace

// Gives each test a running engine, an object called PluginManager that carries a Receiver, and a
// plug-in that has been told that name. Tests drive the plug-in with call() or the answer methods
// and then step the runtime; only then do answers show up in receiver->got.
class NativePlugin : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Log::initConsole();
        NativeFunctionalities::Settings s;
        // Interactive leaves a dialog open until the test answers it with answerAlert() or
        // answerWebView().
        s.policy = Policy::Interactive;
        // Only these two packages count as installed. The share test relies on com.whatsapp being
        // in the list and com.twitter.android not being in it.
        s.installedPackages = {"com.whatsapp", "com.facebook.katana"};
        NativeFunctionalities::configure(s);
        // The object's name must equal the string passed to Initilize below, because answers are
        // addressed to an object by name.
        receiver = engine::GameObject::create("PluginManager")->addComponent<Receiver>();
        plugin = NativeFunctionalities::construct(NativeFunctionalities::kClassName);
        // A fatal failure here ends SetUp and skips the test body, so nothing is called through a
        // null plug-in.
        ASSERT_TRUE(plugin);
        // Methods are looked up by string, so this spelling has to stay as the plug-in knows it. A
        // name it does not know is ignored without an error, and a changed spelling would only
        // show up later as missing answers.
        plugin->call("Initilize", {std::string("PluginManager")});
    }
    // The settings are static and outlive the fixture. Without this, the policy or overlay of one
    // test would carry over into the next.
    void TearDown() override { NativeFunctionalities::configure({}); }
    // Declared first, so the engine exists before SetUp creates objects in it and is destroyed
    // after the plug-in.
    engine::Runtime rt;
    // Not owned: it points at the component on the PluginManager object.
    Receiver* receiver = nullptr;
    std::unique_ptr<NativeFunctionalities> plugin;
};

TEST_F(NativePlugin, AnswersReachTheReceiverAtTheNextFrame) {
    rt.step();
    // The last argument has to be a real bool; BadCallsAreIgnored shows that the text "false" is
    // refused.
    plugin->call("showAlertDialog", {std::string("Lane Rush"), std::string("Do you want to exit"),
                                     std::string("Yes"), std::string("No"), false});
    ASSERT_TRUE(plugin->alert);
    EXPECT_EQ(plugin->alert->title, "Lane Rush");
    // Taken before the answer is given, so the check at the end can demand delivery exactly one
    // frame later: asked in frame 1, received in frame 2.
    const long long asked = engine::Time::frameCount();
    plugin->answerAlert("no");
    // The dialog closes at once, while its message still waits for the next frame.
    EXPECT_FALSE(plugin->alert);
    // Delivering by hand within the frame shows that the wait depends on the frame count and not
    // merely on somebody emptying the queue.
    plugin->deliverMessages();  // same frame: not yet
    EXPECT_TRUE(receiver->got.empty());
    rt.step();
    // Must be an ASSERT, because front() on an empty list below would be undefined.
    ASSERT_EQ(receiver->got, std::vector<std::string>{"AlertCallback:no"});
    EXPECT_EQ(receiver->frames.front(), asked + 1);
}

TEST_F(NativePlugin, HeadlessPolicyAnswersDialogsAndTheWebView) {
    struct Case {
        Policy policy;
        const char* alert;
        const char* web;
    };
    // The web view's answer does not simply mirror the alert's: under AnswerYes the alert says
    // "yes" but the web view says "close".
    for (const Case& c : {Case{Policy::AnswerNo, "AlertCallback:no", "WebViewCallback:no"},
                          Case{Policy::AnswerYes, "AlertCallback:yes", "WebViewCallback:close"}}) {
        // settings() returns a reference to the live settings, so the plug-in built in SetUp
        // follows the new policy without being constructed again.
        NativeFunctionalities::settings().policy = c.policy;
        // Answers pile up over the whole test; clearing them lets the comparison below see this
        // case alone.
        receiver->got.clear();
        plugin->call("showAlertDialog", {std::string("T"), std::string("M"), std::string("Y"),
                                         std::string("N"), false});
        // showWebView has two forms. With an address and a receiver name it only loads, and
        // without arguments it shows what was loaded.
        plugin->call("showWebView",
                     {std::string("https://example.com/exit"), std::string("PluginManager")});
        plugin->call("showWebView");
        rt.step();
        // Comparing the whole list also fixes the order, alert first, and rules out a second
        // answer to either dialog.
        EXPECT_EQ(receiver->got, (std::vector<std::string>{c.alert, c.web}));
        EXPECT_FALSE(plugin->alert);
        EXPECT_FALSE(plugin->webViewShown);
    }
}

TEST_F(NativePlugin, WebViewLoadsThenShowsAndItsButtonsAnswer) {
    plugin->call("showWebView",
                 {std::string("https://example.com/exit"), std::string("PluginManager")});
    EXPECT_FALSE(plugin->webViewShown);
    EXPECT_EQ(plugin->webViewUrl, "https://example.com/exit");
    // The page is loaded once above and shown three times, so an answer must leave the plug-in
    // able to show it again.
    for (const char* answer : {"close", "no", "rateit"}) {
        plugin->call("showWebView");
        EXPECT_TRUE(plugin->webViewShown);
        plugin->answerWebView(answer);
        rt.step();
        // Earlier answers stay in the list, so only the last entry belongs to this round.
        EXPECT_EQ(receiver->got.back(), std::string("WebViewCallback:") + answer);
    }
    // Closes the view from the program's side this time, without any button being answered.
    plugin->call("showWebView");
    plugin->call("hideWebView");
    EXPECT_FALSE(plugin->webViewShown);
}

TEST_F(NativePlugin, SharesReachInstalledAppsAndMissingOnesAreReported) {
    plugin->call("nativeShare", {std::string("com.whatsapp"), std::string("https://wa.example")});
    plugin->call("nativeShare",
                 {std::string("com.twitter.android"), std::string("https://tw.example")});
    plugin->call("nativeIntentShare", {std::string("https://store.example/app")});
    // Three calls leave two shares: the one to the missing app is not recorded, so index 1 is the
    // nativeIntentShare call.
    ASSERT_EQ(plugin->shares.size(), 2u);
    EXPECT_EQ(plugin->shares[0].package, "com.whatsapp");
    EXPECT_EQ(plugin->shares[0].link, "https://wa.example");
    // nativeIntentShare is given a link and no target app, which leaves the package empty.
    EXPECT_EQ(plugin->shares[1].package, "");
    EXPECT_EQ(plugin->clipboard, "https://store.example/app");
    EXPECT_EQ(plugin->toasts.size(), 2u);  // one per share that went out
    // The report about the missing app travels like a dialog answer and needs a frame to arrive.
    rt.step();
    EXPECT_EQ(receiver->got, std::vector<std::string>{"OnShareAppNotFound:com.twitter.android"});
    // A query returns its result directly, with no frame in between. The comparison is between
    // variants, so the result must hold a bool and not just a number equal to 1.
    EXPECT_EQ(plugin->call("isAppInstalled", {std::string("com.whatsapp")}), PluginValue(true));
    EXPECT_EQ(plugin->call("isAppInstalled", {std::string("com.instagram.android")}),
              PluginValue(false));
}

// Arguments are matched by count and by exact type, with no conversion. hideIcon takes two int32_t
// values, so two int64_t values are refused; SetNotification takes its time as int64_t, so an
// int32_t there is refused even though the value would fit.
TEST_F(NativePlugin, BadCallsAreIgnored) {
    // Wrong number or kind of arguments, or an unknown method: logged, nothing changes.
    const std::pair<const char*, PluginArgs> cases[] = {
        {"showAlertDialog",
         {std::string("T"), std::string("M"), std::string("Y"), std::string("N"),
          std::string("false")}},
        {"showAlertDialog", {std::string("T"), std::string("M")}},
        {"showLoading", {std::string("Loading")}},
        {"hideIcon", {std::int64_t{1}, std::int64_t{2}}},
        {"SetNotification",
         {1, std::int32_t{5}, std::string("t"), std::string("m"), std::string("l"),
          std::string("s"), std::string("p"), std::string("c")}},
        {"showWebView", {std::string("only one")}},
        {"noSuchMethod", {}},
    };
    for (const auto& [method, args] : cases) {
        // A refused call returns an empty value instead of throwing. The method name is printed on
        // failure because the loop shares one line for all cases.
        EXPECT_EQ(plugin->call(method, args), PluginValue{}) << method;
    }
    // Checked once after all the calls, since none of them may leave a trace. The empty address
    // shows that the one-argument showWebView did not load its text as a page.
    EXPECT_FALSE(plugin->alert);
    EXPECT_FALSE(plugin->loadingShown);
    EXPECT_FALSE(plugin->iconHidden);
    EXPECT_TRUE(plugin->notifications.empty());
    EXPECT_TRUE(plugin->webViewUrl.empty());
}

TEST_F(NativePlugin, LoadingNotificationsAndIcon) {
    plugin->call("showLoading", {std::string("Loading"), std::string("Wait")});
    EXPECT_TRUE(plugin->loadingShown);
    EXPECT_EQ(plugin->loadingMessage, "Wait");
    plugin->call("dismissLoading");
    EXPECT_FALSE(plugin->loadingShown);
    // The id is an int32_t and the time an int64_t in milliseconds: 86'400'000 is 24 * 60 * 60 *
    // 1000, one day.
    plugin->call("SetNotification",
                 {std::int32_t{7}, std::int64_t{86'400'000}, std::string("Lane Rush"),
                  std::string("Come back"), std::string("large"), std::string("small"),
                  std::string("com.lanerush.game"), std::string("channel_id")});
    // Checked with count() first, because operator[] on the next line would itself create a
    // missing entry.
    ASSERT_EQ(plugin->notifications.count(7), 1u);
    EXPECT_EQ(plugin->notifications[7].timeMs, 86'400'000);
    // Cancelling goes by the id given to SetNotification.
    plugin->call("CancelNotification", {std::int32_t{7}});
    EXPECT_TRUE(plugin->notifications.empty());
    plugin->call("hideIcon", {std::int32_t{1}, std::int32_t{2}});
    EXPECT_TRUE(plugin->iconHidden);
    plugin->call("unHideIcon");
    EXPECT_FALSE(plugin->iconHidden);
}

TEST_F(NativePlugin, OverlayFollowsTheState) {
    // Starts from a copy of the current settings, so the Interactive policy and the installed
    // packages from SetUp stay in force.
    NativeFunctionalities::Settings s = NativeFunctionalities::settings();
    // The plug-in finds the overlay's parts by name. This tree has no Loading, no WebView and no
    // alert Title, so the plug-in must also cope with parts that are absent.
    s.overlay = nlohmann::json::parse(R"({"name": "NativeOverlay", "children": [
        {"name": "Toast", "active": false, "children": [{"name": "Text", "text": {}}]},
        {"name": "Alert", "active": false, "children": [{"name": "Panel", "children": [
            {"name": "Message", "text": {}},
            {"name": "Yes", "button": {}}, {"name": "No", "button": {}}]}]}]})");
    NativeFunctionalities::configure(s);
    // The fixture's plug-in was set up before an overlay was configured, so a second one is made
    // to draw it. It answers to the same PluginManager object and therefore to the same receiver.
    auto drawn = NativeFunctionalities::construct(NativeFunctionalities::kClassName);
    drawn->call("Initilize", {std::string("PluginManager")});
    engine::GameObject* root = engine::GameObject::find("NativeOverlay");
    ASSERT_TRUE(root);
    drawn->call("showAlertDialog", {std::string("Lane Rush"), std::string("Exit?"),
                                    std::string("Yes"), std::string("No"), false});
    drawn->call("showMessage", {std::string("hello")});
    // The calls above change only the plug-in's state; the frame's step carries it over to the
    // overlay objects.
    rt.step();
    // This pointer is used again after the dialog has closed: the part is switched off, not
    // destroyed.
    engine::Transform* alert = root->transform().find("Alert");
    EXPECT_TRUE(alert->gameObject()->activeSelf());
    EXPECT_EQ(root->transform()
                  .find("Alert/Panel/Message")
                  ->gameObject()
                  ->getComponent<engine::Text>()
                  ->text,
              "Exit?");
    EXPECT_TRUE(root->transform().find("Toast")->gameObject()->activeSelf());
    // Pressing the drawn button has to end like answerAlert("yes"), with the dialog closed and the
    // answer sent.
    root->transform()
        .find("Alert/Panel/Yes")
        ->gameObject()
        ->getComponent<engine::Button>()
        ->click();
    // Two frames leave room for both the answer's delivery and the overlay's update.
    rt.step();
    rt.step();
    EXPECT_FALSE(alert->gameObject()->activeSelf());
    EXPECT_EQ(receiver->got.back(), "AlertCallback:yes");
    // 200 frames at 60 a second are about 3.3 s, longer than a toast stays up.
    rt.run(200);  // the toast times out
    EXPECT_FALSE(root->transform().find("Toast")->gameObject()->activeSelf());
}

// The frame's step writes the overlay only when the state changed: every part of the state
// must count as a change, also a change back and one of a single label.
TEST_F(NativePlugin, OverlayFollowsEveryChangeOfTheStateFrameByFrame) {
    NativeFunctionalities::Settings s = NativeFunctionalities::settings();
    // Here every label has a Text of its own, and the Yes and No parts hold theirs in a child,
    // hence paths such as Alert/Panel/No/Text.
    s.overlay = nlohmann::json::parse(R"({"name": "NativeOverlay", "children": [
        {"name": "Toast", "active": false, "children": [{"name": "Text", "text": {}}]},
        {"name": "Loading", "active": false, "children": [{"name": "Panel", "children": [
            {"name": "Title", "text": {}}, {"name": "Message", "text": {}}]}]},
        {"name": "Alert", "active": false, "children": [{"name": "Panel", "children": [
            {"name": "Title", "text": {}}, {"name": "Message", "text": {}},
            {"name": "Yes", "children": [{"name": "Text", "text": {}}]},
            {"name": "No", "children": [{"name": "Text", "text": {}}]}]}]},
        {"name": "WebView", "active": false, "children": [{"name": "Panel", "children": [
            {"name": "Address", "text": {}}]}]}]})");
    NativeFunctionalities::configure(s);
    auto drawn = NativeFunctionalities::construct(NativeFunctionalities::kClassName);
    drawn->call("Initilize", {std::string("PluginManager")});
    engine::GameObject* root = engine::GameObject::find("NativeOverlay");
    ASSERT_TRUE(root);
    // Looks the part up afresh on each use, hidden parts included. The path must exist in the tree
    // above, since the result is used without a null check.
    auto part = [&](const char* path) { return root->transform().find(path)->gameObject(); };
    auto text = [&](const char* path) { return part(path)->getComponent<engine::Text>()->text; };
    using Alert = NativeFunctionalities::Alert;
    struct Step {
        const char* what;
        // Most steps write the plug-in's fields directly instead of using call(), so the overlay
        // has to notice the difference in the state itself.
        std::function<void(NativeFunctionalities&)> change;
        const char* path;
        std::string want;  // "shown", "hidden" or the part's text
    };
    // The steps run in this order on one plug-in and build on each other. The alert must be open
    // before its message or label can be changed, and each "hidden" step needs the "shown" step
    // before it.
    const Step steps[] = {
        {"loading shown", [](auto& p) { p.loadingShown = true; }, "Loading", "shown"},
        {"loading title", [](auto& p) { p.loadingTitle = "Wait"; }, "Loading/Panel/Title", "Wait"},
        {"loading message", [](auto& p) { p.loadingMessage = "Saving"; }, "Loading/Panel/Message",
         "Saving"},
        {"loading hidden", [](auto& p) { p.loadingShown = false; }, "Loading", "hidden"},
        {"alert opened",
         [](auto& p) {
             // The next two steps alter single fields of this open alert, "M" to "M2" and "N" to
             // "Never", so comparing only whether an alert is open would not be enough.
             p.alert = Alert{"T", "M", "Y", "N"};
         },
         "Alert", "shown"},
        {"alert's message", [](auto& p) { p.alert->message = "M2"; }, "Alert/Panel/Message", "M2"},
        {"alert's no label", [](auto& p) { p.alert->no = "Never"; }, "Alert/Panel/No/Text",
         "Never"},
        {"alert closed", [](auto& p) { p.alert.reset(); }, "Alert", "hidden"},
        {"web view address", [](auto& p) { p.webViewUrl = "https://example.com/exit"; },
         "WebView/Panel/Address", "https://example.com/exit"},
        {"web view shown", [](auto& p) { p.webViewShown = true; }, "WebView", "shown"},
        {"web view hidden", [](auto& p) { p.webViewShown = false; }, "WebView", "hidden"},
        {"toast", [](auto& p) { p.call("showMessage", {std::string("hello")}); }, "Toast/Text",
         "hello"},
        {"next toast", [](auto& p) { p.call("showMessage", {std::string("again")}); }, "Toast/Text",
         "again"},
    };
    // Lets the overlay settle on the starting state, so that each later frame has just one change
    // to pick up.
    rt.step();
    for (const Step& step : steps) {
        step.change(*drawn);
        rt.step();
        // The two words are reserved as visibility checks; anything else is compared with the text
        // of the part.
        if (step.want == "shown" || step.want == "hidden") {
            EXPECT_EQ(part(step.path)->activeSelf(), step.want == "shown") << step.what;
        } else {
            EXPECT_EQ(text(step.path), step.want) << step.what;
        }
    }
}

// Needs no fixture: construction by class name and static calls work without the receiver or a
// configured plug-in.
TEST(NativePluginClass, ConstructionAndSystemProperty) {
    engine::Log::initConsole();
    EXPECT_FALSE(NativeFunctionalities::construct("com.example.Other"));
    PluginValue arch = NativeFunctionalities::callStatic("java.lang.System", "getProperty",
                                                         {std::string("os.arch")});
    ASSERT_TRUE(std::holds_alternative<std::string>(arch));
    // The value depends on the machine, so only its length is checked; short names such as "x86"
    // and "arm" have three letters.
    EXPECT_GE(std::get<std::string>(arch).size(), 3u);
    // An unknown class throws here, unlike an unknown method on a plug-in object, which is
    // ignored.
    EXPECT_THROW(NativeFunctionalities::callStatic("java.lang.Nope", "getProperty",
                                                   {std::string("os.arch")}),
                 std::runtime_error);
}
