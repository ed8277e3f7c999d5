// The framework's own pages: the rate page's stars and buttons and when it opens, the exit
// page's back handler, the language page, and the login page's agreements and outcomes.
#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "engine/picture_store.hpp"
#include "engine/ui.hpp"
#include "framework/exit_game_page.hpp"
#include "framework/game_data_handler.hpp"
#include "framework/language_handler.hpp"
#include "framework/language_selection.hpp"
#include "framework/login_handler.hpp"
#include "framework/login_scene_calls.hpp"
#include "framework/on_click_rate.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/rate_pop_handler.hpp"
#include "framework/rate_pop_up_vantrel.hpp"
#include "framework/server_data_handler.hpp"
#include "framework/services_hooks.hpp"
#include "framework/stack_manager.hpp"
#include "framework/text_reader.hpp"
#include "framework/vantrel_lib_handler_vantrel.hpp"
#include "platform/url_opener.hpp"
#include "tests/support/temp_store.hpp"

using engine::GameObject;

// The pages find the hub, stack, loader and game data through their shared instances, so the
// fixture creates all of them before any page. A test then calls a page's methods and reads what
// the hub recorded: requests, toasts, reached pages and the time set for the next scene.
class ServicePagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Log::initConsole();
        // The language state and the service hooks are static and would keep the values of the
        // test before.
        LanguageHandler::ResetStatics();
        LanguageHandler::isSceneLoading = false;
        ServicesHooks::Reset();
        platform::UrlOpener::setLauncher(platform::UrlOpener::loggingLauncher());
        // The texts in the table start with a tilde while the keys do not, so a toast of "~thanks"
        // proves that the text was looked up and not just passed through.
        GameObject::create("TextReader")
            ->addComponent<Localization::TextReader>()
            ->LoadText(
                "KEY\tEnglish\nThank You for Your Feedback\t~thanks\n"
                "Please Agree Privacy Policy\t~privacy\n"
                "Please Agree User Agreement\t~agreement\n"
                "Network Not Available\t~network\nAuthentication Failed\t~failed\n");
        GameObject* hubObj = GameObject::create("PluginManager");
        hub = hubObj->addComponent<PluginManager>();
        hub->NextScene = "NotRegistered";  // loads are asked for and logged
        hubObj->addComponent<VantrelLibHandler_Vantrel>();
        stack = GameObject::create("StackManager")->addComponent<StackManager>();
        loader = GameObject::create("ServerDataHandler")->addComponent<ServerDataHandler>();
        loader->BaseData = BaseData::Defaults();
        loader->BaseData.RatePopUp.isEnabled = true;
        // Levels 3 and 7 are the listed ones throughout: the tests open the page with them and use
        // 5 as a level that must not open it.
        loader->BaseData.RatePopUp.levelNumbers = {3, 7};
        loader->BaseData.RatePopUp.isNotNowButton = true;
        data = GameObject::create("GameDataHandler")->addComponent<GameDataHandler>();
        // This frame lets the components start. What they asked for or logged is cleared
        // afterwards, so the tests see their own effects alone. A negative nextSceneAt stands for
        // no scene load asked for, and the login tests rely on that sign.
        rt.step();
        hub->NextScene = "NotRegistered";
        hub->nextSceneAt = -1;
        hub->requests.clear();
        hub->reachedPages.clear();
        hub->toasts.clear();
        buildRatePage();
    }
    // The launcher, the hooks and the quit request are reached through static calls, so they have
    // to be put back for the next test.
    void TearDown() override {
        platform::UrlOpener::setLauncher(nullptr);
        ServicesHooks::Reset();
        engine::Application::clearQuitRequest();
    }

    // A rate page as the scene gives it: five stars named 0 to 4, each with a filled image.
    void buildRatePage() {
        ratePage = GameObject::create("RatePopUp");
        // The page stays inactive while its parts are attached, so nothing on it starts with
        // missing buttons.
        ratePage->setActive(false);
        rate = ratePage->addComponent<RatePopUp_Vantrel>();
        for (int i = 0; i < 5; ++i) {
            // The star's name is its index, and a click on star n fills n + 1 stars: star "2"
            // gives three.
            GameObject* star = GameObject::create(std::to_string(i), &ratePage->transform());
            rate->Stars.push_back(star->addComponent<engine::Button>());
            star->addComponent<OnClickRate>();
            GameObject::create("Filled", &star->transform());
        }
        rate->RateButton = GameObject::create("Rate", &ratePage->transform());
        rate->ThankYouButton = GameObject::create("ThankYou", &ratePage->transform());
        rate->LaterButton = GameObject::create("Later", &ratePage->transform());
        rate->RateButton->setActive(false);
        rate->ThankYouButton->setActive(false);
        // The handler lives on an object of its own, because it has to work while the page it
        // opens is inactive.
        handler = GameObject::create("RatePopHandler")->addComponent<RatePopHandler>();
        handler->RatePopObj = ratePage;
    }
    // Relies on the filled image being the first child of its star, as buildRatePage creates it.
    int filledStars() const {
        int n = 0;
        for (engine::Button* s : rate->Stars)
            n += s->transform().getChild(0)->gameObject()->activeSelf() ? 1 : 0;
        return n;
    }

    TempStore store;
    engine::Runtime rt;
    PluginManager* hub = nullptr;
    StackManager* stack = nullptr;
    ServerDataHandler* loader = nullptr;
    GameDataHandler* data = nullptr;
    GameObject* ratePage = nullptr;
    RatePopUp_Vantrel* rate = nullptr;
    RatePopHandler* handler = nullptr;
};

