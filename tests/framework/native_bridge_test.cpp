// The native bridge: back-key routing (pages, exit web view, exit hook, exit dialog), the exit
// and update dialogs and the return from the background, alert routing by dialog type, the
// web view's answers, share targets and the not-installed toasts.
#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "framework/bridge_manager_vantrel.hpp"
#include "framework/game_data_handler.hpp"
#include "framework/language_handler.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "framework/services_hooks.hpp"
#include "framework/stack_manager.hpp"
#include "framework/text_reader.hpp"
#include "framework/vantrel_lib_handler_vantrel.hpp"
#include "platform/url_opener.hpp"
#include "tests/support/temp_store.hpp"

using platform::NativeFunctionalities;

// Drives the hub, the bridge, the page stack and the data handlers together, and reads the effects
// from what the plug-in, the hub and the link launcher record. A test presses back, asks for a
// close or answers a dialog, steps the runtime so that the message is handled, and then looks at
// the alert, shares, toasts, requests or opened links. SetUp has to step once before plugin_ can
// be taken from the bridge. The plug-in settings, launcher, hooks, pause flag and quit request
// outlive a fixture, so TearDown puts them back.
class NativeBridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Log::initConsole();
        LanguageHandler::ResetStatics();
        ServicesHooks::Reset();
        NativeFunctionalities::Settings plugin;
        // Under this policy an alert stays in plugin_->alert until a test answers it, which the
        // dialog tests depend on.
        plugin.policy = NativeFunctionalities::DialogPolicy::Interactive;
        // Only these two apps count as installed; the share test needs Facebook and Twitter to be
        // absent to get their toasts.
        plugin.installedPackages = {"com.whatsapp", "com.instagram.android"};
        NativeFunctionalities::configure(plugin);
        // Records the link, the second argument, and reports success without opening anything. The
        // lambda holds this fixture's pointer, so TearDown must remove it before the fixture goes
        // away.
        platform::UrlOpener::setLauncher([this](const std::vector<std::string>& argv) {
            opened.push_back(argv.at(1));
            return true;
        });
        // Translations with a marker, so a test sees that a text went through them.
        auto* reader =
            engine::GameObject::create("TextReader")->addComponent<Localization::TextReader>();
        reader->LoadText(
            "KEY\tEnglish\n"
            "Do you want to exit\t~exit?\nYes\t~yes\nNo\t~no\nUpdate\t~update\nCancel\t~cancel\n"
            "Please Update The Game To Latest Version\t~please update\n"
            "Internet Not Available\t~offline\nFacebook App Not Installed\t~no facebook\n"
            "Twitter App Not Installed\t~no twitter\nWhatsApp Not Installed\t~no whatsapp\n"
            "Instagram App Not Installed\t~no instagram\n");
        // Hub and bridge sit on one object, and its name is the receiver name that the first test
        // expects the plug-in to hold.
        engine::GameObject* hubObj = engine::GameObject::create("PluginManager");
        hub = hubObj->addComponent<PluginManager>();
        bridge = hubObj->addComponent<VantrelLibHandler_Vantrel>();
        stack = engine::GameObject::create("StackManager")->addComponent<StackManager>();
        loader = engine::GameObject::create("ServerDataHandler")->addComponent<ServerDataHandler>();
        loader->BaseData = BaseData::Defaults();
        // The links are in the order Facebook, WhatsApp, Twitter, and the exit pages below are
        // landscape, then portrait. Each address differs, so a test can tell which one was picked.
        loader->BaseData.Share = {"https://fb.example/s", "https://wa.example/s",
                                  "https://tw.example/s"};
        loader->CommonData.ExitPage = {"https://exit.example/landscape",
                                       "https://exit.example/portrait"};
        data = engine::GameObject::create("GameDataHandler")->addComponent<GameDataHandler>();
        engine::GameObject::create("BridgeManager_Vantrel")->addComponent<BridgeManager_Vantrel>();
        // The bridge writes the pause state through this pointer to a fixture member, so it must
        // be null again before the fixture is destroyed.
        VantrelLibHandler_Vantrel::racePausedFlag = &paused;
        rt.step();  // Start: the plug-in is made, start-up runs offline
        // The bridge keeps ownership; this raw pointer is only good while the bridge lives.
        plugin_ = bridge->nativeFunctionalities.get();
        ASSERT_TRUE(plugin_);
    }
    void TearDown() override {
        VantrelLibHandler_Vantrel::racePausedFlag = nullptr;
        platform::UrlOpener::setLauncher(nullptr);
        NativeFunctionalities::configure({});
        ServicesHooks::Reset();
        engine::Application::clearQuitRequest();
    }
    // A press is only noted here; the step is what routes it, so callers can check the outcome
    // straight away.
    void back() {
        engine::Input::pressBack();
        rt.step();
    }
    // The step lets the answer reach the bridge before the caller checks anything.
    void answer(const std::string& a) {
        plugin_->answerAlert(a);
        rt.step();
    }

    TempStore store;
    engine::Runtime rt;
    PluginManager* hub = nullptr;
    VantrelLibHandler_Vantrel* bridge = nullptr;
    StackManager* stack = nullptr;
    ServerDataHandler* loader = nullptr;
    GameDataHandler* data = nullptr;
    NativeFunctionalities* plugin_ = nullptr;
    bool paused = false;
    std::vector<std::string> opened;
};

