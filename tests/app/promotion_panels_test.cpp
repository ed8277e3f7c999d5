// The promotion video's place on the shipped menu and the limits read from its document.
#include <gtest/gtest.h>

#include <thread>

#include "ads/gif_ad_loading_handler.hpp"
#include "ads/gif_ad_showing_handler.hpp"
#include "app/promotion_panels.hpp"
#include "engine/picture_store.hpp"
#include "engine/ui.hpp"
#include "engine/video_player.hpp"
#include "tests/support/shipped_game.hpp"
#include "tests/support/test_clip.hpp"

namespace {

// The store, runtime and ui used below come from ShippedGame.
class PromotionPanels : public ::testing::Test, protected ShippedGame {};

TEST_F(PromotionPanels, TheMenuPlaysAReadyVideoInItsOwnFrame) {
    // The clip is in the store before the scene loads and isDownloaded is set by hand, so the menu
    // finds a finished download without a transfer.
    ASSERT_TRUE(writeTestClip(store.folder() / "vantrel_gif_ad.mp4"));
    engine::GameObject* keeper = engine::GameObject::create("GifAdLoadingHandler");
    // The loading handler has to survive loadGameScene, or its ready flag would be gone when the
    // menu looks for it.
    engine::dontDestroyOnLoad(keeper);
    keeper->addComponent<GifAdLoadingHandler>()->isDownloaded = true;
    loadGameScene(1);
    ASSERT_NE(ui, nullptr);
    GifAdShowingHandler* shower = GifAdShowingHandler::Instace;
    ASSERT_NE(shower, nullptr);
    engine::Transform* frame = ui->Screens[UIManager::kMenu]->transform().find("PromoVideo/Frame");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(shower->transform().parent(), frame);
    ASSERT_NE(shower->videoPlayer, nullptr);
    // These values show that the limits from the shipped document reached the player that the menu
    // uses.
    EXPECT_EQ(shower->videoPlayer->limits.outputWidth, 352);
    EXPECT_EQ(shower->videoPlayer->limits.decoders, (std::vector<std::string>{"h264", "mpeg4"}));
    ASSERT_NE(shower->GameName, nullptr);
    ASSERT_NE(shower->board, nullptr);

    // Loading also needs real time, so each step is followed by a millisecond's sleep; 3000 rounds
    // give it at least three seconds.
    for (int i = 0; i < 3000 && !shower->isLoaded; ++i) {
        rt.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(shower->isLoaded);
    EXPECT_TRUE(frame->gameObject()->activeInHierarchy());
    EXPECT_EQ(frame->localScale.x, 1);
    EXPECT_EQ(shower->board->texture, shower->videoPlayer->texture());
}

TEST_F(PromotionPanels, WithoutAReadyVideoItsFrameHides) {
    loadGameScene(3);
    ASSERT_NE(ui, nullptr);
    engine::Transform* frame = ui->Screens[UIManager::kMenu]->transform().find("PromoVideo/Frame");
    ASSERT_NE(frame, nullptr);
    // Checks the frame's own switch, since a hidden parent would also make activeInHierarchy
    // false.
    EXPECT_FALSE(frame->gameObject()->activeSelf());
}

TEST(PromotionVideoLimits, BadValuesKeepTheDefaults) {
    const engine::VideoLimits defaults;
    const auto read = [](const char* text) {
        return app::videoLimitsOf(nlohmann::json::parse(text), "test");
    };
    EXPECT_EQ(read(R"({"max_width": "wide"})").maxWidth, defaults.maxWidth);
    // A number out of range is dropped, not clamped: 100000 gives the default width and not the
    // largest allowed one.
    EXPECT_EQ(read(R"({"max_width": 100000})").maxWidth, defaults.maxWidth);
    EXPECT_EQ(read(R"({"max_width": 640})").maxWidth, 640);
    // An empty list would leave no decoder to use, so it counts as a bad value.
    EXPECT_EQ(read(R"({"decoders": []})").decoders, defaults.decoders);
    // A bad entry costs only itself: the 5 is skipped and "h264" stays.
    EXPECT_EQ(read(R"({"decoders": ["h264", 5]})").decoders, std::vector<std::string>{"h264"});
    EXPECT_EQ(read(R"({"max_file_bytes": 1})").maxFileBytes, defaults.maxFileBytes);
    EXPECT_DOUBLE_EQ(read(R"({"max_seconds": 12.5})").maxSeconds, 12.5);
}

}  // namespace
