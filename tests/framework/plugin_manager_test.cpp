// The hub's own operations: the server-time text, the store links, the rate and share
// invitations with their conditions, toasts with and without a panel or bridge, delayed
// toasts on game time, and the version gate's cases.
#include <gtest/gtest.h>

#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "framework/bridge_manager_vantrel.hpp"
#include "framework/game_data_handler.hpp"
#include "framework/lazy_load.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "framework/toast_popup_script.hpp"
#include "tests/support/fake_native_bridge.hpp"
#include "tests/support/temp_store.hpp"

// Checks the time conversions without a runtime, and the rest on a live hub whose effects show up
// in the fake bridge's lists, the hub's requests and toasts, and versionGate. HubTest lets
// start-up finish offline in SetUp; its tests then change the configuration and call the hub
// directly. The lazy-load and start-up tests build their own runtime. Delays are counted in
// frames, where sixty make one second.
TEST(ServerTime, TheReplyReadsDayMonthYearHashHourMinuteSecond) {
    struct Case {
        const char* text;
        const char* expected;  // nullptr: refused
    } cases[] = {
        {"24-12-2026#10:20:30", "2026-12-24 10:20:30"},
        {"1-1-2000#0:0:0", "2000-01-01 00:00:00"},
        {"29-02-2024#23:59:59", "2024-02-29 23:59:59"},
        {"29-02-2026#12:00:00", nullptr},  // no such day
        {"24-12-2026#24:00:00", nullptr},
        {"24-13-2026#10:20:30", nullptr},
        {"24-12-2026", nullptr},
        {"24-12-2026#10:20", nullptr},
        {"24-12-2026#10:20:30#1", nullptr},
        {"2026-12-24 10:20:30", nullptr},
        {" 24-12-2026#10:20:30", nullptr},
        {"24-12-2026#10:20:30\n", nullptr},
        {"aa-12-2026#10:20:30", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto t = PluginManager::StringToDateTime(c.text);
        // A refused text gives an empty optional. An accepted one is formatted back, which
        // reorders and pads it: 1-1-2000#0:0:0 becomes 2000-01-01 00:00:00.
        if (!c.expected) {
            EXPECT_FALSE(t);
        } else {
            ASSERT_TRUE(t);
            EXPECT_EQ(PluginManager::FormatDateTime(*t), c.expected);
        }
    }
}

namespace {

// The fake bridge sits on the hub's own object in place of the native one, so a test can read
// which alerts and toasts the hub asked for.
class HubTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Log::initConsole();
        // The GameObject alias is declared further down; that works because member function bodies
        // see the whole class.
        GameObject* hubObj = GameObject::create("PluginManager");
        hub = hubObj->addComponent<PluginManager>();
        bridge = hubObj->addComponent<FakeNativeBridge>();
        loader = GameObject::create("ServerDataHandler")->addComponent<ServerDataHandler>();
        data = GameObject::create("GameDataHandler")->addComponent<GameDataHandler>();
        rt.step();  // start-up runs offline; no next scene is set, so it stays here
    }
    using GameObject = engine::GameObject;

    TempStore store;
    engine::Runtime rt;
    PluginManager* hub = nullptr;
    FakeNativeBridge* bridge = nullptr;
    ServerDataHandler* loader = nullptr;
    GameDataHandler* data = nullptr;
};

}  // namespace

TEST_F(HubTest, OfflineStartUpLoadsTheLocalDataAndSkipsTheVersionGate) {
    EXPECT_FALSE(hub->isInternetAvailable);
    EXPECT_EQ(hub->versionGate, "skipped");
    EXPECT_TRUE(data->GameData);
    EXPECT_TRUE(bridge->alerts.empty());
}

TEST_F(HubTest, TheVersionGateComparesTheTextsExactly) {
    struct Case {
        bool online;
        const char* published;
        const char* gate;
    } cases[] = {
        {true, "1.0.0", "passed"}, {true, "1.0.1", "dialog"},   {true, "1.0.0 ", "dialog"},
        {true, "", "passed"},      {false, "9.9.9", "skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.published) + (c.online ? " online" : " offline"));
        // Alerts pile up over the cases, and each case expects one or none.
        bridge->alerts.clear();
        hub->isInternetAvailable = c.online;
        loader->BaseData.version.armv7 = c.published;
        hub->CheckGameUpdatedVersion();
        EXPECT_EQ(hub->versionGate, c.gate);
        EXPECT_EQ(bridge->alerts.size(), std::string(c.gate) == "dialog" ? 1u : 0u);
    }
}

TEST_F(HubTest, MoreGamesTellsAPackageFromAPublisher) {
    // A package id leads to the details page, while a publisher's name becomes a search with the
    // pub: prefix.
    loader->CommonData.MoreGames = "com.example.game";
    hub->MoreGames();
    loader->CommonData.MoreGames = "Lane Rush Studio";
    hub->MoreGames();
    hub->RateUS();
    // Only the last three requests belong to this test; each of the three calls must have added
    // one, or the range would be wrong.
    const std::vector<std::string> opened(hub->requests.end() - 3, hub->requests.end());
    EXPECT_EQ(opened, (std::vector<std::string>{
                          "open:market://details?id=com.example.game",
                          "open:market://search?q=pub:Lane Rush Studio",
                          "open:market://details?id=" + engine::Application::identifier()}));
}

TEST_F(HubTest, TheRateInvitationAppearsOnlyWhenEveryConditionHolds) {
    struct Case {
        const char* name;
        bool enabled;
        int level;
        bool rated;
        bool shown;
    } cases[] = {
        {"listed level", true, 7, false, true},
        {"already rated", true, 7, true, false},
        {"switched off", false, 7, false, false},
        {"level not listed", true, 8, false, false},
    };
    // Level 7 is listed and 8 is not. Each refused case changes one condition of the first case,
    // so it shows that this condition alone is enough to stop the invitation.
    loader->BaseData.RatePopUp.levelNumbers = {3, 7, 10};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bridge->alerts.clear();
        loader->BaseData.RatePopUp.isEnabled = c.enabled;
        data->GameData->isRated = c.rated;
        hub->ShowRatePopUp(c.level);
        // This has to be an ASSERT, because the checks below index the first alert.
        ASSERT_EQ(bridge->alerts.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(bridge->alerts[0].message, "Please Rate this game");
            EXPECT_EQ(bridge->alerts[0].yes, "Rate US");
            EXPECT_EQ(bridge->alerts[0].type, NativeDialogType::RATEPOPUP);
        }
    }
}

TEST_F(HubTest, TheShareInvitationUsesTheConfiguredMessageAndLevels) {
    loader->BaseData.SharePopUp.levelNumbers = {5, 8, 9};
    loader->BaseData.SharePopUp.message = "Race your friends";
    // Level 6 lies between 5 and 8 but is not listed, so levels are matched one by one and not as
    // a range.
    hub->ShowSharePopUp(6);
    EXPECT_TRUE(bridge->alerts.empty());
    hub->ShowSharePopUp(8);
    ASSERT_EQ(bridge->alerts.size(), 1u);
    EXPECT_EQ(bridge->alerts[0].message, "Race your friends");
    EXPECT_EQ(bridge->alerts[0].yes, "Share");
    EXPECT_EQ(bridge->alerts[0].type, NativeDialogType::SHAREPOPUP);
}

TEST_F(HubTest, WithoutAPanelAToastGoesToTheBridgeAndWithoutABridgeNowhere) {
    hub->ShowToast("Internet Not Available");
    EXPECT_EQ(bridge->nativeToasts, std::vector<std::string>{"Internet Not Available"});
    // Only the bridge component is destroyed, and the hub stays. The step completes the removal
    // before Bridge() is checked.
    engine::destroy(bridge);
    rt.step();
    EXPECT_EQ(PluginManager::Bridge(), nullptr);
    hub->ShowToast("Please Wait Ad Loading");  // nothing to show it; still recorded
    EXPECT_EQ(hub->toasts.back(), "Please Wait Ad Loading");
    // These two calls have no expectation; they only have to return when there is no bridge.
    hub->ShowLoading();
    hub->NativeShare(NativeShare::COMMON);
}

TEST_F(HubTest, ADelayedToastWaitsForGameTime) {
    hub->startCoroutine(hub->ShowDelayToast(2, "later"));
    engine::Time::setTimeScale(0);
    rt.run(200);
    EXPECT_TRUE(bridge->nativeToasts.empty()) << "no game time passed";
    engine::Time::setTimeScale(1);
    // Two seconds are 120 frames. After 119 the toast is still due, and two more frames take it
    // past the mark; the 200 frames at scale 0 count for nothing.
    rt.run(119);
    EXPECT_TRUE(bridge->nativeToasts.empty());
    rt.run(2);
    EXPECT_EQ(bridge->nativeToasts, std::vector<std::string>{"later"});
}

TEST_F(HubTest, IsRatedReadsTheStoreKeyOnly) {
    // The flag in the game data, which stops the rate invitation, is separate from the RATED key
    // that IsRated reads.
    data->GameData->isRated = true;
    EXPECT_FALSE(hub->IsRated());
    engine::Prefs::setInt("RATED", 1);
    EXPECT_TRUE(hub->IsRated());
}

TEST_F(HubTest, TheCurrentTimeRunsOnFromTheServerTimeInRealSeconds) {
    hub->currentDateTime = *PluginManager::StringToDateTime("24-12-2026#10:20:30");
    // 1200 frames are 20 seconds, half of them at scale 0, so 10:20:30 becomes 10:20:50.
    rt.run(600);
    engine::Time::setTimeScale(0);
    rt.run(600);  // paused game time still counts
    EXPECT_EQ(PluginManager::FormatDateTime(hub->CurrentDateTime()), "2026-12-24 10:20:50");
    // The time scale is global, so it is put back for the tests that follow.
    engine::Time::setTimeScale(1);
}