TEST_F(NativeBridgeTest, StartInitializesThePlugInWithTheReceiverName) {
    EXPECT_EQ(plugin_->receiver, "PluginManager");
    // The fixture never assigns the stack, so the bridge must have found it by itself.
    EXPECT_EQ(bridge->StackManager, stack);
    EXPECT_EQ(PluginManager::Bridge(), bridge);
}

TEST_F(NativeBridgeTest, TheLatestPageHandlesEveryPressUntilItCloses) {
    std::vector<std::string> ran;
    auto page = [&](const std::string& name, bool closes) {
        // name and closes are captured by value because the callback runs long after this helper
        // has returned. A closing page removes itself from the stack from inside its own callback,
        // so the stack has to allow removal while a page is being run.
        CallMethod m = CallMethod::NonParameterized([&, name, closes] {
            ran.push_back(name);
            if (closes) stack->RemoveLast();
        });
        m.owner = name;
        stack->Push(m);
    };
    page("first", true);
    page("second", false);
    // The second page is on top and does not close, so both presses go to it. The first page gets
    // a press only after RemoveLast has taken the second one off, and then it leaves the stack
    // empty.
    back();
    back();
    EXPECT_EQ(ran, (std::vector<std::string>{"second", "second"}));  // still registered
    stack->RemoveLast();
    back();
    EXPECT_EQ(ran.back(), "first");
    EXPECT_TRUE(stack->pages.empty());
    EXPECT_FALSE(plugin_->alert);  // a page took every press
}

