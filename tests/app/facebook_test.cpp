// The social network's handler and the friends page, over the SDK stand-in and a Graph-shaped
// server on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/net.hpp"
#include "engine/picture_store.hpp"
#include "framework/login_handler.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/services_hooks.hpp"
#include "framework/text_reader.hpp"
#include "platform/social_sdk.hpp"
#include "social/facebook_friends_handler.hpp"
#include "social/facebook_handler_vantrel.hpp"
#include "social/facebook_request_friends_handler.hpp"
#include "social/user_item.hpp"
#include "tests/support/graph_server.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_store.hpp"

namespace {

using Sdk = platform::SocialSdk;

// Drives login, profile loading, sharing and the friends page through the game's own handlers and
// checks what comes out: dispatcher calls, toasts, log lines, stored pictures and the SDK's event
// file. Each test builds its own text reader, hub and handlers, while the SDK, the hooks and the
// picture store are shared by the whole process and so are reset in SetUp. Many calls only start
// work whose outcome turns up in later frames, so a test subscribes or captures first, then steps
// the runtime, then checks. Graph answers come over a local socket, and those tests poll with a
// limit instead of counting frames.
class FacebookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Log::initConsole();
        engine::net::setOffline(false);
        ServicesHooks::Reset();
        sdk.reset();
        // Pictures are kept by name in a static store, so one left by an earlier test would
        // satisfy a check for "facebook_profile" or "friend_9" without any download.
        engine::PictureStore::clear();
        // Translations with a marker, so a test sees that a text went through them.
        engine::GameObject::create("TextReader")
            ->addComponent<Localization::TextReader>()
            ->LoadText(
                "KEY\tEnglish\nInternet Not Available\t~offline\n"
                "Please Select At Least One Friend\t~select one\n");
        hub = engine::GameObject::create("PluginManager")->addComponent<PluginManager>();
        login = engine::GameObject::create("LoginHandler")->addComponent<LoginHandler>();
        fb = engine::GameObject::create("Facebook")->addComponent<FacebookHandler_Vantrel>();
        rt.run(2);
        hub->isInternetAvailable = true;  // after the hub's own (offline) start-up
        // The SDK must point at the local server before a test issues its first Graph request. The
        // reset above has already run, so it cannot undo this.
        sdk.setGraphBaseUrl(graph.url(""));
    }
    void TearDown() override {
        // The network stops first, while the SDK and hooks are not yet reset and the server still
        // exists: the members are destroyed only after TearDown returns.
        engine::net::shutdown();
        sdk.reset();
        ServicesHooks::Reset();
    }
    // Steps until `done`, a millisecond apart, for at most two seconds.
    bool stepUntil(const std::function<bool()>& done) {
        // The condition is tested after the step, so at least one frame runs even when it already
        // holds. The sleep gives the socket side time to answer; without it 2000 frames could pass
        // before a reply arrives.
        for (int i = 0; i < 2000; ++i) {
            rt.step();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Declaration order matters: members are built from the top and destroyed from the bottom, so
    // the store and the server are ready before the runtime starts and outlive it.
    TempStore store;
    GraphServer graph;
    engine::Runtime rt;
    Sdk& sdk = Sdk::instance();
    // Borrowed pointers into objects made in SetUp; the fixture never deletes them.
    PluginManager* hub = nullptr;
    LoginHandler* login = nullptr;
    FacebookHandler_Vantrel* fb = nullptr;
};

TEST_F(FacebookTest, OfflineLoginShowsTheToastAndStillPicksTheWebShareDialog) {
    hub->isInternetAvailable = false;
    fb->Login();
    rt.run(2);
    // Expected although no login follows: the dialog mode must be picked even when the connection
    // check turns the login down.
    EXPECT_EQ(sdk.shareDialogMode(), Sdk::ShareDialogMode::Web);
    ASSERT_FALSE(hub->toasts.empty());
    EXPECT_EQ(hub->toasts.back(), "~offline");
    EXPECT_FALSE(sdk.IsLoggedIn());
}

TEST_F(FacebookTest, ALoginOutcomeReachesTheLoginDispatcher) {
    struct Case {
        Sdk::Consent answer;
        bool authenticated;
        const char* logLine;
    };
    // Cancel has to come first. An accepted login stays in the SDK, and the part after the loop
    // relies on that session.
    for (const Case& c : {Case{Sdk::Consent::Cancel, false, "User cancelled login"},
                          Case{Sdk::Consent::Accept, true, "public_profile"}}) {
        SCOPED_TRACE(c.logLine);
        sdk.setConsentPolicy(c.answer);
        int ok = 0, failed = 0;
        // Both lambdas capture counters of this pass, so they are unsubscribed before it ends;
        // otherwise the static dispatchers would later call into dead variables.
        const int a = LoginHandler::Authenticated().subscribe([&] { ++ok; });
        const int f = LoginHandler::AuthenticateFailed().subscribe([&] { ++failed; });
        LogCapture log;
        login->Login(LoginHandler::LoginType::FACEBOOK);
        rt.run(3);
        LoginHandler::Authenticated().unsubscribe(a);
        LoginHandler::AuthenticateFailed().unsubscribe(f);
        // Counts and not flags, so a dispatcher that fires twice for one login fails as well.
        EXPECT_EQ(ok, c.authenticated ? 1 : 0);
        EXPECT_EQ(failed, c.authenticated ? 0 : 1);
        EXPECT_EQ(LoginHandler::isAuthenticated(), c.authenticated);
        EXPECT_NE(log.text().find(c.logLine), std::string::npos);
        EXPECT_EQ(engine::Time::timeScale(), 1.0f) << "the game's clock runs again";
        if (c.authenticated) {
            const std::string user = sdk.CurrentAccessToken()->userId;
            EXPECT_EQ(log.text().find(user), std::string::npos) << "a user id is never logged";
            // The second half of the rule: the masked id must be there, so a handler that logs no
            // id at all fails too.
            EXPECT_NE(log.text().find(FacebookHandler_Vantrel::masked(user)), std::string::npos);
        }
    }
    // Logged in already: no new consent, the outcome comes at once.
    sdk.setConsentPolicy(Sdk::Consent::Cancel);
    // The policy is Cancel now, so a login that asked again would leave ok at 0. No frame runs
    // before the check, so the dispatcher has to fire inside Login.
    int ok = 0;
    const int a = LoginHandler::Authenticated().subscribe([&] { ++ok; });
    login->Login(LoginHandler::LoginType::FACEBOOK);
    LoginHandler::Authenticated().unsubscribe(a);
    EXPECT_EQ(ok, 1);
    // Signing out through the login handler must also end the SDK's session, and both flags are
    // read without a frame in between.
    login->SignOut();
    EXPECT_FALSE(sdk.IsLoggedIn());
    EXPECT_FALSE(LoginHandler::isAuthenticated());
}

TEST_F(FacebookTest, TheNameAndThePictureComeFromTheGraph) {
    sdk.setConsentPolicy(Sdk::Consent::Accept);
    fb->LoginFB();
    rt.run(2);
    std::string name, picture;
    const int n = FacebookHandler_Vantrel::FacebookLoadName().subscribe(
        [&](const std::string& s) { name = s; });
    const int p = FacebookHandler_Vantrel::FacebookLoadPicture().subscribe(
        [&](const std::string& s) { picture = s; });
    fb->LoadName();
    fb->LoadProfilePicture();
    // No order between the two replies is assumed; the wait ends only when both callbacks have
    // left a non-empty string.
    EXPECT_TRUE(stepUntil([&] { return !name.empty() && !picture.empty(); }));
    FacebookHandler_Vantrel::FacebookLoadName().unsubscribe(n);
    FacebookHandler_Vantrel::FacebookLoadPicture().unsubscribe(p);
    EXPECT_EQ(name, "Ada Lovelace");
    EXPECT_EQ(fb->userName, "Ada Lovelace");
    // The dispatcher hands over a reference and not the image: the part after "picture:" is the
    // key under which the store holds it, as the lookup below shows.
    EXPECT_EQ(picture, "picture:facebook_profile");
    const auto stored = engine::PictureStore::get("facebook_profile");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->width, 2);
}