TEST_F(ServicePagesTest, StarClicksFillStarsAndPickTheButton) {
    handler->ShowRatePopUp(3);
    ASSERT_TRUE(ratePage->activeSelf());
    rt.step();  // the stars start and listen to their buttons
    EXPECT_EQ(filledStars(), 0);
    EXPECT_TRUE(rate->LaterButton->activeSelf());
    struct Case {
        std::vector<int> clicks;
        int filled;
        bool rateShown;
    };
    // The cases run on the same open page, so each starts from the stars the one before left. The
    // last click counts: 4 then 0 leaves one star, and 1 after five stars goes down to two. Three
    // stars or fewer offer the thank-you button, four or five the rate button; the two are never
    // shown together.
    const Case cases[] = {
        {{2}, 3, false}, {{3}, 4, true}, {{4, 0}, 1, false}, {{0, 4}, 5, true}, {{1}, 2, false},
    };
    for (const Case& c : cases) {
        // The click goes through the button's own listeners, which exist only since the stars had
        // their first frame.
        for (int star : c.clicks) rate->Stars[static_cast<size_t>(star)]->click();
        EXPECT_EQ(filledStars(), c.filled) << c.clicks.back();
        EXPECT_EQ(rate->selectedStars, c.filled);
        EXPECT_EQ(rate->RateButton->activeSelf(), c.rateShown);
        EXPECT_EQ(rate->ThankYouButton->activeSelf(), !c.rateShown);
    }
}

TEST_F(ServicePagesTest, ThePageOpensOnListedLevelsUntilRated) {
    struct Case {
        const char* name;
        int level;
        bool enabled, rated;
        bool opens;
    };
    // The last two cases use level 3, which is listed, so only the switch or the rated flag can
    // keep the page closed.
    const Case cases[] = {
        {"listed level", 7, true, false, true},
        {"other level", 5, true, false, false},
        {"switched off", 3, false, false, false},
        {"already rated", 3, true, true, false},
    };
    for (const Case& c : cases) {
        // The first case leaves the page open; without hiding it the next one would seem to open
        // it.
        ratePage->setActive(false);
        loader->BaseData.RatePopUp.isEnabled = c.enabled;
        data->GameData->isRated = c.rated;
        handler->ShowRatePopUp(c.level);
        EXPECT_EQ(ratePage->activeSelf(), c.opens) << c.name;
    }
}