TEST_F(NativeBridgeTest, WithNoPageTheConfigurationPicksTheExitBehaviour) {
    struct Case {
        const char* name;
        bool online;
        // Online, 0 opens the dialog, 1 toggles the web view, 2 calls the exit hook and 7 does
        // nothing. Offline the value is ignored and the dialog opens.
        int exitPageAdType;
        int presses;
        // The state expected after the last press, not after each one.
        bool dialog, webView, hook;
    };
    const Case cases[] = {
        {"offline, dialog", false, 0, 1, true, false, false},
        {"offline ignores the web view", false, 1, 1, true, false, false},
        {"offline ignores the hook", false, 2, 1, true, false, false},
        {"online dialog", true, 0, 1, true, false, false},
        {"web view shown", true, 1, 1, false, true, false},
        {"web view toggled off", true, 1, 2, false, false, false},
        {"exit hook", true, 2, 1, false, false, true},
        {"unknown value: nothing", true, 7, 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plugin_->alert.reset();
        // The plug-in and the bridge each keep a shown flag. If one stayed set from the case
        // before, the next press could hide the web view where the case expects it to open.
        plugin_->webViewShown = bridge->isWebViewShown = false;
        paused = false;
        bool hook = false;
        // The hook refers to a local of this loop turn. Each turn replaces it, and TearDown's
        // reset drops the last one.
        ServicesHooks::showExitPage = [&] { hook = true; };
        hub->isInternetAvailable = c.online;
        loader->BaseData.exitPageAdType = c.exitPageAdType;
        // With type 1 and two presses the first shows the web view and the second hides it, so
        // that case expects no dialog, no web view and no hook.
        for (int i = 0; i < c.presses; ++i) back();
        EXPECT_EQ(plugin_->alert.has_value(), c.dialog);
        EXPECT_EQ(paused, c.dialog);  // the exit dialog pauses the race
        EXPECT_EQ(plugin_->webViewShown, c.webView);
        EXPECT_EQ(bridge->isWebViewShown, c.webView);
        EXPECT_EQ(hook, c.hook);
        if (c.dialog) {
            // The title is the plain product name; the other three texts carry the mark and so
            // came through the translation table.
            EXPECT_EQ(plugin_->alert->title, engine::Application::productName());
            EXPECT_EQ(plugin_->alert->message, "~exit?");
            EXPECT_EQ(plugin_->alert->yes, "~yes");
            EXPECT_EQ(plugin_->alert->no, "~no");
            EXPECT_EQ(bridge->nativeDialogType, NativeDialogType::EXITPAGE);
        }
    }
}

TEST_F(NativeBridgeTest, ExitDialogNoResumesTheRaceAndYesQuits) {
    // The hub is still offline after start-up, so a press with no page open gives the exit dialog.
    back();
    ASSERT_TRUE(paused);
    answer("no");
    EXPECT_FALSE(paused);
    EXPECT_FALSE(engine::Application::isQuitRequested());
    // The first dialog was answered, so this press has to open a new one for the yes to act on.
    back();
    answer("yes");
    EXPECT_TRUE(engine::Application::isQuitRequested());
}

TEST_F(NativeBridgeTest, TheCloseButtonAsksAndASecondPressQuits) {
    CallMethod page = CallMethod::NonParameterized([] {});
    stack->Push(page);  // an open page does not stop the question
    hub->isInternetAvailable = true;
    loader->BaseData.exitPageAdType = 1;  // nor does the web view setting
    engine::Input::requestClose();
    rt.step();
    ASSERT_TRUE(plugin_->alert);
    EXPECT_EQ(plugin_->alert->message, "~exit?");
    EXPECT_FALSE(engine::Application::isQuitRequested());
    // The first question is still unanswered here. A second request does not ask again but quits.
    engine::Input::requestClose();
    rt.step();
    EXPECT_TRUE(engine::Application::isQuitRequested());
}

TEST_F(NativeBridgeTest, UpdateDialogCancelOrReturnFromTheStoreContinuesStartUp) {
    hub->NextScene = "NotRegistered";  // the load is asked for (and logged as unknown)
    hub->ShowUpdateVersionDailog();
    ASSERT_TRUE(plugin_->alert);
    EXPECT_EQ(plugin_->alert->message, "~please update");
    EXPECT_EQ(plugin_->alert->yes, "~update");
    EXPECT_EQ(plugin_->alert->no, "~cancel");
    // A negative nextSceneAt means that no load is waiting. Setting it to -1 first shows that a
    // value of 0 or more came from the answer and not from earlier start-up.
    hub->nextSceneAt = -1;
    answer("no");
    EXPECT_EQ(bridge->nativeDialogType, NativeDialogType::NONE);
    EXPECT_GE(hub->nextSceneAt, 0);

    hub->nextSceneAt = -1;
    hub->ShowUpdateVersionDailog();
    // Yes records the market link as the hub's request, while the launcher is given the web
    // address of the same store page. The dialog type stays UPDATEPOPUP, so start-up is still held
    // at this point.
    answer("yes");
    EXPECT_EQ(hub->requests.back(),
              "open:market://details?id=" + engine::Application::identifier());
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(),
              "https://play.google.com/store/apps/details?id=" + engine::Application::identifier());
    EXPECT_EQ(bridge->nativeDialogType, NativeDialogType::UPDATEPOPUP);
    EXPECT_LT(hub->nextSceneAt, 0);  // waits in the store
    // Going to the background must not continue start-up; only the return, the call with false,
    // schedules the next scene and clears the type.
    rt.applicationPause(true);
    EXPECT_LT(hub->nextSceneAt, 0);
    rt.applicationPause(false);
    EXPECT_GE(hub->nextSceneAt, 0);
    EXPECT_EQ(bridge->nativeDialogType, NativeDialogType::NONE);
    hub->nextSceneAt = -1;
    rt.applicationPause(false);  // a second return does nothing more
    EXPECT_LT(hub->nextSceneAt, 0);
}

