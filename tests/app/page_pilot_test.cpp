// The page pilot taps through the real result pages of the game scene as a player would, and
// the headless report carries each level's coins and rank title after the pages' flow.
#include <gtest/gtest.h>

#include <fstream>

#include "app/game_content.hpp"
#include "app/game_scene.hpp"
#include "app/headless.hpp"
#include "app/page_pilot.hpp"
#include "engine/engine.hpp"
#include "engine/physics.hpp"
#include "race/game_controller.hpp"
#include "screens/ui_manager.hpp"
#include "tests/support/temp_store.hpp"

namespace {

// Steps the pilot from inside the frame, as the level runner does.
class PilotDriver : public engine::Behaviour {
  public:
    PagePilot pilot;
    // Stays off until runUntilReload turns it on, so no button is tapped while a test is still
    // loading the scene and setting its counters.
    bool on = false;
    void Update() override {
        // The driver outlives scene loads, so it can update when there is no controller or page
        // manager; both are checked before the pilot gets the pages.
        if (on && GameController::main && GameController::main->_ui)
            pilot.step(*GameController::main->_ui);
    }
};

class PagePilotRun : public ::testing::Test {
  protected:
    // Missions, coins, keys and the UI state live in statics that outlast a test, so they are
    // reset before a scene is loaded.
    void SetUp() override {
        engine::Log::initConsole();
        GameController::ResetStatics();
        UIManager::ResetStatics();
    }
    // Loads the game scene for level m + 1.
    void load(int m) {
        // Missions count from zero here: load(4) prepares level 5.
        GameController::setCurrentMissionId(m);
        app::registerScenes(content);
        engine::GameObject* d = engine::GameObject::create("PilotDriver");
        // The driver must survive the load below and the reload that ends the flow, because the
        // tests read the pilot's taps after that reload.
        engine::dontDestroyOnLoad(d);
        driver = d->addComponent<PilotDriver>();
        engine::SceneManager::loadScene(app::kGameScene);
        rt.step();
        // The flow ends by loading a scene again, so the handle is kept to tell one load from the
        // next, which a build index could not do for the same scene.
        handle = engine::SceneManager::activeScene().handle;
    }
    // Runs frames until the pages reload the scene (or `seconds` pass); returns the seconds.
    float runUntilReload(float seconds) {
        driver->on = true;
        // Time is counted in frames at 60 a second, not by the clock: a reload seen at f = 450
        // returns 7.5.
        for (int f = 0; f < static_cast<int>(seconds * 60); ++f) {
            rt.step();
            if (engine::SceneManager::activeScene().handle != handle) return f / 60.0f;
        }
        // A time-out gives a negative value, so the callers' check for more than 0 fails instead
        // of taking the limit for a result.
        return -1;
    }

