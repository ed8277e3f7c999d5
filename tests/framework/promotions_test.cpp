// The maker's own promotions: when the kept picture and video are fetched again, the
// carousel's paging, and the menu ad's way into the game.
#include <gtest/gtest.h>

#include "ads/gif_ad_loading_handler.hpp"
#include "ads/menu_ad_handler_vantrel.hpp"
#include "ads/promotion_download_rule.hpp"
#include "ads/slider_menu_ad_handler.hpp"
#include "ads/slider_view_vantrel.hpp"
#include "ads/vantrel_ad_handler_vantrel.hpp"
#include "engine/app.hpp"
#include "engine/engine.hpp"
#include "engine/ui.hpp"
#include "framework/main_thread.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "platform/network_reachability.hpp"
#include "tests/support/temp_store.hpp"

using Rule = PromotionDownloadRule;
using namespace std::chrono;

// The decision takes today as an argument, so the table uses a fixed day and gives the same
// results whenever it runs.
TEST(PromotionDownloadRule, DecidesByPackageAndDate) {
    const Rule::Date today = sys_days{year{2026} / December / 24};
    struct Case {
        const char* name;
        std::optional<std::string> package;
        std::optional<std::string> time;
        Rule::Decision decision;
    };
    // The package is compared first: "com.other" downloads although its date is today. With the
    // same package an earlier date downloads, while today or a later date is ready. A text that is
    // not a full, real date stops the check: "12/24/2026" lacks the time part that the slash form
    // needs, and February 30 does not exist. The dash form is accepted with or without a time.
    const Case cases[] = {
        {"first run", std::nullopt, std::nullopt, Rule::Decision::Download},
        {"another game promoted", "com.other", "12/24/2026 00:00:00", Rule::Decision::Download},
        {"no stored time", "com.promo", std::nullopt, Rule::Decision::Download},
        {"downloaded yesterday", "com.promo", "12/23/2026 00:00:00", Rule::Decision::Download},
        {"downloaded today", "com.promo", "12/24/2026 00:00:00", Rule::Decision::Ready},
        {"dash form today", "com.promo", "2026-12-24", Rule::Decision::Ready},
        {"dash form with a time, last week", "com.promo", "2026-12-17 08:30:00",
         Rule::Decision::Download},
        {"a month wraps", "com.promo", "11/30/2026 00:00:00", Rule::Decision::Download},
        {"neither slash nor dash", "com.promo", "yesterday", Rule::Decision::Stop},
        {"slash form not exact", "com.promo", "12/24/2026", Rule::Decision::Stop},
        {"no such day", "com.promo", "02/30/2026 00:00:00", Rule::Decision::Stop},
        {"a date in the future", "com.promo", "12/25/2026 00:00:00", Rule::Decision::Ready},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rule::Decide(c.package, "com.promo", c.time, today), c.decision);
    }
}

TEST(PromotionDownloadRule, TheWrittenDateReadsBack) {
    // The days cover zero padding at January 1, the end of a year in another century and the leap
    // day of 2028.
    for (const Rule::Date day : {sys_days{year{2026} / January / 1}, sys_days{year{1999} / 12 / 31},
                                 sys_days{year{2028} / February / 29}}) {
        const std::string text = Rule::Format(day);
        // The slash form has ten characters of date, a space and eight of time, as in "12/24/2026
        // 00:00:00". A month or day written without its leading zero would come out shorter.
        EXPECT_EQ(text.size(), 19u) << text;
        // A failed parse returns no value, and the next line dereferences the result, so the test
        // must stop here.
        ASSERT_TRUE(Rule::Parse(text)) << text;
        EXPECT_EQ(*Rule::Parse(text), day) << text;
    }
}

// Both download handlers sit on one object and follow the same rule with preference keys of their
// own. The network is forced offline for these tests, so an answer can come only from the stored
// values or the offline path.
class PromotionHandlers : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Log::initConsole();
        platform::NetworkReachability::setOverride(false);
        engine::GameObject* f = engine::GameObject::create("Framework");
        f->addComponent<ServerDataHandler>();
        hub = f->addComponent<PluginManager>();
        picture = f->addComponent<VantrelAdHandler_Vantrel>();
        video = f->addComponent<GifAdLoadingHandler>();
        rt.step();
    }
    void TearDown() override { platform::NetworkReachability::setOverride(std::nullopt); }
    TempStore store;
    engine::Runtime rt;
    PluginManager* hub = nullptr;
    VantrelAdHandler_Vantrel* picture = nullptr;
    GifAdLoadingHandler* video = nullptr;
};