TEST_F(NativeBridgeTest, AlertAnswersAreRoutedByTheOpenDialogsType) {
    struct Case {
        NativeDialogType type;
        const char* answer;
        // An empty list means that the answer must not make the hub do anything.
        std::vector<std::string> requests;  // what reached the hub
        bool rated;
    };
    const std::string store = "open:market://details?id=" + engine::Application::identifier();
    const Case cases[] = {
        {NativeDialogType::SHAREPOPUP, "yes", {"share:4"}, false},
        {NativeDialogType::SHAREPOPUP, "no", {}, false},
        {NativeDialogType::RATEPOPUP, "yes", {store}, true},
        {NativeDialogType::RATEPOPUP, "no", {}, false},
        {NativeDialogType::WATCHVIDEO, "yes", {}, false},
        {NativeDialogType::NONE, "yes", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // Start-up has to have loaded the game data, as the loop writes through this pointer.
        ASSERT_TRUE(data->GameData);
        data->GameData->isRated = false;
        // Requests pile up over the cases, so they are cleared for an exact comparison with this
        // case's list.
        hub->requests.clear();
        // The texts are irrelevant; the type given here decides what the answer does. For example,
        // yes on RATEPOPUP asks for the store page and sets isRated, while no leaves both alone.
        bridge->ShowAlertDialog("m", "y", "n", c.type);
        answer(c.answer);
        EXPECT_EQ(hub->requests, c.requests);
        EXPECT_EQ(data->GameData->isRated, c.rated);
        // This differs from the update dialog, whose type goes back to NONE on cancel.
        EXPECT_EQ(bridge->nativeDialogType, c.type);  // kept after the answer
        EXPECT_FALSE(engine::Application::isQuitRequested());
    }
}

TEST_F(NativeBridgeTest, WebViewAnswers) {
    hub->isInternetAvailable = true;
    // The orientation flag is still false, so the landscape page is loaded. It is read at each
    // load, so setting it and loading again gives the portrait page.
    bridge->LoadWebView();
    EXPECT_EQ(plugin_->webViewUrl, "https://exit.example/landscape");
    hub->isPotraitGame = true;
    bridge->LoadWebView();
    EXPECT_EQ(plugin_->webViewUrl, "https://exit.example/portrait");

    bridge->ShowWebView();
    // The web view answers with plain text: no hides it, rateit opens the game's own store page,
    // close quits, and a package id opens that package's page.
    plugin_->answerWebView("no");
    rt.step();
    EXPECT_FALSE(bridge->isWebViewShown);

    plugin_->answerWebView("rateit");
    rt.step();
    EXPECT_EQ(hub->requests.back(),
              "open:market://details?id=" + engine::Application::identifier());

    plugin_->answerWebView("com.example.game");
    rt.step();
    EXPECT_EQ(opened.back(), "https://play.google.com/store/apps/details?id=com.example.game");
    // The count is compared because the last opened link would look the same whether the answer
    // was refused or never handled.
    const size_t before = opened.size();
    plugin_->answerWebView("com.x;rm -rf ~");
    rt.step();
    EXPECT_EQ(opened.size(), before);  // not a package id: nothing opens

    plugin_->answerWebView("close");
    rt.step();
    EXPECT_TRUE(engine::Application::isQuitRequested());
    // Closing from the web view must leave the save file on disk as well as ask to quit.
    EXPECT_TRUE(std::filesystem::exists(store.folder() / "GameData.dat"));
}

TEST_F(NativeBridgeTest, ShareTargetsAndTheNotInstalledToasts) {
    struct Case {
        NativeShare target;
        const char* package;  // the share that went out, or null
        const char* link;
        const char* toast;  // the toast shown, or null
    };
    // The table below keeps a pointer into this string, so it must be declared first and live as
    // long as the cases.
    const std::string storePage =
        "https://play.google.com/store/apps/details?id=" + engine::Application::identifier();
    // Instagram is expected to go out with the Facebook link. COMMON names no package and carries
    // the game's store page.
    const Case cases[] = {
        {NativeShare::FACEBOOK, nullptr, nullptr, "~no facebook"},
        {NativeShare::TWITTER, nullptr, nullptr, "~no twitter"},
        {NativeShare::WHATSAPP, "com.whatsapp", "https://wa.example/s", nullptr},
        {NativeShare::INSTAGRAM, "com.instagram.android", "https://fb.example/s", nullptr},
        {NativeShare::COMMON, "", storePage.c_str(), nullptr},
    };
    hub->isInternetAvailable = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.target));
        // Both lists grow with each call, and a case expects exactly one share or none.
        plugin_->shares.clear();
        plugin_->toasts.clear();
        hub->NativeShare(c.target);
        rt.step();
        // This tests the pointer, not the text: COMMON's empty package is not null, so it counts
        // as a share that went out.
        if (c.package) {
            ASSERT_EQ(plugin_->shares.size(), 1u);
            EXPECT_EQ(plugin_->shares[0].package, c.package);
            EXPECT_EQ(plugin_->shares[0].link, c.link);
        } else {
            EXPECT_TRUE(plugin_->shares.empty());
            ASSERT_FALSE(plugin_->toasts.empty());
            EXPECT_EQ(plugin_->toasts.back(), c.toast);
        }
    }
    // WhatsApp is installed, so only the missing connection can stop this share.
    hub->isInternetAvailable = false;
    plugin_->shares.clear();
    bridge->NativeSharing(NativeShare::WHATSAPP);
    EXPECT_TRUE(plugin_->shares.empty());
    EXPECT_EQ(plugin_->toasts.back(), "~offline");
    bridge->OnShareAppNotFound("com.example.other");  // other ids: nothing
    EXPECT_EQ(plugin_->toasts.back(), "~offline");
}

TEST_F(NativeBridgeTest, InstalledAppsNotificationsAndArchitecture) {
    EXPECT_TRUE(bridge->IsGameAlreadyInstalled("com.whatsapp"));
    EXPECT_FALSE(bridge->IsGameAlreadyInstalled("com.example.none"));
    bridge->SetLocalNotification(3, 60'000, "Your fuel is full");
    // The count is checked before indexing, since operator[] would insert an empty entry for a
    // missing id.
    ASSERT_EQ(plugin_->notifications.count(3), 1u);
    EXPECT_EQ(plugin_->notifications[3].title, engine::Application::productName());
    EXPECT_EQ(plugin_->notifications[3].package, engine::Application::identifier());
    EXPECT_EQ(plugin_->notifications[3].channel, "channel_id");
    bridge->CancelNotification(3);
    EXPECT_TRUE(plugin_->notifications.empty());
    const std::string arch = bridge->GetArchitecture();
    // Only the form is checked, three characters with none in lower case, not a particular
    // architecture. The cast matters because islower is undefined for negative char values.
    EXPECT_EQ(arch.size(), 3u);
    for (char ch : arch) EXPECT_FALSE(std::islower(static_cast<unsigned char>(ch)));
}