    TempStore store;
    GameContent content = GameContent::load(GameContent::defaultFolder());
    engine::Runtime rt{engine::Runtime::Options{11}};
    // The physics world is built on the runtime, so it is declared after it and is destroyed
    // before it.
    engine::PhysicsWorld physics{rt};
    PilotDriver* driver = nullptr;
    int handle = 0;
};

// Drives the longest flow: three keys open three chests, and the rank and vehicle pages follow the
// payout. The list is compared in order, so a page that comes early, late or twice fails the test.
TEST_F(PagePilotRun, CompletionAtLevelFiveWithThreeKeysPassesEveryPage) {
    load(4);
    GameController::setCurrentMissionId(5);  // the controller counts the level first
    GameController::setKeysAvailable(3);
    GameController::setCoins(1000);
    GameController::main->levelgainedcoins = 100;
    GameController::main->ShowLevelComplete();
    ASSERT_GT(runUntilReload(60), 0) << "the flow ends in the menu";
    const std::vector<std::string> expected = {
        "GiftBox/Panel/Chests/Gift1", "GiftBox/Panel/Chests/Gift2",   "GiftBox/Panel/Chests/Gift3",
        "GiftBox/Panel/NoThanks",     "LevelComplete/Panel/Collect",  "RankUp/Panel/Continue",
        "VehicleUnlock/Panel/Claim",  "VehicleUnlock/Panel/Continue", "Rank/Panel/Close",
        "SpecialOffer/Panel/Close"};
    EXPECT_EQ(driver->pilot.taps(), expected);
    EXPECT_EQ(driver->pilot.fingerTaps(), static_cast<int>(expected.size()))
        << "every button is on top where it is drawn";
    // The start balance of 1000 and the 100 earned make 1100; what lies above that came from the
    // three chests. The bounds amount to 25 to 100 a chest on average, in steps of 25: a balance
    // of 1250 leaves 150 and passes.
    const int chests = GameController::Coins() - 1100;
    EXPECT_GE(chests, 75);
    EXPECT_LE(chests, 300);
    EXPECT_EQ(chests % 25, 0);
    EXPECT_EQ(GameController::KeysAvailable(), 0);
    EXPECT_EQ(GameController::RankRateDispId(), 1);
    EXPECT_EQ(GameController::SelectedVehicle(), 2) << "the prize vehicle was claimed";
}

// With no keys set and no rank or vehicle due, two taps are expected. The payout is 50 + 70 = 120;
// a doubled one would give 50 + 140 = 190.
TEST_F(PagePilotRun, AnOrdinaryCompletionCollectsAndClosesTheRankPage) {
    load(2);
    GameController::setCurrentMissionId(3);
    GameController::setCoins(50);
    GameController::main->levelgainedcoins = 70;
    GameController::main->ShowLevelComplete();
    ASSERT_GT(runUntilReload(30), 0);
    EXPECT_EQ(driver->pilot.taps(),
              (std::vector<std::string>{"LevelComplete/Panel/Collect", "Rank/Panel/Close"}));
    EXPECT_EQ(GameController::Coins(), 120) << "the plain payout, not the doubled one";
}

TEST_F(PagePilotRun, AFailedLevelWaitsForTheCountdown) {
    load(3);
    GameController::setKeysAvailable(1);
    // The one key counts as picked up during this level, so failing has to take it back and leave
    // 0.
    GameController::main->iskeycollected = true;
    GameController::main->ShowFailUi();
    const float t = runUntilReload(30);
    // 7.5 seconds are 450 frames, and the tolerance of 0.05 allows three frames either way.
    EXPECT_NEAR(t, 7.5f, 0.05f) << "no tap: the countdown runs out and the menu returns";
    EXPECT_TRUE(driver->pilot.taps().empty());
    EXPECT_EQ(GameController::KeysAvailable(), 0);
}

TEST(PagePilotReport, AutoplayReportsCoinsAndRankTitleAfterEachLevelsFlow) {
    engine::Log::initConsole();
    TempStore store;
    app::RunOptions o;
    o.levels = 3;
    o.seed = 3;
    o.quiet = true;
    // The report goes into the temporary store's folder, so a run leaves nothing in the working
    // directory.
    o.report = store.folder() / "report.json";
    nlohmann::json r = app::runAutoplay(o);
    ASSERT_EQ(r["levels"].size(), 3u);
    int previous = 0;
    for (const auto& l : r["levels"]) {
        ASSERT_TRUE(l.contains("coins"));
        ASSERT_TRUE(l.contains("rank_title"));
        const int coins = l["coins"];
        if (l["result"] == "complete") {
            // A lower bound, because chests can add to the payout: from 40 coins with 30 gained,
            // 70 or more passes.
            EXPECT_GE(coins, previous + l["levelgainedcoins"].get<int>())
                << "a completed level pays at least what it earned by its end";
        } else {
            EXPECT_EQ(coins, previous) << "a failed level pays nothing";
        }
        EXPECT_EQ(l["rank_title"], 0) << "the first title lasts five levels";
        previous = coins;
    }
    // The stored balance must match the last level's report; a missing key reads as 0.
    EXPECT_EQ(r["prefs"].value("GCOins", 0), previous);
}

}  // namespace
