// The clip player: prepares off the main thread, shows each picture at its time, loops, and
// refuses files it should not read with one clear log line.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "engine/engine.hpp"
#include "engine/picture_store.hpp"
#include "engine/video_player.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_store.hpp"
#include "tests/support/test_clip.hpp"

namespace {

// Runs the clip player on small generated clips, stepping the runtime by hand and reading results
// back from the picture store, the player's state and its error event. SetUp writes a clip and
// makes a player that publishes under the name "clip"; a test then sets url, tightens limits if it
// needs to, and starts with Prepare or Play. Since reading happens on another thread, the tests
// step frames with short real sleeps until a condition holds or a bound runs out.
class VideoPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The store is static, so a picture left by an earlier test would otherwise answer the
        // lookups of "clip".
        engine::PictureStore::clear();
        clip = store.folder() / "clip.mp4";
        ASSERT_TRUE(writeTestClip(clip));
        player = engine::GameObject::create("Video")->addComponent<engine::VideoPlayer>();
        player->pictureName = "clip";
        // Each report adds an entry, so the size of errors shows whether a failure was announced
        // once or repeatedly.
        player->errorReceived.subscribe([this](const std::string& why) { errors.push_back(why); });
    }
    // One frame; the reader works on its own thread, so the test leaves it a moment.
    void frame() {
        rt.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Frames until `done`, for at most ten seconds of waiting.
    bool frameUntil(const std::function<bool()>& done) {
        // 5000 sleeps of 2 ms make the ten seconds, plus the time the steps take. done is asked
        // before each step and once more at the end, so it must be cheap and free of side effects.
        for (int i = 0; i < 5000 && !done(); ++i) {
            rt.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    // The red of the picture on show, at its centre.
    int shownRed() const {
        const auto p = engine::PictureStore::get("clip");
        if (!p) return -1;
        // Pixels lie row by row, four values each with red first. For 64x48 the centre is pixel 24
        // * 64 + 32 = 1568, so its red is at 6272.
        return p->rgba[(static_cast<size_t>(p->height / 2) * p->width + p->width / 2) * 4];
    }

    TempStore store;
    engine::Runtime rt;
    std::filesystem::path clip;
    engine::VideoPlayer* player = nullptr;
    std::vector<std::string> errors;
};

TEST_F(VideoPlayerTest, ShowsEachPictureAtItsTimeAndLoops) {
    player->url = clip;
    player->Prepare();
    // Checked before any frame is stepped: a Prepare that read the file inline would already be
    // done here.
    EXPECT_FALSE(player->isPrepared()) << "preparing never waits on the main thread";
    ASSERT_TRUE(frameUntil([&] { return player->isPrepared(); }));
    EXPECT_EQ(engine::PictureStore::get("clip"), nullptr) << "nothing is shown before Play";
    player->Play();
    EXPECT_EQ(player->texture(), "picture:clip");

    // Distinct pictures in the order shown, with the frame each first appeared in.
    std::vector<std::pair<int, int>> shown;
    // Stops once the newest index is lower than the one before it, as in 8, 9, 0, which means the
    // clip has wrapped. The 400 frames bound a clip that never does.
    for (int f = 0;
         f < 400 && (shown.size() < 2 || shown.back().first >= shown[shown.size() - 2].first);
         ++f) {
        frame();
        const int index = player->frameIndex();
        // A negative index means no picture yet, and a repeated one is the same picture still on
        // show.
        if (index < 0 || (!shown.empty() && shown.back().first == index)) continue;
        shown.push_back({index, f});
        // Red grows by kClipRedStep per picture, so the pixel proves that the stored picture
        // matches the reported index.
        EXPECT_NEAR(shownRed(), kClipRedStep * index, 12) << "picture " << index;
    }
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.front().first, 0);
    const auto wrap = shown.back();
    EXPECT_LE(wrap.first, 2) << "after the last picture the clip starts again";
    // The last entry is the wrap and is lower by design, so the loop leaves it out. Skipped
    // pictures are accepted, going backwards is not.
    for (size_t i = 1; i + 1 < shown.size(); ++i) EXPECT_GT(shown[i].first, shown[i - 1].first);
    // Ten pictures at ten a second: a pass never takes less than a second (60 frames).
    EXPECT_GE(wrap.second - shown.front().second, 59);
    const auto picture = engine::PictureStore::get("clip");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 64);
    EXPECT_EQ(picture->height, 48);
    EXPECT_TRUE(errors.empty());
}

TEST_F(VideoPlayerTest, LargePicturesAreScaledDownToTheOutputBox) {
    ASSERT_TRUE(writeTestClip(clip, {.width = 320, .height = 240, .frames = 2}));
    player->url = clip;
    // 320x240 has to fit 100x100 with its shape kept: width is the tighter side, 100 / 320 =
    // 0.3125, and 240 * 0.3125 = 75.
    player->limits.outputWidth = 100;
    player->limits.outputHeight = 100;
    // Play is called without Prepare, so it has to start the preparation itself.
    player->Play();
    ASSERT_TRUE(frameUntil([&] { return engine::PictureStore::get("clip") != nullptr; }));
    EXPECT_EQ(engine::PictureStore::get("clip")->width, 100);
    EXPECT_EQ(engine::PictureStore::get("clip")->height, 75);
}

