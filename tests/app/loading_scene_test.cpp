// The shipped loading scene: the menu ad it may show (an interstitial or the maker's own
// picture), and the game scene load with its progress bar and "Loading...N%" text.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <fstream>

#include "ads/menu_ad_handler_vantrel.hpp"
#include "engine/picture_store.hpp"
#include "engine/ui.hpp"
#include "framework/game_data_handler.hpp"
#include "framework/main_thread.hpp"
#include "framework/plugin_manager.hpp"
#include "framework/server_data_handler.hpp"
#include "platform/network_reachability.hpp"
#include "tests/support/shipped_game.hpp"

namespace {

// Runs the shipped loading scene up to the game scene and checks what it shows on the way. SetUp
// makes framework objects that outlive scene changes; a test then sets the connection, the
// configured menu ads and the ad said to be loaded, and run() loads the scene, watches its
// progress text and steps until the scene hands over or the frames run out. With nothing to show
// the game loads straight away, while the maker's own picture holds the scene until the player is
// back from the store. The static ad flag and the reachability override outlive a run, so each
// case sets them again.
void writePng(const std::filesystem::path& file, int w, int h) {
    // Every byte is 200, alpha included: the tests look only at the size of the picture.
    std::vector<std::uint8_t> rgba(static_cast<size_t>(w) * h * 4, 200);
    stbi_write_png(file.c_str(), w, h, 4, rgba.data(), w * 4);
}

// Keeps the progress text as it stands at the end of each frame (the frame that reaches 90%
// also hands over to the game scene).
struct ProgressWatch : engine::Behaviour {
    // Both pointers are borrowed and set after the component is added. LateUpdate checks only text
    // for null, so texts has to be set before the next frame too.
    engine::Text* text = nullptr;
    std::vector<std::string>* texts = nullptr;
    void LateUpdate() override {
        // Repeats are dropped, so the list holds changes: frames showing 0%, 0% and 90% leave two
        // entries.
        if (text && (texts->empty() || texts->back() != text->text)) texts->push_back(text->text);
    }
};

class LoadingScene : public ::testing::Test, protected ShippedGame {
  protected:
    void SetUp() override {
        MenuAdHandler_Vantrel::isAdLoaded = false;
        engine::PictureStore::clear();
        engine::GameObject* f = engine::GameObject::create("Framework");
        // Each case goes through two scene loads, and the tests keep using loader and hub
        // afterwards, so their object must survive both.
        engine::dontDestroyOnLoad(f);
        f->addComponent<MainThread>();
        loader = f->addComponent<ServerDataHandler>();
        loader->BaseData = BaseData::Defaults();
        loader->CommonData = CommonData::Defaults();
        // Comes back in the second test as the id in the store request.
        loader->CommonData.MenuAd.VantrelAd.PackageName = "com.promo.picture";
        f->addComponent<GameDataHandler>();
        hub = f->addComponent<PluginManager>();
        rt.step();  // the hub's own start-up ends without a scene to load
        hub->NextScene = "GameScene";
    }
    void TearDown() override { platform::NetworkReachability::setOverride(std::nullopt); }
    // Loads the loading scene and runs up to `frames` frames, keeping every progress text.
    void run(int frames) {
        // The load takes effect during the step, so the handler and its text can be looked up only
        // after it.
        engine::SceneManager::loadScene(app::kLoadingScene);
        rt.step();
        // A failed ASSERT in this helper leaves run() only; the calling test goes on with its own
        // checks.
        ASSERT_EQ(engine::SceneManager::activeScene().name, "LoadingScene");
        // Fetched anew on every run, because the previous handler went away with its scene.
        handler = MenuAdHandler_Vantrel::Instance;
        ASSERT_NE(handler, nullptr);
        ASSERT_NE(handler->progressText, nullptr);
        // Taken by hand, since the watcher joins after the first frame and could miss the opening
        // 0%.
        texts.push_back(handler->progressText->text);
        auto* watch = handler->gameObject()->addComponent<ProgressWatch>();
        watch->text = handler->progressText;
        watch->texts = &texts;
        for (int i = 0; i < frames && engine::SceneManager::activeScene().name == "LoadingScene";
             ++i)
            rt.step();
    }
    ServerDataHandler* loader = nullptr;
    PluginManager* hub = nullptr;
    MenuAdHandler_Vantrel* handler = nullptr;
    std::vector<std::string> texts;
};

TEST_F(LoadingScene, WithNothingToShowTheGameLoadsWithItsProgress) {
    struct Case {
        const char* name;
        bool reachable;
        std::vector<ADS> menuAds;
        ADS loadedAd;
    };
    // Different ways to the same end. In the fourth case the hub names ADMOB as loaded though no
    // interstitial is there, so the scene must not wait for an ad that cannot open.
    const Case cases[] = {
        {"offline", false, {ADS::ADMOB}, ADS::ADMOB},
        {"no menu ad", true, {ADS::NONE}, ADS::NONE},
        {"interstitial first, none ready", true, {ADS::ADMOB, ADS::VANTREL}, ADS::NONE},
        {"interstitial said ready but none loaded", true, {ADS::ADMOB}, ADS::ADMOB},
        {"own picture, none on disk", true, {ADS::VANTREL}, ADS::NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuAdHandler_Vantrel::isAdLoaded = false;
        texts.clear();
        platform::NetworkReachability::setOverride(c.reachable);
        // The platform's answer and the hub's flag are set alike, so a case means the same
        // whichever of them the code asks.
        hub->isInternetAvailable = c.reachable;
        hub->LoadedAd = c.loadedAd;
        loader->BaseData.MenuAds = c.menuAds;
        run(60);
        EXPECT_EQ(engine::SceneManager::activeScene().name, "GameScene");
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.front(), "Loading...0%");
        EXPECT_EQ(texts.back(), "Loading...90%") << "activation is allowed from 90%";
    }
}

TEST_F(LoadingScene, TheOwnPictureShowsInItsBoxOpensTheStoreAndClosesOnReturn) {
    struct Case {
        bool portrait;
        engine::Vector2 box;
    };
    // The portrait box is exactly twice the 169 by 300 picture, the landscape box has quite
    // another shape: the box follows the game's orientation and not the picture.
    for (const Case c : {Case{true, {338, 600}}, Case{false, {600, 372}}}) {
        SCOPED_TRACE(c.portrait ? "portrait" : "landscape");
        MenuAdHandler_Vantrel::isAdLoaded = false;
        engine::PictureStore::clear();
        // PNG data under a .jpg name, so the picture loads only if its content and not its
        // extension decides the format.
        writePng(store.folder() / "vantrel_ad.jpg", 169, 300);
        platform::NetworkReachability::setOverride(true);
        hub->isInternetAvailable = true;
        hub->isPotraitGame = c.portrait;
        loader->BaseData.MenuAds = {ADS::VANTREL};
        run(30);
        ASSERT_EQ(engine::SceneManager::activeScene().name, "LoadingScene")
            << "waits for the player";
        ASSERT_NE(handler->MenuAd, nullptr);
        EXPECT_TRUE(handler->MenuAd->activeSelf());
        ASSERT_NE(handler->menuAd, nullptr);
        const auto* rect = handler->menuAd->gameObject()->getComponent<engine::RectTransform>();
        EXPECT_FLOAT_EQ(rect->sizeDelta.x, c.box.x);
        EXPECT_FLOAT_EQ(rect->sizeDelta.y, c.box.y);
        const auto picture = engine::PictureStore::get("vantrel_ad");
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->width, 169) << "the picture keeps its own size";
        EXPECT_EQ(picture->height, 300);

        // Raises the button's event directly; whether a tap reaches the button is not part of this
        // test.
        handler->menuAd->gameObject()->getComponent<engine::Button>()->onClick();
        EXPECT_EQ(hub->requests.back(), "open:market://details?id=com.promo.picture");
        rt.applicationPause(true);
        rt.step();
        EXPECT_TRUE(handler->MenuAd->activeSelf()) << "leaving for the store closes nothing";
        rt.applicationPause(false);  // back from the store
        // Checked before any frame runs, so the ad has to close inside the pause call itself. The
        // move to the game scene gets ten frames after that.
        EXPECT_FALSE(handler->MenuAd->activeSelf());
        rt.run(10);
        EXPECT_EQ(engine::SceneManager::activeScene().name, "GameScene");
    }
}

}  // namespace