TEST_F(ServicePagesTest, RateThankYouAndLater) {
    enum Button { kRate, kThankYou, kLater };
    struct Case {
        Button button;
        const char* report;
        bool rated, store, toast;
    };
    // Rate and thank-you both mark the game as rated, which stops the page for good, but only Rate
    // goes to the store and only thank-you shows a toast. Later leaves the flag unset, so the page
    // can come back.
    const Case cases[] = {
        {kRate, "New_RatePop_Rate_Button_Clicked", true, true, false},
        {kThankYou, "New_RatePop_Thankyou_Button_Clicked", true, false, true},
        {kLater, "New_RatePop_later_Button_Clicked", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        // Rate sets the flag in the first case, and the page would not open for the second one
        // without this reset.
        data->GameData->isRated = false;
        hub->requests.clear();
        hub->toasts.clear();
        handler->ShowRatePopUp(3);
        ASSERT_TRUE(ratePage->activeSelf());
        ASSERT_FALSE(stack->pages.empty());  // a back press would close it
        switch (c.button) {
            case kRate:
                rate->RateButtonClicked(ratePage);
                break;
            case kThankYou:
                rate->ThankYouButtonClicked(ratePage);
                break;
            case kLater:
                rate->CloseButton(ratePage);
                break;
        }
        EXPECT_FALSE(ratePage->activeSelf());
        EXPECT_TRUE(stack->pages.empty());
        // The list of reached pages is not cleared between cases, so its last entry is the one
        // compared.
        EXPECT_EQ(hub->reachedPages.back(), c.report);
        EXPECT_EQ(data->GameData->isRated, c.rated);
        EXPECT_EQ(
            hub->requestCount("open:market://details?id=" + engine::Application::identifier()),
            c.store ? 1 : 0);
        EXPECT_EQ(hub->toasts,
                  c.toast ? std::vector<std::string>{"~thanks"} : std::vector<std::string>{});
    }
    // After a thank-you the listed level opens nothing again.
    handler->ShowRatePopUp(3);
    // The Later case left the game unrated, so the page did open again just now; this click is
    // what sets the flag that blocks the next call.
    rate->ThankYouButtonClicked(ratePage);
    handler->ShowRatePopUp(3);
    EXPECT_FALSE(ratePage->activeSelf());
}

TEST_F(ServicePagesTest, ExitPageRegistersOneBackHandlerAndBackClosesIt) {
    hub->gameExitTexture = {2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
    GameObject* page = GameObject::create("ExitGamePage");
    page->setActive(false);
    auto* exit = page->addComponent<ExitGamePage>();
    exit->exitTexture =
        GameObject::create("Picture", &page->transform())->addComponent<engine::RawImage>();
    page->setActive(true);
    rt.step();  // the page starts: the hub's picture is shown
    // The hub's picture goes into the picture store under "exit_game", and the image refers to it
    // by the texture name made from that key.
    EXPECT_EQ(exit->exitTexture->texture, engine::PictureStore::textureName("exit_game"));
    auto shown = engine::PictureStore::get("exit_game");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width, 2);
    page->setActive(false);  // hidden without closing: its record stays on the stack
    page->setActive(true);
    // Enabling twice must leave one record. A second one would stay on the stack after the back
    // press and take a later press for a page that is already closed.
    EXPECT_EQ(stack->pages.size(), 1u);
    // The press is handled during the next frame, so the step has to follow before the page can be
    // checked.
    engine::Input::pressBack();
    rt.step();
    EXPECT_FALSE(page->activeSelf());
    EXPECT_TRUE(stack->pages.empty());
    // Back closes the page without quitting the game; quitting takes the page's own exit button
    // method, called at the end.
    EXPECT_FALSE(engine::Application::isQuitRequested());

    loader->BaseData.ExitGame.gamePackage = "com.example.racer";
    std::vector<std::string> opened;
    // This launcher replaces the logging one to get at the address, which is the second entry of
    // the argument list. Returning true reports that the launch worked.
    platform::UrlOpener::setLauncher([&](const std::vector<std::string>& argv) {
        opened.push_back(argv.at(1));
        return true;
    });
    exit->openExitgameURL();
    EXPECT_EQ(opened, std::vector<std::string>{
                          "https://play.google.com/store/apps/details?id=com.example.racer"});
    exit->onExitPage();
    EXPECT_TRUE(engine::Application::isQuitRequested());
}

TEST_F(ServicePagesTest, LanguagePageHighlightsSelectsAndClosesOnBack) {
    auto* reader = Localization::TextReader::Instance;
    // The new table puts English, Hindi and German at indexes 0, 1 and 2, so choosing index 2 must
    // turn "Yes" into "Ja".
    reader->LoadText("KEY\tEnglish\tHindi\tGerman\nYes\tYes\tहाँ\tJa\n");
    LanguageHandler::SetLanguageIndex(0);
    GameObject* page = GameObject::create("LanguageSelection");
    page->setActive(false);
    auto* selection = page->addComponent<LanguageSelection>();
    GameObject* board = GameObject::create("Board", &page->transform());
    selection->Board = &board->transform();
    std::vector<engine::Image*> buttons;
    // The buttons are added in the order of the languages, so the one at index i stands for
    // language i.
    for (int i = 0; i < 3; ++i)
        buttons.push_back(GameObject::create(std::to_string(i), &board->transform())
                              ->addComponent<engine::Image>());
    int signInEvents = 0;
    ServicesHooks::onLanguageSelected = [&] { ++signInEvents; };
    auto sprites = [&] {
        std::vector<std::string> s;
        for (auto* b : buttons) s.push_back(b->sprite);
        return s;
    };
    // The highlight must already fit the current language when the page is enabled, before any
    // button is chosen.
    page->setActive(true);
    EXPECT_EQ(sprites(), (std::vector<std::string>{selection->hilighttx, selection->normaltx,
                                                   selection->normaltx}));
    selection->OnLanguageSelect(2);
    EXPECT_EQ(LanguageHandler::currentLanguageIndex(), 2);
    EXPECT_EQ(LanguageHandler::GetCurrentLanguageText("Yes"), "Ja");
    EXPECT_EQ(sprites(), (std::vector<std::string>{selection->normaltx, selection->normaltx,
                                                   selection->hilighttx}));
    // One choice raises one event; enabling the page raised none, or the count would be higher.
    EXPECT_EQ(signInEvents, 1);
    // Choosing a language does not close the page: its record is still on the stack and back is
    // what removes it.
    ASSERT_EQ(stack->pages.size(), 1u);
    engine::Input::pressBack();
    rt.step();
    EXPECT_FALSE(page->activeSelf());
    EXPECT_TRUE(stack->pages.empty());
}

// Adds the login handler, the login page and counting Facebook hooks to the service pages' setup.
// LoginSceneCalls checks the agreements and passes the login on, LoginHandler carries it out, and
// the hub's nextSceneAt shows whether the game was asked for.
class LoginTest : public ServicePagesTest {
  protected:
    void SetUp() override {
        // The base setup has to come first: it creates the hub and also resets the hooks, which
        // would remove the ones set below.
        ServicePagesTest::SetUp();
        login = GameObject::create("LoginHandler")->addComponent<LoginHandler>();
        GameObject* page = GameObject::create("Login");
        page->setActive(false);
        calls = page->addComponent<LoginSceneCalls>();
        calls->privacyPolicyCheckbox =
            GameObject::create("Privacy", &page->transform())->addComponent<engine::Toggle>();
        calls->userAgreementCheckbox =
            GameObject::create("Agreement", &page->transform())->addComponent<engine::Toggle>();
        calls->Loading = GameObject::create("Loading", &page->transform());
        calls->Loading->setActive(false);
        page->setActive(true);
        // The hooks refer to this fixture. The base TearDown resets them while the fixture still
        // exists, so none is left pointing to a destroyed object.
        ServicesHooks::facebookLogin = [this] { ++facebookLogins; };
        ServicesHooks::facebookSignOut = [this] { ++facebookSignOuts; };
    }
    void agree(bool privacy, bool agreement) {
        calls->privacyPolicyCheckbox->isOn = privacy;
        calls->userAgreementCheckbox->isOn = agreement;
    }
    LoginHandler* login = nullptr;
    LoginSceneCalls* calls = nullptr;
    int facebookLogins = 0, facebookSignOuts = 0;
};

TEST_F(LoginTest, EveryLoginNeedsBothAgreements) {
    struct Case {
        bool privacy, agreement;
        const char* toast;  // null: the login goes ahead
    };
    // The privacy policy is checked first and the first failure ends the check, so with both boxes
    // empty there is a single toast, about privacy.
    const Case cases[] = {{false, false, "~privacy"},
                          {false, true, "~privacy"},
                          {true, false, "~agreement"},
                          {true, true, nullptr}};
    for (const Case& c : cases) {
        agree(c.privacy, c.agreement);
        hub->toasts.clear();
        EXPECT_EQ(calls->CheckAgreements(), c.toast == nullptr);
        if (c.toast) {
            EXPECT_EQ(hub->toasts, std::vector<std::string>{c.toast});
            // The direct check has already shown its toast. Clearing it lets the same expectation
            // prove that Guest runs the check itself.
            hub->toasts.clear();
            hub->nextSceneAt = -1;
            calls->Guest();
            EXPECT_EQ(hub->toasts, std::vector<std::string>{c.toast});
            EXPECT_LT(hub->nextSceneAt, 0) << "no login without both agreements";
        }
    }
}

TEST_F(LoginTest, GuestLoadsTheGameAtOnceWithoutStoringALogin) {
    agree(true, true);
    std::vector<std::string> names;
    int token =
        LoginHandler::LoadName().subscribe([&](const std::string& n) { names.push_back(n); });
    calls->Guest();
    // The subscriber writes to a local list, so it has to be removed before the test ends.
    LoginHandler::LoadName().unsubscribe(token);
    EXPECT_TRUE(calls->Loading->activeSelf());
    EXPECT_GE(hub->nextSceneAt, 0);
    EXPECT_EQ(names, std::vector<std::string>{"Guest"});
    // A guest gets into the game without counting as logged in: the type is remembered on the
    // handler, but no authentication is recorded.
    EXPECT_FALSE(LoginHandler::isAuthenticated());
    EXPECT_EQ(login->loginType, LoginHandler::LoginType::GUEST);
}

TEST_F(LoginTest, FacebookGoesThroughTheHooks) {
    agree(true, true);
    // The network is checked before the hook is called: the attempt ends in a toast, with no login
    // started and no scene asked for.
    hub->isInternetAvailable = false;
    calls->Facebook();
    EXPECT_EQ(hub->toasts, std::vector<std::string>{"~network"});
    EXPECT_EQ(facebookLogins, 0);
    EXPECT_LT(hub->nextSceneAt, 0);  // the page stays

    hub->isInternetAvailable = true;
    calls->Facebook();
    EXPECT_EQ(facebookLogins, 1);
    EXPECT_LT(hub->nextSceneAt, 0);  // waits for the outcome
    // Plays the service's answer by raising the event by hand. Only now is the login stored and
    // the game asked for; the call to Facebook alone just starts the wait.
    ServicesHooks::facebookAuthenticated()(0);
    EXPECT_GE(hub->nextSceneAt, 0);
    EXPECT_EQ(engine::Prefs::getInt("login_page_authetication_type"), 1);
    EXPECT_TRUE(LoginHandler::isAuthenticated());
    // Signing out must clear more than the login type: the stored player name goes too, so a later
    // guest does not inherit it.
    engine::Prefs::setString("player_name", "Asha");
    login->SignOut();
    EXPECT_EQ(facebookSignOuts, 1);
    EXPECT_FALSE(LoginHandler::isAuthenticated());
    EXPECT_FALSE(engine::Prefs::hasKey("player_name"));

    // The success above already set the scene time and the toasts may hold entries, so both are
    // reset to let the failure show its own effect.
    hub->nextSceneAt = -1;
    hub->toasts.clear();
    ServicesHooks::facebookAuthenticationFailed()();
    EXPECT_EQ(hub->toasts, std::vector<std::string>{"~failed"});
    EXPECT_GE(hub->nextSceneAt, 0);  // a failure goes on to the game as well
    EXPECT_FALSE(LoginHandler::isAuthenticated());

    // Disabled, the handler no longer hears the Facebook events.
    login->gameObject()->setActive(false);
    // The sign-out and the failure left the handler unauthenticated, so a handler that still
    // listened would turn the next check true.
    ServicesHooks::facebookAuthenticated()(0);
    EXPECT_FALSE(LoginHandler::isAuthenticated());
}

TEST_F(LoginTest, TwitterDoesNothingBeyondTheAgreementCheck) {
    agree(true, true);
    calls->Twitter();
    EXPECT_LT(hub->nextSceneAt, 0);
    EXPECT_TRUE(hub->toasts.empty());
    // The chosen type is recorded although no login follows, so loginType alone does not tell
    // whether somebody is logged in.
    EXPECT_EQ(login->loginType, LoginHandler::LoginType::TWITTER);
}