TEST_F(PromotionHandlers, OfflineBothReportReadyWithoutADownload) {
    // Both are coroutines: starting them is not enough, the runtime has to run for them to finish.
    picture->startCoroutine(picture->Initialize());
    video->startCoroutine(video->DownloadGifAd());
    rt.run(2);
    EXPECT_TRUE(picture->isIntialized);
    EXPECT_TRUE(video->isDownloaded);
    EXPECT_FALSE(engine::Prefs::hasKey("previous_pkg")) << "nothing was downloaded";
}

TEST_F(PromotionHandlers, AnUnreadableStoredTimeEndsTheCheck) {
    engine::Prefs::setString("previous_pkg", "");
    // "soon" has neither a slash nor a dash, so the rule answers Stop. The network is offline here
    // as well, yet neither handler becomes ready: the unreadable date ends the check before the
    // offline answer can apply.
    engine::Prefs::setString("last_download_time", "soon");
    engine::Prefs::setString("previous_gif_pkg", "");
    engine::Prefs::setString("gif_last_download_time", "soon");
    picture->startCoroutine(picture->Initialize());
    video->startCoroutine(video->DownloadGifAd());
    rt.run(2);
    EXPECT_FALSE(picture->isIntialized);
    EXPECT_FALSE(video->isDownloaded);
}

// ---- the carousel ----

class Carousel : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::GameObject* root = engine::GameObject::create("Slider");
        root->addComponent<engine::Canvas>();
        slider = root->addComponent<SliderView_Vantrel>();
        engine::GameObject* strip = engine::GameObject::create("Content", &root->transform());
        slider->Content = strip->addComponent<engine::RectTransform>();
        // The dots match childCount, and the dot at index k belongs to page k.
        for (int i = 0; i < 4; ++i) {
            engine::GameObject* dot = engine::GameObject::create("Dot", &root->transform());
            slider->Dots.push_back(dot->addComponent<engine::Image>());
        }
        slider->childCount = 4;
        slider->setEnabled(false);  // the test drives the pointer itself
    }
    // A drag from x0 over the given per-frame x positions, then a release at the last one.
    void drag(float x0, const std::vector<float>& xs) {
        // The release repeats the last position, so it adds no movement. The last move is then the
        // difference between the final two held positions, or between x0 and the only one: 800 to
        // 650 gives -150.
        slider->Page(true, true, false, {x0, 300}, kScreen);
        for (float x : xs) slider->Page(false, true, false, {x, 300}, kScreen);
        slider->Page(false, false, true, {xs.back(), 300}, kScreen);
    }
    // The width sets both distances used here: a quarter of it, 320, is the limit for a slow drag,
    // and the whole of it is the step from one page to the next.
    static constexpr float kScreen = 1280;
    engine::Runtime rt;
    SliderView_Vantrel* slider = nullptr;
};

