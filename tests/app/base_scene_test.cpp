// The base scene: its objects in their creation order, which of them survive the load of the
// game scene, the offline start reaching the game scene in its first frame, and the
// first-time reports sent once per local data record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>

#include "app/headless.hpp"
#include "engine/net.hpp"
#include "framework/common_data.hpp"
#include "framework/game_data_handler.hpp"
#include "framework/internet_handler.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "framework/toast_popup_script.hpp"
#include "platform/network_reachability.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/shipped_game.hpp"

namespace {

// Loads the base scene of the shipped game and checks what start-up creates, where it leads and
// what it reports, and also how the start-up settings are chosen. Loading builds the framework
// objects, which the tests reach through their static Instance pointers; the first frame of an
// offline start then moves on to the game scene, where the UI is found. Tests that look at the
// base scene itself therefore read it before stepping a frame. The table at the end changes the
// scene's document, which has to happen before the load.
class BaseSceneTest : public ::testing::Test, protected ShippedGame {
  protected:
    // Keeps the active objects without a parent, in the order forEachObject visits them. The
    // creation-order test depends on that order, so the names must not be sorted here.
    std::vector<std::string> rootNames() const {
        std::vector<std::string> names;
        rt.forEachObject([&](const engine::GameObject& o) {
            if (!o.transform().parent() && o.activeSelf()) names.push_back(o.name);
        });
        return names;
    }
    int activeBuildIndex() const { return engine::SceneManager::activeScene().buildIndex; }
};

}  // namespace

TEST_F(BaseSceneTest, TheFrameworkObjectsAreCreatedInOrderWithTheHubFirst) {
    engine::SceneManager::loadScene(app::kBaseScene);
    // Read before any frame is stepped, because the first step already moves on to the game scene.
    const auto names = rootNames();
    const std::vector<std::string> expected = {
        "PluginManager",        "StackManager",          "MainThread",
        "ServerDataHandler",    "GameDataHandler",       "InternetHandler",
        "AnalyticsHandler",     "CrashlyticsHandler",    "OneSignalHandler",
        "TrackInstallsHandler", "FacebookHandler",       "GooglePlayGamesHandler",
        "ToastCanvas",          "BridgeManager_Vantrel", "AppOpenAdManager",
        "AdmobHandler_Vantrel", "GifAdLoadingHandler",   "VantrelAdHandler_Vantrel",
        "LoadingScreen"};
    // Other roots may follow the listed ones. The ASSERT also protects the next line, where
    // begin() + expected.size() would run past the end of a shorter list.
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + expected.size()), expected);
    ASSERT_NE(PluginManager::Instance, nullptr);
    EXPECT_EQ(PluginManager::Instance->gameObject()->name, "PluginManager");
    EXPECT_EQ(PluginManager::Instance->NextScene, "GameScene");
    EXPECT_TRUE(PluginManager::Instance->toastPopUp);
}