TEST_F(FacebookTest, SharesAndAppEventsAreRecorded) {
    // With the first field false the handler logs success; with it true, as further down, it logs
    // the second field as the error text.
    sdk.setShareOutcome({false, "", ""});
    LogCapture log;
    fb->developerShareLink = "https://lanerush.example.com/share";
    fb->FB_Share();
    rt.run(2);
    EXPECT_NE(log.text().find("ShareLink success!"), std::string::npos);
    sdk.setShareOutcome({true, "cancelled by the player", ""});
    fb->FB_Share();
    rt.run(2);
    EXPECT_NE(log.text().find("ShareLink Error: cancelled by the player"), std::string::npos);

    fb->LogEvent("LC_page_L_", 5);
    // The SDK writes one JSON document per line. The loop keeps the last line, so events recorded
    // earlier in the file do not disturb the check.
    std::ifstream in(sdk.folder() / "app_events.jsonl");
    std::string line, last;
    while (std::getline(in, line)) last = line;
    const auto doc = nlohmann::json::parse(last);
    EXPECT_EQ(doc["event"], "LC_page_L_");
    // The number passed in is not the event's value: LogEvent("LC_page_L_", 5) records value 1.0
    // and puts the 5, as text, into params under the event's own name.
    EXPECT_EQ(doc["value"], 1.0);
    EXPECT_EQ(doc["params"], (nlohmann::json{{"LC_page_L_", "5"}}));
}