TEST_F(Carousel, AReleasePagesByTheLastMoveOrTheWholeDrag) {
    struct Case {
        const char* name;
        int from;
        float x0;
        std::vector<float> xs;
        int page;
        float speed;  // delta.x after the release; the strip glides at its size
    };
    // A last move of -150 pages forward and its size is capped at 100; -60 is too small to page
    // but is kept as the speed; +20 pages back and is raised to 50. When the last move is 0 the
    // whole drag decides: 300 to 650 is 350, over 320, and pages back, while 300 to 400 stays.
    // Four pages wrap at both ends.
    const Case cases[] = {
        {"fast swipe left pages forward at full speed", 0, 800, {650}, 1, 100},
        {"a medium swipe keeps its move as the speed", 1, 800, {740}, 2, -60},
        {"a slow last move right pages back at the least speed", 1, 600, {620}, 0, 50},
        {"slow drag over a quarter screen right", 2, 300, {500, 650, 650}, 1, 50},
        {"slow drag under a quarter screen", 2, 300, {400, 400}, 2, 50},
        {"forward from the last page wraps", 3, 800, {600}, 0, 100},
        {"back from the first page wraps", 0, 200, {400}, 3, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one slider, so the starting page is set again instead of following from
        // the case before.
        slider->ShowingItem = c.from;
        drag(c.x0, c.xs);
        EXPECT_EQ(slider->ShowingItem, c.page);
        EXPECT_FLOAT_EQ(slider->delta.x, c.speed);
        EXPECT_FALSE(slider->isDragging);
    }
}

TEST_F(Carousel, ArrowsWrapAndTheStripGlidesToThePage) {
    // From page 0, Left wraps to 3, the first Right wraps back to 0 and the second goes to 1. "Up"
    // is not a known direction and changes nothing.
    slider->Arrow("Left");
    EXPECT_EQ(slider->ShowingItem, 3);
    slider->Arrow("Right");
    slider->Arrow("Right");
    slider->Arrow("Up");
    EXPECT_EQ(slider->ShowingItem, 1);
    slider->delta.x = 100;
    int frames = 0;
    // Page 1 lies at -1280. The exact comparison works because the glide ends on the target itself
    // and does not overshoot it; the limit of 100 ends the loop if it never gets there.
    while (slider->Content->anchoredPosition().x != -1280 && frames < 100) {
        slider->Page(false, false, false, {0, 0}, kScreen);
        ++frames;
    }
    EXPECT_EQ(frames, 13) << "1280 at 100 a frame: twelve steps and the last bit";
    // The dots are checked after the glide: the one for page 1 carries the checked image, the
    // other three the unchecked one.
    for (size_t k = 0; k < slider->Dots.size(); ++k)
        EXPECT_EQ(slider->Dots[k]->sprite, k == 1 ? slider->CheckedImage : slider->UnCheckedImage);
}

// ---- the menu ad and the loading text ----

TEST(MenuAdLoading, TheTextShowsTheWholePercent) {
    // The percent is cut off, not rounded: 0.899 shows 89. As floats, 0.45 and 0.9 are stored
    // slightly below their decimal values, so cutting off the product in double precision would
    // show 44 and 89; these two cases hold the text at 45 and 90.
    const std::pair<float, const char*> cases[] = {{0.0f, "Loading...0%"},
                                                   {0.45f, "Loading...45%"},
                                                   {0.899f, "Loading...89%"},
                                                   {0.9f, "Loading...90%"},
                                                   {1.0f, "Loading...100%"}};
    for (const auto& [progress, text] : cases)
        EXPECT_EQ(MenuAdHandler_Vantrel::LoadingText(progress), text) << progress;
}

TEST(MenuAd, GoesOnIntoTheGameWhenThereIsNothingToShow) {
    struct Case {
        const char* name;
        std::vector<ADS> menuAds;
        bool excludeUs;
        bool reaches;  // the game scene loads
    };
    // Four different reasons for having nothing to show must lead to the same place. A case that
    // got stuck would leave the player on the menu ad scene.
    const Case cases[] = {
        {"own game excluded, own ad first", {ADS::VANTREL}, true, true},
        {"interstitial first, none ready", {ADS::ADMOB, ADS::VANTREL}, false, true},
        {"own ad without a picture on disk", {ADS::VANTREL}, false, true},
        {"no menu ads at all", {}, false, true},
    };
    engine::Log::initConsole();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case means no picture on disk, which "own ad without a picture on
        // disk" depends on.
        TempStore store;
        engine::Runtime rt;
        // The flag is static and outlives the runtime of the case before.
        MenuAdHandler_Vantrel::isAdLoaded = false;
        // The scene functions are registered anew in each round, because this one refers to the
        // current case. The framework object must survive scene changes, since the menu ad scene
        // creates no server data or plugin manager of its own.
        engine::SceneManager::registerScene("BaseScene", [&c] {
            engine::GameObject* f = engine::GameObject::create("Framework");
            engine::dontDestroyOnLoad(f);
            f->addComponent<MainThread>();
            auto* loader = f->addComponent<ServerDataHandler>();
            loader->BaseData.MenuAds = c.menuAds;
            if (c.excludeUs)
                loader->CommonData.MenuAd.excludeMenuAds = {engine::Application::identifier()};
            f->addComponent<PluginManager>()->NextScene = "";
        });
        engine::SceneManager::registerScene("MenuAdScene", [] {
            engine::GameObject::create("MenuAd")->addComponent<MenuAdHandler_Vantrel>();
        });
        engine::SceneManager::registerScene("GameScene", [] {});
        engine::SceneManager::loadScene("BaseScene");
        rt.step();
        // The target is named after the framework's first frame and before the menu ad scene
        // loads, so it is in place when that scene looks for a way on.
        PluginManager::Instance->NextScene = "GameScene";
        // Online is forced so that a missing network cannot be the reason for going on into the
        // game.
        platform::NetworkReachability::setOverride(true);
        engine::SceneManager::loadScene("MenuAdScene");
        rt.run(5);
        // There is no fixture to clean up here, so the override is removed by hand before the
        // result is checked.
        platform::NetworkReachability::setOverride(std::nullopt);
        EXPECT_EQ(engine::SceneManager::activeScene().name == "GameScene", c.reaches);
    }
}