TEST_F(BaseSceneTest, AnOfflineStartReachesTheGameSceneInItsFirstFrame) {
    // Created before the load so that lines logged while the scene is being built are captured as
    // well.
    LogCapture log;
    engine::SceneManager::loadScene(app::kBaseScene);
    rt.step();
    EXPECT_EQ(activeBuildIndex(), app::kGameScene);
    PluginManager* hub = PluginManager::Instance;
    ASSERT_NE(hub, nullptr);
    EXPECT_FALSE(hub->isInternetAvailable);
    EXPECT_EQ(hub->versionGate, "skipped");
    EXPECT_NE(hub->currentDateTime, PluginManager::kMinDateTime()) << "the device's clock";
    ASSERT_NE(ServerDataHandler::Instance, nullptr);
    EXPECT_FALSE(ServerDataHandler::Instance->isInitilized);
    EXPECT_EQ(ServerDataHandler::Instance->configSource, "scene");
    // The scene's record is the packaged document, without the fixed ad settings.
    EXPECT_EQ(ServerDataHandler::Instance->BaseData.InterstitialAdsShowingType,
              ADSHOWINGTYPE::ROTATIONAL);
    // 30 + 1/60 is about 30.0167. The tolerance of 0.0001 is far smaller than a frame, so a
    // missing or an extra step would fail.
    EXPECT_NEAR(hub->lastShown, 30 + 1 / 60.0f, 1e-4f) << "set, then one frame's step";
    const std::string text = log.text();
    EXPECT_NE(text.find("offline (no server address set)"), std::string::npos);
    EXPECT_EQ(engine::net::activeTransfers(), 0) << "nothing was sent";

    // The framework objects survive; the loading picture went with the base scene.
    rt.step();
    const auto names = rootNames();
    for (const char* kept : {"PluginManager", "StackManager", "MainThread", "ServerDataHandler",
                             "GameDataHandler", "InternetHandler", "ToastCanvas"})
        EXPECT_NE(std::find(names.begin(), names.end(), kept), names.end()) << kept;
    // The names were read again after the second step; the list from before the scene change would
    // prove nothing.
    EXPECT_EQ(std::find(names.begin(), names.end(), "LoadingScreen"), names.end());
    EXPECT_NE(GameController::main, nullptr);

    const nlohmann::json report = app::startupReport();
    ASSERT_TRUE(report.is_object());
    EXPECT_EQ(report["online"], false);
    EXPECT_EQ(report["config_source"], "scene");
    EXPECT_EQ(report["version_gate"], "skipped");
    // One frame of 1/60 s is 16.67 ms, reported in whole milliseconds as 17.
    EXPECT_EQ(report["ms_to_game_scene"], 17);
    // Arrays compare element by element, so the order 3, 1, 2 is checked as well as the values.
    EXPECT_EQ(report["base_data"]["InterstitialAds"], nlohmann::json::parse("[3, 1, 2]"));
}

TEST_F(BaseSceneTest, TheFirstTimeReportsGoOutOncePerRecord) {
    engine::SceneManager::loadScene(app::kBaseScene);
    rt.run(2);
    ui = GameController::main ? GameController::main->_ui : nullptr;
    ASSERT_NE(ui, nullptr);
    PluginManager* hub = PluginManager::Instance;
    // reachedPages may hold the same page more than once, so a report sent twice shows up as a
    // count of 2.
    auto count = [&](const std::string& page) {
        return std::count(hub->reachedPages.begin(), hub->reachedPages.end(), page);
    };
    EXPECT_EQ(count("First_time_menu_page"), 1);
    rt.run(70);  // the map settles
    ui->PlayClick();
    EXPECT_EQ(count("Game_play"), 1);
    // GameData is dereferenced on the next lines, so an empty one has to stop the test.
    ASSERT_TRUE(GameDataHandler::Instance->GameData);
    EXPECT_TRUE(GameDataHandler::Instance->GameData->isUniqueMenuPage);
    EXPECT_TRUE(GameDataHandler::Instance->GameData->isUniqueGamePlay);

    // Back to the menu: the record already holds both flags.
    engine::SceneManager::loadScene(app::kGameScene);
    rt.run(72);
    // The earlier ui belonged to the scene that was replaced, so it has to be fetched again before
    // the click.
    ui = GameController::main->_ui;
    ui->PlayClick();
    EXPECT_EQ(count("First_time_menu_page"), 1);
    EXPECT_EQ(count("Game_play"), 1);
}

TEST_F(BaseSceneTest, TheToastPanelSlidesInAndOut) {
    engine::SceneManager::loadScene(app::kBaseScene);
    rt.run(2);
    PluginManager* hub = PluginManager::Instance;
    ASSERT_TRUE(hub->toastPopUp);
    // The hub keeps ownership of the panel; this pointer is for reading its position.
    engine::GameObject* panel = hub->toastPopUp.get();
    hub->ShowToast("Added Coins Successfully");
    auto* text = panel->transform().find("Text")->gameObject()->getComponent<engine::Text>();
    EXPECT_EQ(text->text, "Added Coins Successfully");
    // The runs below add up from the ShowToast call: 30, 45, 65, 115 and 155 frames, which at 60 a
    // second are 0.5, 0.75, 1.08, 1.92 and 2.58 s. Changing one of them moves each later sample.
    const float start = panel->transform().localPosition.y;
    // Sample the slide at fixed frames after the call.
    rt.run(30);  // 0.5 s: the slide-in begins
    EXPECT_NEAR(panel->transform().localPosition.y, start, 1.0f);
    rt.run(15);  // 0.75 s: half-way, out-back has passed most of the way
    // Half-way in time, a linear slide from -250 to 250 would be at 0, so 150 tells the two curves
    // apart. Out-back overshoots its target and comes back, which is why the exact 250 is checked
    // only once the slide has ended.
    EXPECT_GT(panel->transform().localPosition.y, 150);
    rt.run(20);  // past 1 s: in
    EXPECT_FLOAT_EQ(panel->transform().localPosition.y, 250);
    rt.run(50);  // just before 2 s: still in
    EXPECT_FLOAT_EQ(panel->transform().localPosition.y, 250);
    rt.run(40);  // past 2.5 s: out again
    EXPECT_FLOAT_EQ(panel->transform().localPosition.y, -250);
}