TEST(LazyLoadTest, TheObjectAppearsAfterTheDelayEachTimeThePageOpens) {
    engine::Runtime rt;
    engine::GameObject* page = engine::GameObject::create("Page");
    engine::GameObject* go = engine::GameObject::create("Close", &page->transform());
    // The page is inactive while the component is added, so GO and TimeDelay are set before it
    // first wakes.
    page->setActive(false);
    auto* lazy = page->addComponent<LazyLoad>();
    lazy->GO = go;
    lazy->TimeDelay = 1;
    page->setActive(true);  // wakes: hidden, then the delayed show is set
    EXPECT_FALSE(go->activeSelf());
    // One second is 60 frames: 59 fall short and two more pass it.
    rt.run(59);
    EXPECT_FALSE(go->activeSelf());
    rt.run(2);
    EXPECT_TRUE(go->activeSelf());
    page->setActive(false);
    EXPECT_FALSE(go->activeSelf());
    page->setActive(true);
    rt.run(30);
    page->setActive(false);  // closed before the delay: the show is cancelled
    page->setActive(true);
    // 70 frames have passed since the first of these two openings but only 40 since the second, so
    // a leftover show would already have fired. Thirty more bring the second to 70 and the object
    // appears.
    rt.run(40);
    EXPECT_FALSE(go->activeSelf()) << "the first opening's show was cancelled";
    rt.run(30);
    EXPECT_TRUE(go->activeSelf());
}

TEST_F(HubTest, ASecondHubRemovesItselfWithoutRunningStartUpAgain) {
    bool built = false;
    engine::SceneManager::registerScene("Elsewhere", [&] { built = true; });
    auto* second = GameObject::create("PluginManager")->addComponent<PluginManager>();
    // NextScene is set before the second hub's first step, so if its start-up ran, the scene would
    // be built within the three frames.
    second->NextScene = "Elsewhere";
    rt.run(3);
    EXPECT_EQ(PluginManager::Instance, hub);
    EXPECT_FALSE(built);
}

TEST_F(HubTest, WithAPanelTheRewardBridgePutsTheMessageOnThePanelsFirstText) {
    GameObject* panel = GameObject::create("ToastPanel");
    GameObject* box = GameObject::create("Box", &panel->transform());
    // The text sits two levels below the panel, so it has to be searched for deeper than the
    // direct children.
    auto* message = GameObject::create("Message", &box->transform())->addComponent<engine::Text>();
    panel->addComponent<ToastPopupScript>();
    GameObject::create("BridgeManager")->addComponent<BridgeManager_Vantrel>();
    // Setting the panel is what turns ShowToast away from the native toast.
    hub->toastPopUp = panel;
    hub->ShowToast("Reward Collected");
    EXPECT_EQ(message->text, "Reward Collected");
    EXPECT_TRUE(bridge->nativeToasts.empty()) << "the panel shows it, not the native toast";
}

TEST(HubStartUp, OnlineTheWayIntoTheGameGoesThroughTheMenuAdScene) {
    struct Case {
        const char* name;
        bool online;
        std::string menuAdScene;
        bool fromBase;
        const char* reached;
    };
    // The menu-ad scene is used only when the hub is online, the name is not empty and the active
    // scene is not already that one. The last case keeps the hub from loading the same scene again
    // instead of the game.
    const Case cases[] = {
        {"online from the base scene", true, "LoadingScene", true, "LoadingScene"},
        {"offline from the base scene", false, "LoadingScene", true, "GameScene"},
        {"online, no menu-ad scene", true, "", true, "GameScene"},
        {"online from the menu-ad scene itself", true, "LoadingScene", false, "GameScene"},
    };
    engine::Log::initConsole();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempStore store;
        engine::Runtime rt;
        engine::SceneManager::registerScene("BaseScene", [] {});
        engine::SceneManager::registerScene("LoadingScene", [] {});
        engine::SceneManager::registerScene("GameScene", [] {});
        engine::SceneManager::loadScene(c.fromBase ? "BaseScene" : "LoadingScene");
        rt.step();
        engine::GameObject* hubObj = engine::GameObject::create("PluginManager");
        // The hub must outlive the scene change that it asks for itself.
        engine::dontDestroyOnLoad(hubObj);
        auto* hub = hubObj->addComponent<PluginManager>();
        // Start-up runs here with no next scene set, so it stays put. The fields are filled in
        // afterwards and LoadNextScene is called directly, which tests the choice without a real
        // connection.
        rt.step();
        hub->NextScene = "GameScene";
        hub->MenuAdScene = c.menuAdScene;
        hub->isInternetAvailable = c.online;
        hub->LoadNextScene();
        rt.step();
        EXPECT_EQ(engine::SceneManager::activeScene().name, c.reached);
    }
}
