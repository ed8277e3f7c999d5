// --open-page with the social pages: the friends page opens over the menu once the game scene
// is up, and "friends-login" presses its login so that the social login's consent panel
// comes up over it.
#include <gtest/gtest.h>

#include "app/command_line.hpp"
#include "app/service_pages.hpp"
#include "framework/internet_handler.hpp"
#include "platform/social_sdk.hpp"
#include "social/facebook_request_friends_handler.hpp"
#include "tests/support/shipped_game.hpp"

namespace {

using Policy = platform::NativeFunctionalities::DialogPolicy;

struct OpenCase {
    const char* page;
    bool consent;  // the login's consent panel is up over the page
};

class OpenPageTest : public ::testing::TestWithParam<OpenCase>, protected ShippedGame {
  protected:
    void SetUp() override {
        platform::SocialSdk::instance().reset();
        app::serviceOptions().dialogs = Policy::Interactive;  // a window shows the panels
        app::serviceOptions().openPage = GetParam().page;
    }
    void TearDown() override {
        app::serviceOptions().openPage.clear();
        app::serviceOptions().dialogs = Policy::AnswerNo;
        platform::SocialSdk::instance().reset();
    }
};

}  // namespace

TEST_P(OpenPageTest, TheFriendsPageOpensOverTheMenu) {
    ASSERT_TRUE(app::isOpenablePage(GetParam().page));
    engine::SceneManager::loadScene(app::kBaseScene);
    // The device counts as connected, as a player's would, so the login can go ahead.
    ASSERT_NE(InternetHandler::Instance, nullptr);
    InternetHandler::Instance->platformConnected = true;
    ASSERT_TRUE(rt.runUntil([] { return FacebookRequestFriendsHandler::Instance != nullptr; }, 300))
        << "the page never opened";
    rt.run(5);
    EXPECT_TRUE(FacebookRequestFriendsHandler::Instance->gameObject()->activeInHierarchy());
    EXPECT_EQ(engine::SceneManager::activeScene().buildIndex, app::kGameScene);
    EXPECT_EQ(engine::GameObject::find("SocialConsent") != nullptr, GetParam().consent);
    EXPECT_FALSE(platform::SocialSdk::instance().IsLoggedIn()) << "nobody has agreed yet";
}

INSTANTIATE_TEST_SUITE_P(
    Pages, OpenPageTest,
    ::testing::Values(OpenCase{"friends", false}, OpenCase{"friends-login", true}),
    [](const auto& info) {
        return std::string(info.param.page == std::string("friends") ? "Friends" : "FriendsLogin");
    });