TEST_F(VideoPlayerTest, RefusesFilesItShouldNotReadWithOneLogLine) {
    const auto bad = store.folder() / "bad.mp4";
    // A fixed seed gives the same garbage bytes on every run.
    std::mt19937 random(7);
    std::string garbage(5000, '\0');
    for (char& c : garbage) c = static_cast<char>(random());
    struct Case {
        const char* name;
        std::function<void()> write;
        std::function<void(engine::VideoLimits&)> limit;
        const char* reason;
    };
    const auto noLimit = [](engine::VideoLimits&) {};
    // The cap cases copy the good clip and set one limit below it: 64 wide against 32, one second
    // against 0.5, ten pictures against 4. Each reason is only a part of the expected message.
    const Case cases[] = {
        {"no file", [&] { std::filesystem::remove(bad); }, noLimit, "cannot read the file"},
        {"empty file", [&] { std::ofstream(bad, std::ios::binary); }, noLimit,
         "not a readable MP4"},
        {"garbage", [&] { std::ofstream(bad, std::ios::binary) << garbage; }, noLimit,
         "not a readable MP4"},
        {"cut before its index", [&] { writeCut(clip, bad, std::filesystem::file_size(clip) / 2); },
         noLimit, "no video stream"},
        {"another container", [&] { ASSERT_TRUE(writeTestClip(bad, {.container = "matroska"})); },
         noLimit, "not a readable MP4"},
        {"a decoder that is not allowed", [&] { std::filesystem::copy_file(clip, bad); },
         [](engine::VideoLimits& l) { l.decoders = {"h264"}; }, "not among the allowed"},
        {"over the file size cap", [&] { std::filesystem::copy_file(clip, bad); },
         [](engine::VideoLimits& l) { l.maxFileBytes = 100; }, "over the cap"},
        {"over the picture size cap", [&] { std::filesystem::copy_file(clip, bad); },
         [](engine::VideoLimits& l) { l.maxWidth = 32; }, "picture size 64x48"},
        {"longer than allowed", [&] { std::filesystem::copy_file(clip, bad); },
         [](engine::VideoLimits& l) { l.maxSeconds = 0.5; }, "over the cap of 0.5"},
        {"more pictures than allowed", [&] { std::filesystem::copy_file(clip, bad); },
         [](engine::VideoLimits& l) { l.maxFrames = 4; }, "more than 4 pictures"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // copy_file throws when its target exists, so the previous case's file has to go first.
        std::filesystem::remove(bad);
        c.write();
        errors.clear();
        engine::PictureStore::clear();
        // Back to the defaults, so that a cap set by one case cannot cause the refusal in the
        // next.
        player->limits = {};
        c.limit(player->limits);
        player->url = bad;
        LogCapture log;
        player->Play();
        ASSERT_TRUE(frameUntil([&] { return player->failed(); }));
        // A few frames more after the failure, so a second report or log line would be caught by
        // the checks below.
        rt.run(3);
        EXPECT_FALSE(player->isPrepared());
        EXPECT_FALSE(player->isPlaying());
        EXPECT_NE(player->error().find(c.reason), std::string::npos) << player->error();
        ASSERT_EQ(errors.size(), 1u) << "reported once";
        EXPECT_EQ(errors[0], player->error());
        const std::string text = log.text();
        EXPECT_NE(text.find("[error] video: " + bad.string() + " cannot be played: "),
                  std::string::npos)
            << text;
        // First and last occurrence at the same place means the line was logged exactly once.
        EXPECT_EQ(text.find("cannot be played"), text.rfind("cannot be played")) << text;
        player->Stop();
    }
}

TEST_F(VideoPlayerTest, AClipCutAfterItsIndexPlaysUpToTheCutThenFails) {
    // The index is at the front, so the file opens; the pictures it names are partly missing.
    ASSERT_TRUE(writeTestClip(clip, {.frames = 40, .indexFirst = true}));
    const auto cut = store.folder() / "cut.mp4";
    writeCut(clip, cut, std::filesystem::file_size(clip) * 2 / 3);
    player->url = cut;
    player->Play();
    int highest = -1;
    // Forty pictures at ten a second need about 240 frames, so 1000 leave ample room to reach the
    // cut.
    for (int f = 0; f < 1000 && !player->failed(); ++f) {
        frame();
        // The maximum is kept while running, so the check does not depend on what frameIndex
        // returns after the failure.
        highest = std::max(highest, player->frameIndex());
    }
    ASSERT_TRUE(player->failed());
    EXPECT_NE(player->error().find("damaged"), std::string::npos) << player->error();
    EXPECT_GE(highest, 10) << "the pictures before the cut were shown";
    // Index 39 is the last of the forty pictures; reaching it would mean the cut had no effect.
    EXPECT_LT(highest, 39);
    EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