TEST_F(FacebookTest, TheFriendsPageListsFriendsWithTheirRequestsAndSelections) {
    // The row template sits beside List and not inside Content, so the later wait for three
    // children of Content counts real rows only.
    const nlohmann::json doc = nlohmann::json::parse(R"({"name": "FriendsPage", "rect": "stretch",
      "children": [{"name": "Panel", "children": [
        {"name": "Login", "button": {}}, {"name": "Request", "active": false, "button": {}},
        {"name": "SelectAll", "toggle": {"isOn": false}}, {"name": "AskSelected", "button": {}},
        {"name": "Close", "button": {}},
        {"name": "List", "scroll": {"content": "Content"}, "children": [{"name": "Content"}]},
        {"name": "ItemPrefab", "active": false, "children": [
          {"name": "Name", "text": {"text": ""}}, {"name": "ProfilePicture", "rawimage": {}},
          {"name": "CheckBox", "toggle": {"isOn": false}},
          {"name": "Receive", "button": {}}, {"name": "Send", "button": {}}]}]}]})");
    engine::GameObject* root = FacebookRequestFriendsHandler::Open(doc);
    ASSERT_NE(root, nullptr);
    rt.run(2);
    auto* page = FacebookRequestFriendsHandler::Instance;
    ASSERT_NE(page, nullptr);
    // The toggle starts locked, as there are no friends to select before the login; the same flag
    // is checked again once the rows exist.
    EXPECT_FALSE(page->SelectAll->interactable);

    page->AskSelected();
    EXPECT_EQ(hub->toasts.back(), "~select one");

    sdk.setConsentPolicy(Sdk::Consent::Accept);
    page->LoginButton();
    auto* list = FacebookFriendsHandler::Instance;
    // The rows are built from the server's answer, so their number tells that the login and the
    // friends request are both through.
    ASSERT_TRUE(stepUntil([&] { return list->Content->transform().childCount() == 3; }));
    EXPECT_FALSE(page->m_FacebookLoginButton->activeSelf());
    EXPECT_TRUE(page->m_FacebookRequestButton->activeSelf());
    EXPECT_TRUE(page->SelectAll->interactable);
    std::vector<bool> receive;
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        auto* item = list->Content->transform().getChild(i)->gameObject()->getComponent<UserItem>();
        ASSERT_NE(item, nullptr);
        receive.push_back(item->ReceiveButton->interactable);
        names.push_back(item->Name->text);
    }
    // Compared by position with the names below: of Bo, Cy and Di only Cy has something to
    // receive.
    EXPECT_EQ(receive, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(names, (std::vector<std::string>{"Bo", "Cy", "Di"}));

    rt.run(2);  // the rows start and listen to their check boxes
    page->SelectAll->setIsOn(true);
    // The selection holds user ids and not names, in the order of the rows; the picture key
    // "friend_9" below is built on the same kind of id.
    EXPECT_EQ(page->selectedFriends, (std::vector<std::string>{"7", "8", "9"}));
    page->SelectAll->setIsOn(false);
    EXPECT_TRUE(page->selectedFriends.empty());

    // The friends' pictures arrive later.
    EXPECT_TRUE(stepUntil([&] { return engine::PictureStore::get("friend_9") != nullptr; }));
}

TEST_F(FacebookTest, TheFriendsPageLogsInAtOnceAfterAStoredFacebookLogin) {
    sdk.setConsentPolicy(Sdk::Consent::Accept);
    // Has to be stored before the page opens: no button is pressed in this test, so this value is
    // what makes the page log in.
    engine::Prefs::setInt("login_page_authetication_type", 1);
    // A page without list, toggle or row template, so start-up and login have to cope with those
    // parts being absent.
    const nlohmann::json doc = nlohmann::json::parse(
        R"({"name": "FriendsPage", "children": [{"name": "Panel", "children": [
            {"name": "Login", "button": {}}, {"name": "Request", "active": false, "button": {}}]}]})");
    FacebookRequestFriendsHandler::Open(doc);
    rt.run(4);
    EXPECT_TRUE(sdk.IsLoggedIn());
    EXPECT_TRUE(FacebookRequestFriendsHandler::Instance->m_FacebookRequestButton->activeSelf());
}

}  // namespace
