// The social SDK stand-in: consent, the stored token, Graph requests and shares, all answered
// through pump().
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/social_sdk.hpp"
#include "tests/support/graph_server.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_store.hpp"

namespace {

using Sdk = platform::SocialSdk;

// The SDK is one instance for the whole process, so every test resets it before and after. Tests
// start an action, call pump() to have the callbacks run, and then look at the result or at the
// files in the data folder.
class SocialSdkTest : public ::testing::Test {
  protected:
    void SetUp() override { sdk.reset(); }
    void TearDown() override { sdk.reset(); }
    // Logs in with the policy answer and returns the result the callback got.
    Sdk::LoginResult login(Sdk::Consent answer) {
        sdk.setConsentPolicy(answer);
        // Starts as a cancelled result with a marker text, so a callback that never ran cannot
        // pass for an accepted login.
        Sdk::LoginResult got{true, "no callback"};
        sdk.LogInWithReadPermissions({"public_profile", "email"},
                                     [&](const Sdk::LoginResult& r) { got = r; });
        // The callback writes to the local variable above, so it has to run before this function
        // returns.
        sdk.pump();
        return got;
    }

    TempStore store;
    Sdk& sdk = Sdk::instance();
};

TEST_F(SocialSdkTest, AcceptedConsentStoresAnOwnerOnlyTokenThatSurvivesARestart) {
    std::vector<bool> shown;
    sdk.Init([] {}, [&](bool s) { shown.push_back(s); });
    const auto r = login(Sdk::Consent::Accept);
    EXPECT_FALSE(r.cancelled);
    EXPECT_EQ(shown, (std::vector<bool>{false, true}));  // the game hides, then comes back
    ASSERT_TRUE(sdk.IsLoggedIn());
    // A copy, because the reset below discards the SDK's own state and the ids are compared
    // afterwards.
    const auto token = *sdk.CurrentAccessToken();
    EXPECT_EQ(token.permissions, (std::vector<std::string>{"public_profile", "email"}));

    struct stat st {};
    ASSERT_EQ(::stat((sdk.folder() / "access_token.json").c_str(), &st), 0);
    // The mask drops the file type bits. 0600 means the owner may read and write and nobody else
    // may do either.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    sdk.reset();  // a new run reads the token back from the data folder
    ASSERT_TRUE(sdk.IsLoggedIn());
    EXPECT_EQ(sdk.CurrentAccessToken()->userId, token.userId);
    // Logging out must remove the stored token as well; otherwise the reset after it would read
    // the token back in.
    sdk.LogOut();
    EXPECT_FALSE(sdk.IsLoggedIn());
    sdk.reset();
    EXPECT_FALSE(sdk.IsLoggedIn());
}

TEST_F(SocialSdkTest, CancelledConsentLeavesNoToken) {
    EXPECT_TRUE(login(Sdk::Consent::Cancel).cancelled);
    EXPECT_FALSE(sdk.IsLoggedIn());
}

TEST_F(SocialSdkTest, APresenterAnswersLaterAndTheCallbackWaitsForThePump) {
    std::function<void(Sdk::Consent)> pending;
    // The presenter only keeps the answer function, like a dialog that stays open while the game
    // goes on.
    sdk.setConsentPresenter([&](const auto&, auto answer) { pending = answer; });
    bool called = false;
    sdk.LogInWithReadPermissions({"public_profile"}, [&](const auto&) { called = true; });
    sdk.pump();
    EXPECT_FALSE(called);
    // Calling an empty std::function would throw, so the test stops here if the presenter was
    // never asked.
    ASSERT_TRUE(pending);
    pending(Sdk::Consent::Accept);
    EXPECT_FALSE(called);  // only pump() runs callbacks
    sdk.pump();
    EXPECT_TRUE(called);
    EXPECT_TRUE(sdk.IsLoggedIn());
}

// Covers an empty file, cut-off JSON, an incomplete document with a number as its id, and a
// complete document whose user id is empty. Valid JSON alone is therefore not enough.
TEST_F(SocialSdkTest, AnUnreadableTokenFileIsLoggedAndMeansLoggedOut) {
    // Nobody has logged in yet, so the folder may not exist.
    std::filesystem::create_directories(sdk.folder());
    for (const char* text :
         {"", "{", "{\"user_id\": 5}", "{\"user_id\":\"\",\"token\":\"t\",\"permissions\":[]}"}) {
        SCOPED_TRACE(text);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the SDK looks for it.
        std::ofstream(sdk.folder() / "access_token.json") << text;
        sdk.reset();
        // Capturing starts before IsLoggedIn(), because that call is what reads the file and logs
        // the problem.
        LogCapture log;
        EXPECT_FALSE(sdk.IsLoggedIn());
        EXPECT_NE(log.text().find("unreadable access token"), std::string::npos);
    }
}

TEST_F(SocialSdkTest, GraphRequestsCarryTheTokenInAHeaderAndReportFailures) {
    login(Sdk::Consent::Accept);
    const std::string token = sdk.CurrentAccessToken()->tokenString;
    GraphServer graph;
    auto ask = [&](const std::string& path) {
        Sdk::GraphResult got{"", "no callback"};
        sdk.API(path, [&](const Sdk::GraphResult& r) { got = r; });
        // The reply comes over a socket and may need several pumps. 500 tries with 2 ms pauses
        // wait about a second, after which the marker text makes the check fail instead of the
        // test hanging.
        for (int i = 0; i < 500 && got.error == "no callback"; ++i) {
            sdk.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return got;
    };

    // Off until an address is set.
    EXPECT_EQ(ask("me?fields=name").error, "no Graph address set");
    // This address ends in a slash. "me" and "/me/picture" must both yield a target with a single
    // leading slash.
    sdk.setGraphBaseUrl(graph.url("/"));
    auto r = ask("me?fields=name");
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(nlohmann::json::parse(r.raw)["name"], "Ada Lovelace");
    EXPECT_EQ(graph.lastTarget(), "/me?fields=name");
    EXPECT_EQ(graph.lastAuthorization(), "Bearer " + token);
    // The token belongs in the header only and must not show up in the address.
    EXPECT_EQ(graph.lastTarget().find(token), std::string::npos);
    r = ask("/me/picture?g&width=128&height=128&redirect=false");
    EXPECT_EQ(graph.lastTarget(), "/me/picture?g&width=128&height=128&redirect=false");
    EXPECT_EQ(nlohmann::json::parse(r.raw)["data"]["url"], graph.url("/pictures/me.png"));

    EXPECT_EQ(ask("missing").error, "HTTP 404");
    // Nothing listens on this port. The wording of the error depends on the system, so only its
    // presence is checked.
    sdk.setGraphBaseUrl("http://127.0.0.1:" + std::to_string(closedLocalPort()));
    EXPECT_FALSE(ask("me").error.empty());

    // The address still points at the closed port, so "not logged in" shows that the login is
    // checked before any connection is tried.
    sdk.LogOut();
    EXPECT_EQ(ask("me").error, "not logged in");
}

TEST_F(SocialSdkTest, SharesAnswerWithTheSetOutcomeAndEventsAreLogged) {
    Sdk::ShareResult got;
    sdk.setShareOutcome({false, "", "post_17"});
    sdk.ShareLink("https://example.invalid/game", "", "", "", [&](const auto& r) { got = r; });
    sdk.pump();
    EXPECT_EQ(got.postId, "post_17");
    // An empty link is refused with its own error, although the outcome set above is still a
    // success.
    sdk.ShareLink("", "", "", "", [&](const auto& r) { got = r; });
    sdk.pump();
    EXPECT_EQ(got.error, "no link to share");

    sdk.LogAppEvent("LC_page", 1.0f, {{"LC_page", "5"}});
    // The log holds one JSON document per line, so the first line can be parsed by itself.
    std::ifstream in(sdk.folder() / "app_events.jsonl");
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    const auto doc = nlohmann::json::parse(line);
    EXPECT_EQ(doc["event"], "LC_page");
    EXPECT_EQ(doc["value"], 1.0);
    EXPECT_EQ(doc["params"], (nlohmann::json{{"LC_page", "5"}}));
}

}  // namespace