// Each address is settled by itself: the flag first, then settings.json, then the scene. A time
// address that is not set is made from the chosen config address by putting time.php in place of
// its last path part, so a path of /c gives /time.php. A probe address that is not set is the
// config address itself.
TEST(StartupSettingsTest, TheCommandLineBeatsTheDataFolderWhichBeatsTheScene) {
    // The store is not passed to resolveStartup, which takes just the scene and the flags, so this
    // object has to live through the whole test to keep the data folder in place.
    TempStore store;
    const nlohmann::json scene = {{"config_url", "http://scene.example/config"},
                                  {"store_details_link", "https://store.example/details?id="}};
    struct Case {
        const char* name;
        nlohmann::json file;  // null: no settings.json
        // Filled by position: config, time and probe address, then offline. An empty optional
        // leaves the choice to the file and the scene.
        app::StartupSettings flags;
        const char* config;
        const char* time;
        const char* probe;
        // The flags do not simply override this one: in the "flags" case the file says true, the
        // command line says false, and the result is true.
        bool offline;
    } cases[] = {
        {"scene only",
         nullptr,
         {},
         "http://scene.example/config",
         "http://scene.example/time.php",
         "http://scene.example/config",
         false},
        {"data folder",
         {{"config_url", "http://127.0.0.1:8080/c"}, {"probe_url", "http://p/"}},
         {},
         "http://127.0.0.1:8080/c",
         "http://127.0.0.1:8080/time.php",
         "http://p/",
         false},
        {"flags",
         {{"config_url", "http://file/c"}, {"offline", true}},
         {std::string("http://flag:1/c"), std::string("http://t/time.php"), std::nullopt, false},
         "http://flag:1/c",
         "http://t/time.php",
         "http://flag:1/c",
         true},
        {"a wrong field in the file is ignored alone",
         {{"config_url", 5}, {"probe_url", "http://p/"}},
         {},
         "http://scene.example/config",
         "http://scene.example/time.php",
         "http://p/",
         false},
        {"broken file is ignored",
         "not an object",
         {},
         "http://scene.example/config",
         "http://scene.example/time.php",
         "http://scene.example/config",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = store.folder() / "settings.json";
        // The cases share one folder, so without this a case with no file would read the settings
        // of the case before it. Removing a file that does not exist is no error, which the first
        // case needs.
        std::filesystem::remove(file);
        // The "broken file" text is dumped with its quotes, which makes it valid JSON of the wrong
        // type: that case checks that something other than an object is ignored, not that a parse
        // error is.
        if (!c.file.is_null()) std::ofstream(file) << c.file.dump();
        const app::EffectiveStartup s = app::resolveStartup(scene, c.flags);
        EXPECT_EQ(s.configUrl, c.config);
        EXPECT_EQ(s.timeUrl, c.time);
        EXPECT_EQ(s.probeUrl, c.probe);
        EXPECT_EQ(s.offline, c.offline);
        // No case sets this link in the file or the flags, so the scene's value has to come
        // through unchanged each time.
        EXPECT_EQ(s.storeDetailsLink, "https://store.example/details?id=");
    }
    // Nothing set anywhere: no address at all, so start-up is offline.
    std::filesystem::remove(store.folder() / "settings.json");
    // With no config address there is nothing to derive from, so the time and probe addresses must
    // stay empty too and not become a bare time.php.
    const app::EffectiveStartup none = app::resolveStartup(nlohmann::json::object(), {});
    EXPECT_TRUE(none.configUrl.empty() && none.timeUrl.empty() && none.probeUrl.empty());
}

TEST(StartupSettingsTest, ReachabilityIsTheProbesAnswerUnlessSet) {
    // Both values are static and outlast a test, so the override is cleared first; otherwise one
    // that is still set would hide the probe's answer.
    platform::NetworkReachability::setOverride(std::nullopt);
    platform::NetworkReachability::setProbeResult(true);
    EXPECT_TRUE(platform::NetworkReachability::IsReachable());
    // The probe still says true here, so a false answer shows that the override wins.
    platform::NetworkReachability::setOverride(false);
    EXPECT_FALSE(platform::NetworkReachability::IsReachable());
    platform::NetworkReachability::setOverride(std::nullopt);
    platform::NetworkReachability::setProbeResult(false);
    EXPECT_FALSE(platform::NetworkReachability::IsReachable());
}

TEST_F(BaseSceneTest, FirstCompletionsOfTheListedLevelsAreReportedOncePerRecord) {
    engine::SceneManager::loadScene(app::kBaseScene);
    rt.run(2);
    ui = GameController::main->_ui;
    PluginManager* hub = PluginManager::Instance;
    auto reports = [&](const std::string& page) {
        return std::count(hub->reachedPages.begin(), hub->reachedPages.end(), page);
    };
    for (int level : {1, 2, 3, 4, 5, 10, 20, 25, 30, 31}) {
        SCOPED_TRACE(level);
        // The level is set directly and its completion called by hand, so no race has to be
        // played.
        GameController::setCurrentMissionId(level);
        ui->LevelComplete();
        ui->LevelComplete();  // the same completion seen again
        const std::string page = "Level_" + std::to_string(level) + "_Complete";
        // A new GameData tells which levels are listed: LevelCompletedFlag returns null for the
        // others, which must send no report at all. The temporary object is gone after this
        // statement, so its pointer is compared with null and not kept.
        const bool listed = GameData{}.LevelCompletedFlag(level) != nullptr;
        EXPECT_EQ(reports(page), listed ? 1 : 0);
        // This time the flag is read from the live record, which must remember the completion; a
        // level that is not listed has no flag to check.
        if (bool* flag = GameDataHandler::Instance->GameData->LevelCompletedFlag(level)) {
            EXPECT_TRUE(*flag);
        }
    }
}

namespace {

// One wrong field in the base scene's document: it keeps its built-in value, logged with the
// document, the key and what was expected; the rest of the document is read as shipped.
struct SceneField {
    const char* name;
    // A JSON pointer, with a slash before each key: "/net/max_redirects" is the key max_redirects
    // inside net.
    const char* pointer;   // in the base scene's document
    nlohmann::json value;  // discarded: the key is removed
    const char* logged;
    std::function<void()> check;  // after the base scene is built
};

// gtest calls this to print a table row and finds it by argument-dependent lookup, so it has to
// stay in the same namespace as SceneField. Without it the row would be printed as raw bytes.
void PrintTo(const SceneField& f, std::ostream* os) {
    *os << f.name;
}

// gtest builds a new fixture for each row, and with it a new ShippedGame, so a row starts from its
// own game.
class BaseSceneField : public ::testing::TestWithParam<SceneField>, protected ShippedGame {};

TEST_P(BaseSceneField, CostsOnlyThatField) {
    const SceneField& c = GetParam();
    const nlohmann::json::json_pointer at(c.pointer);
    // A reference, so the change reaches the document that the scene load reads; editing a copy
    // would leave the shipped values in place.
    nlohmann::json& scene = content.framework.scene;
    // Removing a key goes through its parent: for "/hub" the parent is the whole document and the
    // key is "hub".
    if (c.value.is_discarded())
        scene[at.parent_pointer()].erase(at.back());
    else
        scene[at] = c.value;
    LogCapture log;
    engine::SceneManager::loadScene(app::kBaseScene);
    // Runs straight after the load, with no frame stepped, so it sees the values as the scene was
    // built.
    c.check();
    EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.logged << "\n" << log.text();
    // The scene load writes these limits and they are shared by the whole process, so they go back
    // to the built-in ones before the next test.
    engine::net::defaultLimits() = {};
}

// Returns a reference into the handler's own record, so it needs a loaded base scene and must not
// be kept beyond it; the checks call it again for each value.
const CommonData& loaded() {
    return ServerDataHandler::Instance->CommonData;
}

// A row can check two sides: the wrong field has its built-in value and a neighbour is still read
// from the document. In the redirects row, maxRedirects falls back to 5 while the connect time-out
// is 4000.
INSTANTIATE_TEST_SUITE_P(
    Table, BaseSceneField,
    ::testing::Values(
        SceneField{"next scene a number", "/hub/NextScene", 5,
                   R"(framework/base_scene.json: "hub.NextScene" should be a text, not 5)",
                   [] {
                       EXPECT_EQ(PluginManager::Instance->NextScene, "GameScene");
                       EXPECT_FALSE(PluginManager::Instance->isPotraitGame);
                   }},
        SceneField{
            "negative redirects", "/net/max_redirects", -1,
            R"(framework/base_scene.json: "net.max_redirects" should be a whole number from 0 to 100, not -1)",
            [] {
                EXPECT_EQ(engine::net::defaultLimits().maxRedirects, 5);
                EXPECT_EQ(engine::net::defaultLimits().connectTimeoutMs, 4000);
                EXPECT_EQ(engine::net::defaultLimits().maxBodyBytes, 1048576u);
            }},
        SceneField{
            "time-out a text", "/net/connect_timeout_ms", "soon",
            R"(framework/base_scene.json: "net.connect_timeout_ms" should be a whole number from 1 to)",
            [] {
                // Compared with a newly built Limits instead of a number, so the check follows the
                // built-in value if that changes.
                EXPECT_EQ(engine::net::defaultLimits().connectTimeoutMs,
                          engine::net::Limits{}.connectTimeoutMs);
                EXPECT_EQ(engine::net::defaultLimits().totalTimeoutMs, 10000);
            }},
        SceneField{
            "a body limit past 1 GiB", "/net/max_body_bytes", 1e12,
            R"(framework/base_scene.json: "net.max_body_bytes" should be a whole number from 0 to 1073741824)",
            [] {
                // A value past the range is refused, not cut down to the nearest allowed one, so
                // the built-in limit is expected here.
                EXPECT_EQ(engine::net::defaultLimits().maxBodyBytes,
                          engine::net::Limits{}.maxBodyBytes);
                EXPECT_EQ(engine::net::defaultLimits().lowSpeedSeconds, 5);
            }},
        SceneField{
            "probe time-out out of range", "/probe/timeOut", 1e9,
            R"(framework/base_scene.json: "probe.timeOut" should be a number from 0.1 to 3600)",
            [] { EXPECT_FLOAT_EQ(InternetHandler::Instance->timeOut, 10); }},
        SceneField{
            "a CommonData link a number", "/CommonData/MenuAd/VantrelAd/PackageName", 7,
            R"(framework/base_scene.json: "CommonData.MenuAd.VantrelAd.PackageName" should be a text)",
            [] {
                // The fallback reaches just the one text deep inside MenuAd: the list beside it
                // still has its three entries, and MoreGames one level up is read as well.
                EXPECT_EQ(loaded().MenuAd.VantrelAd.PackageName,
                          CommonData::Defaults().MenuAd.VantrelAd.PackageName);
                EXPECT_EQ(loaded().MenuAd.excludeMenuAds.size(), 3u);
                EXPECT_EQ(loaded().MoreGames, "com.lanerush.nights");
            }},
        SceneField{
            "a CommonData list of numbers",
            "/CommonData/MiniMoreGames/miniGamesPkg",
            {1, 2},
            R"(framework/base_scene.json: "CommonData.MiniMoreGames.miniGamesPkg" should be a list of texts)",
            [] {
                // A list with wrong entries is replaced by the whole built-in list; it is not left
                // empty.
                EXPECT_EQ(loaded().MiniMoreGames.miniGamesPkg,
                          CommonData::Defaults().MiniMoreGames.miniGamesPkg);
                EXPECT_EQ(loaded().ExitPage.Landscape_Link, "https://lanerush.example.com/exit");
            }},
        SceneField{"no hub section", "/hub", nlohmann::json(nlohmann::json::value_t::discarded), "",
                   [] { EXPECT_EQ(PluginManager::Instance->NextScene, "GameScene"); }}),
    [](const ::testing::TestParamInfo<SceneField>& info) {
        // gtest accepts only letters, digits and underscores in a parameter's name, and the names
        // must differ within the suite. "next scene a number" becomes next_scene_a_number, so two
        // rows must not differ in punctuation alone.
        std::string name = info.param.name;
        // Taken by reference so that the change lands in name; the cast in the test below is
        // needed because isalnum is undefined for a negative char.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace
