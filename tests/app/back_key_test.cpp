// The back key through the shipped game: the game's pages leave by their own back buttons,
// the menu and the race ask the exit question (the race pauses until the answer), and a
// framework page opened over a game page closes first.
#include <gtest/gtest.h>

#include "app/service_pages.hpp"
#include "framework/vantrel_lib_handler_vantrel.hpp"
#include "race/player.hpp"
#include "tests/support/shipped_game.hpp"

namespace {

using Policy = platform::NativeFunctionalities::DialogPolicy;

// Presses the back key in the shipped game and checks which page, question or pause follows. SetUp
// loads the base scene and steps a few frames until the game controller and its UI exist, then
// borrows the plugin whose alert the tests read and answer. Tests send the key through back, which
// also steps one frame so that the press is handled before anything is checked. The dialog policy
// and the quit request are shared by the whole process, so TearDown resets both for the tests that
// follow.
class BackKeyTest : public ::testing::Test, protected ShippedGame {
  protected:
    void SetUp() override {
        // Under this policy an alert stays open until answerAlert is called, which lets a test
        // look at it, or run frames behind it, before answering.
        app::serviceOptions().dialogs = Policy::Interactive;
        engine::SceneManager::loadScene(app::kBaseScene);
        rt.run(3);
        // A missing controller becomes a null ui here, so the ASSERT below reports it and gtest
        // skips the test body.
        ui = GameController::main ? GameController::main->_ui : nullptr;
        ASSERT_NE(ui, nullptr);
        ASSERT_NE(VantrelLibHandler_Vantrel::Instance, nullptr);
        // Borrowed from the handler, which keeps ownership: the pointer is good only as long as
        // the handler holds that object.
        plugin = VantrelLibHandler_Vantrel::Instance->nativeFunctionalities.get();
        ASSERT_NE(plugin, nullptr);
    }
    // gtest calls this even after a fatal failure in SetUp, so the shared settings are reset in
    // that case too.
    void TearDown() override {
        app::serviceOptions().dialogs = Policy::AnswerNo;
        engine::Application::clearQuitRequest();
    }
    void back() {
        engine::Input::pressBack();
        rt.step();
    }
    platform::NativeFunctionalities* plugin = nullptr;
};

}  // namespace

TEST_F(BackKeyTest, GamePagesLeaveByTheirBackButtons) {
    const int pages[] = {UIManager::kGarage, UIManager::kSettings, UIManager::kMissions,
                         UIManager::kPiggyBank};
    for (int page : pages) {
        ui->ShowScreen(page);
        // Gives the page one frame on screen before the key arrives.
        rt.step();
        back();
        EXPECT_EQ(ui->currentscreen, UIManager::kMenu) << "page " << page;
        EXPECT_FALSE(plugin->alert) << "page " << page;
    }
}

TEST_F(BackKeyTest, TheInstalledAppsComeFromTheShippedSetting) {
    // One id must be found and the other not, so a lookup with one fixed answer for both would
    // fail.
    EXPECT_TRUE(VantrelLibHandler_Vantrel::Instance->IsGameAlreadyInstalled("com.whatsapp"));
    EXPECT_FALSE(
        VantrelLibHandler_Vantrel::Instance->IsGameAlreadyInstalled("com.instagram.android"));
}

TEST_F(BackKeyTest, TheMenuAsksTheExitQuestion) {
    ASSERT_EQ(ui->currentscreen, UIManager::kMenu);
    back();
    ASSERT_TRUE(plugin->alert);
    EXPECT_EQ(plugin->alert->title, engine::Application::productName());
    EXPECT_EQ(plugin->alert->message, "Do you want to exit");
    plugin->answerAlert("yes");
    // The answer is given between frames, so one step is run before the quit request is read.
    rt.step();
    EXPECT_TRUE(engine::Application::isQuitRequested());
}

TEST_F(BackKeyTest, ARacePausesUntilTheExitQuestionIsAnswered) {
    rt.run(120);  // the map settles, then Play works
    ui->PlayClick();
    rt.run(10);
    ASSERT_EQ(ui->currentscreen, UIManager::kInRace);
    back();
    ASSERT_TRUE(plugin->alert);
    EXPECT_TRUE(GameController::ispaused);
    // The player's place on the track is compared by currentid: 60 frames must leave it equal
    // while the question is open, and 60 more must raise it after the answer "no".
    const int at = GameController::main->_player->currentid;
    rt.run(60);
    EXPECT_EQ(GameController::main->_player->currentid, at) << "the race stands still";
    plugin->answerAlert("no");
    rt.step();
    EXPECT_FALSE(GameController::ispaused);
    rt.run(60);
    EXPECT_GT(GameController::main->_player->currentid, at);
    EXPECT_FALSE(engine::Application::isQuitRequested());
}

TEST_F(BackKeyTest, AFrameworkPageOverAGamePageClosesFirst) {
    ui->ShowScreen(UIManager::kSettings);
    engine::GameObject* services = engine::GameObject::find("ServicesCanvas");
    ASSERT_NE(services, nullptr);
    engine::GameObject* languages = services->transform().find("LanguageSelection")->gameObject();
    // Opened by activating the object itself, without a click on the settings page.
    languages->setActive(true);
    // Each press removes one layer: first the language page, then the settings page, and the third
    // finds the menu and brings up the exit question.
    back();
    EXPECT_FALSE(languages->activeSelf());
    EXPECT_EQ(ui->currentscreen, UIManager::kSettings);
    back();
    EXPECT_EQ(ui->currentscreen, UIManager::kMenu);
    back();
    EXPECT_TRUE(plugin->alert);
}