// The menu picture is checked once the game is up; its answer must never reload the game.
TEST(MenuPicture, AReadyPictureAfterStartUpLoadsNoScene) {
    engine::Log::initConsole();
    TempStore store;
    engine::Runtime rt;
    int gameLoads = 0;
    engine::SceneManager::registerScene("BaseScene", [] {
        engine::GameObject* f = engine::GameObject::create("Framework");
        engine::dontDestroyOnLoad(f);
        f->addComponent<MainThread>();
        f->addComponent<ServerDataHandler>();
        f->addComponent<PluginManager>()->NextScene = "";
    });
    // Counting the loads is needed because a reload would leave the active scene's name at
    // "GameScene" and go unnoticed.
    engine::SceneManager::registerScene("GameScene", [&gameLoads] { ++gameLoads; });
    engine::SceneManager::loadScene("BaseScene");
    rt.step();
    PluginManager::Instance->NextScene = "GameScene";
    PluginManager::Instance->OnVantrelAdLoaded();  // during start-up it goes on into the game
    rt.run(2);
    ASSERT_EQ(engine::SceneManager::activeScene().name, "GameScene");
    // The second half means something only if the game was loaded exactly once up to here, so the
    // test stops otherwise.
    ASSERT_EQ(gameLoads, 1);
    PluginManager::Instance->OnVantrelAdLoaded();  // a late answer, in the game
    rt.run(2);
    EXPECT_EQ(gameLoads, 1) << "the game was loaded again under the player";
}

// ---- the slider's cache ----

TEST(SliderCache, GamesAreFetchedByTheirNamePartAndKeptByPosition) {
    struct Case {
        std::string package;
        int index;
        bool portrait;
        const char *picture, *icon, *pictureFile, *iconFile;
    };
    const std::string folder = "https://storage.example.com/slider/";
    const Case cases[] = {
        {"com.maker.racer", 0, false, "racer_L.jpg", "racer_I.png", "AD0.jpg", "AD0_I.png"},
        {"com.maker.racer", 2, true, "racer.jpg", "racer_I.png", "AD2.jpg", "AD2_I.png"},
        {"nodots", 1, false, "nodots_L.jpg", "nodots_I.png", "AD1.jpg", "AD1_I.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        const auto f = SliderMenuAdHandler::FilesOf(c.package, c.index, folder, c.portrait);
        EXPECT_EQ(f.picture, folder + c.picture);
        EXPECT_EQ(f.icon, folder + c.icon);
        EXPECT_EQ(f.pictureFile, c.pictureFile);
        EXPECT_EQ(f.iconFile, c.iconFile);
    }
}

TEST(SliderCache, WhichCacheIsShown) {
    using List = std::optional<std::vector<std::string>>;
    struct Case {
        const char* name;
        bool online, enabled;
        List cached;
        int cachedVersion;
        bool shown;
    };
    const List three = std::vector<std::string>{"a.x", "b.y", "c.z"};
    // The version, compared with the current 3, matters only when online and switched on: 2 is
    // then refused, while version 1 is accepted offline or when switched off. A missing or empty
    // list is not shown, even with version 3.
    const Case cases[] = {
        {"online, current cache", true, true, three, 3, true},
        {"online, older cache", true, true, three, 2, false},
        {"online, no cache yet", true, true, std::nullopt, 3, false},
        {"online, switched off, older cache", true, false, three, 1, true},
        {"offline, older cache", false, true, three, 1, true},
        {"offline, empty cache", false, true, std::vector<std::string>{}, 3, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            SliderMenuAdHandler::CacheShown(c.online, c.enabled, c.cached, c.cachedVersion, 3),
            c.shown)
            << c.name;
    // The predicate says which packages to leave out. "b.y" is dropped by it, the second "a.x" as
    // a repeat, and the remaining order is kept.
    const auto offered = SliderMenuAdHandler::Offered(
        {"a.x", "b.y", "a.x", "c.z"}, [](const std::string& p) { return p == "b.y"; });
    EXPECT_EQ(offered, (std::vector<std::string>{"a.x", "c.z"}));
}
