// The slider of the maker's other games: the download pass against a server on 127.0.0.1, the
// icon button, the pages built from the cache and SnapTo.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "ads/slider_menu_ad_handler.hpp"
#include "ads/slider_view_item_vantrel.hpp"
#include "ads/slider_view_vantrel.hpp"
#include "ads/vantrel_ad_handler_vantrel.hpp"
#include "engine/app.hpp"
#include "engine/engine.hpp"
#include "engine/net.hpp"
#include "engine/picture_store.hpp"
#include "engine/ui.hpp"
#include "framework/game_data_handler.hpp"
#include "framework/main_thread.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "framework/stack_manager.hpp"
#include "platform/network_reachability.hpp"
#include "tests/support/file_bytes.hpp"
#include "tests/support/temp_store.hpp"
#include "tests/support/test_http_server.hpp"

namespace {

using Packages = std::vector<std::string>;
const Packages kGames = {"com.maker.racer", "com.maker.drift", "nodots"};

// A small PNG whose first pixel's red is `red`.
std::string png(int red) {
    std::vector<std::uint8_t> rgba(4 * 4 * 4, 255);
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = static_cast<std::uint8_t>(red);
    std::string out;
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            static_cast<std::string*>(ctx)->append(static_cast<const char*>(data),
                                                   static_cast<size_t>(size));
        },
        &out, 4, 4, 4, rgba.data(), 16);
    return out;
}

using test_support::readAll;

std::set<std::string> gInstalled;
bool installedForTest(const std::string& p) {
    return gInstalled.count(p) > 0;
}

class SliderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Log::initConsole();
        engine::PictureStore::clear();
        gInstalled.clear();
        previousInstalled = SliderMenuAdHandler::IsGameAlreadyInstalled;
        SliderMenuAdHandler::IsGameAlreadyInstalled = &installedForTest;
        framework = engine::GameObject::create("Framework");
        framework->addComponent<MainThread>();
        framework->addComponent<StackManager>();
        loader = framework->addComponent<ServerDataHandler>();
        loader->CommonData.MiniMoreGames.miniGamesPkg = kGames;
        loader->CommonData.MiniMoreGames.version = 7;
        loader->CommonData.MiniMoreGames.isEnabled = true;
        loader->CommonData.MiniMoreGames.folderLocation = server.url("/files/");
        hub = framework->addComponent<PluginManager>();
        data = framework->addComponent<GameDataHandler>();
        promotion = framework->addComponent<VantrelAdHandler_Vantrel>();
        rt.step();
        ASSERT_TRUE(data->GameData);
    }
    void TearDown() override {
        SliderMenuAdHandler::IsGameAlreadyInstalled = previousInstalled;
        platform::NetworkReachability::setOverride(std::nullopt);
    }
    void serveAll() {
        for (const char* name : {"racer", "drift", "nodots"}) {
            server.putFile(std::string(name) + "_L.jpg", png(10));
            server.putFile(std::string(name) + "_I.png", png(20));
        }
    }
    // Runs a download pass until every transfer it started has ended, and a few frames more.
    void runPass() {
        promotion->startCoroutine(promotion->DownloadMiniMoreGames());
        int quiet = 0;
        for (int i = 0; i < 3000 && quiet < 10; ++i) {
            rt.step();
            quiet = engine::net::activeTransfers() == 0 ? quiet + 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Cache files for the given games, picture red 40 + 10 * i, and the cache recorded.
    void cache(const Packages& games, int version) {
        for (size_t i = 0; i < games.size(); ++i) {
            const std::string n = std::to_string(i);
            std::ofstream(store.folder() / ("AD" + n + ".jpg"), std::ios::binary)
                << png(40 + 10 * static_cast<int>(i));
            std::ofstream(store.folder() / ("AD" + n + "_I.png"), std::ios::binary)
                << png(100 + 10 * static_cast<int>(i));
        }
        data->GameData->miniMoregames = games;
        data->GameData->miniMoregamesVersion = version;
    }

    TestHttpServer server;
    TempStore store;
    engine::Runtime rt;
    bool (*previousInstalled)(const std::string&) = nullptr;
    engine::GameObject* framework = nullptr;
    ServerDataHandler* loader = nullptr;
    PluginManager* hub = nullptr;
    GameDataHandler* data = nullptr;
    VantrelAdHandler_Vantrel* promotion = nullptr;
};

TEST_F(SliderTest, APassCachesEveryGameAndRecordsTheListOnlyWhenAllArrived) {
    platform::NetworkReachability::setOverride(true);
    serveAll();
    runPass();
    EXPECT_EQ(server.hitsOf("racer_L.jpg"), 1);
    EXPECT_EQ(server.hitsOf("racer_I.png"), 1);
    EXPECT_EQ(readAll(store.folder() / "AD0.jpg"), png(10));
    EXPECT_EQ(readAll(store.folder() / "AD0_I.png"), png(20));
    EXPECT_TRUE(std::filesystem::exists(store.folder() / "AD2_I.png"));
    ASSERT_TRUE(data->GameData->miniMoregames);
    EXPECT_EQ(*data->GameData->miniMoregames, kGames);
    EXPECT_EQ(data->GameData->miniMoregamesVersion, 7);
}

TEST_F(SliderTest, APassWithAMissingFileRecordsNothingAndTheNextOneNeedsEveryGameAgain) {
    platform::NetworkReachability::setOverride(true);
    struct Step {
        const char* missing;  // the one file the server does not have in this pass
        bool recorded;
    };
    // Two of three games arrive in each pass: neither pass is a finished cache.
    for (const Step step :
         {Step{"drift_I.png", false}, Step{"nodots_L.jpg", false}, Step{nullptr, true}}) {
        SCOPED_TRACE(step.missing ? step.missing : "all served");
        serveAll();
        if (step.missing) server.removeFile(step.missing);
        runPass();
        EXPECT_EQ(data->GameData->miniMoregames.has_value(), step.recorded);
        EXPECT_EQ(data->GameData->miniMoregamesVersion, step.recorded ? 7 : 0);
    }
}

TEST_F(SliderTest, OfflineAPassFetchesNothing) {
    platform::NetworkReachability::setOverride(false);
    serveAll();
    runPass();
    EXPECT_EQ(server.hitsOf("racer_L.jpg"), 0);
    EXPECT_FALSE(std::filesystem::exists(store.folder() / "AD0.jpg"));
    EXPECT_FALSE(data->GameData->miniMoregames);
}

// The slider panel: a window with the strip, a page template with a picture and a button,
// four dots, and the icon button.
class SliderViews : public SliderTest {
  protected:
    void build() {
        engine::GameObject* canvas = engine::GameObject::create("Canvas");
        canvas->addComponent<engine::Canvas>();
        canvas->addComponent<engine::RectTransform>()->stretch();
        handler = canvas->addComponent<SliderMenuAdHandler>();
        icon = engine::GameObject::create("Icon", &canvas->transform());
        icon->addComponent<engine::RectTransform>();
        handler->iconImage = icon->addComponent<engine::RawImage>();
        icon->setActive(false);
        handler->SliderMenuAdIcon = icon;

        panel = engine::GameObject::create("SliderPanel", &canvas->transform());
        panel->setActive(false);
        panel->addComponent<engine::RectTransform>()->stretch();
        handler->SliderMenuAd = panel;
        engine::GameObject* window = engine::GameObject::create("ScrollView", &panel->transform());
        auto* windowRect = window->addComponent<engine::RectTransform>();
        windowRect->sizeDelta = {1280, 600};
        engine::GameObject* strip = engine::GameObject::create("Content", &window->transform());
        slider = panel->addComponent<SliderView_Vantrel>();
        slider->ScrollView = windowRect;
        slider->Content = strip->addComponent<engine::RectTransform>();
        slider->ItemPrefab = engine::GameObject::createTemplate("Item");
        slider->ItemPrefab->addComponent<engine::RectTransform>()->sizeDelta = {1280, 600};
        slider->ItemPrefab->addComponent<engine::RawImage>();
        slider->ItemPrefab->addComponent<engine::Button>();
        for (int i = 0; i < 4; ++i) {
            engine::GameObject* dot = engine::GameObject::create("Dot", &panel->transform());
            dot->addComponent<engine::RectTransform>();
            slider->Dots.push_back(dot->addComponent<engine::Image>());
            dot->setActive(false);
        }
    }
    SliderMenuAdHandler* handler = nullptr;
    SliderView_Vantrel* slider = nullptr;
    engine::GameObject* panel = nullptr;
    engine::GameObject* icon = nullptr;
};

TEST_F(SliderViews, PagesAreBuiltFromTheCacheWithoutInstalledGames) {
    struct Case {
        const char* name;
        std::set<std::string> installed;
        std::vector<int> pages;  // cache positions of the built pages, in order
    };
    const Case cases[] = {
        {"nothing installed", {}, {0, 1, 2}},
        {"the second installed", {"com.maker.drift"}, {0, 2}},
        {"all installed", {"com.maker.racer", "com.maker.drift", "nodots"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::PictureStore::clear();
        cache(kGames, 7);
        gInstalled = c.installed;
        build();
        handler->ShowMenuAdSlider();
        EXPECT_TRUE(panel->activeSelf());
        rt.run(3);
        ASSERT_EQ(slider->items.size(), c.pages.size());
        EXPECT_EQ(slider->childCount, static_cast<int>(c.pages.size()));
        EXPECT_FLOAT_EQ(slider->Content->sizeDelta.x, 1280.0f * static_cast<float>(c.pages.size()));
        for (size_t k = 0; k < c.pages.size(); ++k) {
            auto* raw = slider->items[k]->gameObject()->getComponent<engine::RawImage>();
            EXPECT_EQ(raw->texture, "picture:slider_" + std::to_string(c.pages[k]));
            const auto picture = engine::PictureStore::get("slider_" + std::to_string(c.pages[k]));
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->rgba[0], 40 + 10 * c.pages[k]) << "the page's own cache file";
            EXPECT_FLOAT_EQ(slider->items[k]->localPosition.x, 1280.0f * static_cast<float>(k));
        }
        // A dot per page, and the page on show has its dot drawn as current.
        for (size_t k = 0; k < slider->Dots.size(); ++k)
            EXPECT_EQ(slider->Dots[k]->gameObject()->activeSelf(), k < c.pages.size()) << k;
        if (!c.pages.empty()) {
            slider->Arrow("Right");
            rt.step();
            const size_t current = static_cast<size_t>(slider->ShowingItem);
            EXPECT_TRUE(slider->Dots[current]->gameObject()->activeSelf());
            EXPECT_EQ(slider->Dots[current]->sprite, slider->CheckedImage);
        }
        engine::destroy(panel->transform().parent()->gameObject());
        rt.step();
    }
}

TEST_F(SliderViews, TheIconShowsARandomOfferedGameAndOpensTheSliderThere) {
    cache(kGames, 7);
    gInstalled = {"com.maker.racer"};
    build();
    handler->ShowMenuAdIcon();
    rt.run(2);
    EXPECT_EQ(handler->pkgs, (Packages{"com.maker.drift", "nodots"}));
    ASSERT_TRUE(icon->activeSelf());
    EXPECT_EQ(handler->iconImage->texture, "picture:slider_icon");
    // The icon is the cached icon of the game at iconIndex, by its position in the cache.
    const int n = handler->iconIndex == 0 ? 1 : 2;
    EXPECT_EQ(engine::PictureStore::get("slider_icon")->rgba[0], 100 + 10 * n);

    handler->OnIconClick();
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(slider->ShowingItem, handler->iconIndex);
    ASSERT_EQ(StackManager::Registered()->pages.size(), 1u);
    rt.run(2);
    // The item's button opens the store page of the game on show.
    slider->items[static_cast<size_t>(slider->ShowingItem)]
        ->gameObject()
        ->getComponent<engine::Button>()
        ->onClick();
    EXPECT_EQ(hub->requests.back(),
              "open:market://details?id=" + handler->pkgs[static_cast<size_t>(handler->iconIndex)]);
    // The back key closes the slider.
    EXPECT_TRUE(StackManager::Registered()->HandleBack());
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_TRUE(StackManager::Registered()->pages.empty());
}

TEST_F(SliderViews, WhichCacheTheViewsShow) {
    struct Case {
        const char* name;
        bool online, enabled;
        int cachedVersion;
        bool shown;
    };
    const Case cases[] = {
        {"online, older cache", true, true, 6, false},
        {"online, switched off, older cache", true, false, 6, true},
        {"offline, older cache", false, true, 6, true},
        {"online, current cache", true, true, 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cache(kGames, c.cachedVersion);
        hub->isInternetAvailable = c.online;
        loader->CommonData.MiniMoreGames.isEnabled = c.enabled;
        build();
        handler->ShowMenuAdIcon();
        handler->ShowMenuAdSlider();
        rt.run(2);
        EXPECT_EQ(icon->activeSelf(), c.shown);
        EXPECT_EQ(panel->activeSelf(), c.shown);
        engine::destroy(panel->transform().parent()->gameObject());
        rt.step();
    }
}

TEST_F(SliderViews, EveryCachedGameInstalledShowsNoIconAndOpensNothing) {
    cache(kGames, 7);
    gInstalled = {kGames.begin(), kGames.end()};
    build();
    handler->ShowMenuAdIcon();
    rt.run(2);
    EXPECT_FALSE(icon->activeSelf());
    const size_t before = hub->requests.size();
    engine::GameObject::create("Page")->addComponent<SliderView_Item_vantrel>()->DownloadNow();
    EXPECT_EQ(hub->requests.size(), before);
}

TEST_F(SliderViews, SnapToBringsAPageToTheWindowLessHalfTheScreen) {
    cache(kGames, 7);
    build();
    handler->ShowMenuAdSlider();
    rt.run(3);
    ASSERT_EQ(slider->items.size(), 3u);
    slider->Content->setAnchoredPosition({-300, 0});
    slider->SnapTo(slider->items[2]);
    // strip x (-300) - page x in the window (-300 + 2560) - half of 1280 pixels
    EXPECT_FLOAT_EQ(slider->Content->anchoredPosition().x, -300.0f - 2260.0f - 640.0f);
    EXPECT_FLOAT_EQ(slider->Content->anchoredPosition().y, 0);
}

}  // namespace
