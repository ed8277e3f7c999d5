// The game's sound player and the delayed clip player, heard through the mixer with the
// game's own clips: music by name, jingles that replace the race music, overlapping effects,
// the global mute, and the shipped clips themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "engine/mixer.hpp"
#include "engine/mixer_core.hpp"
#include "presentation/audio_controller.hpp"
#include "presentation/audio_player.hpp"
#include "tests/support/log_capture.hpp"

namespace {

// The fixture hands this folder to the mixer, and the clip test at the end reads its .wav files
// straight from disk.
const std::string kSoundFolder = std::string(LANERUSH_ASSET_DIR) + "/sounds";
constexpr int kRate = 48000;

// Expects interleaved stereo, left then right, so the length must be even. A frame counts once if
// either channel rises above 1e-4, so a result compares directly with kRate: 24000 audible frames
// are half a second of sound.
int audibleFrames(const std::vector<float>& out) {
    int n = 0;
    for (size_t i = 0; i < out.size(); i += 2)
        if (std::abs(out[i]) > 1e-4f || std::abs(out[i + 1]) > 1e-4f) ++n;
    return n;
}

// Runs the sound player against a mixer with no device. Two clocks move separately: frame()
// advances the game and render() advances the sound, so a clip cannot run out until a test renders
// past its end.
class AudioControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The listener volume is static and outlives a test, so it is set both here and in
        // TearDown. A test that fails while muted would otherwise silence the next one.
        engine::AudioSource::listenerVolume = 1;
        ASSERT_TRUE(mixer.openWithoutDevice(kSoundFolder, kRate));
        auto* obj = engine::GameObject::create("GameController");
        audio = obj->addComponent<AudioController>();
        frame();
    }
    void TearDown() override {
        mixer.close();
        engine::AudioSource::listenerVolume = 1;
    }
    // The step comes before the mixer update, so the mixer sees the state the sources have after
    // that step. Tests call this between changing a source and counting voices.
    void frame() {
        rt.step();
        mixer.update();
    }
    std::vector<float> render(double seconds) {
        // The cast to a whole number of frames comes before the doubling, which keeps the buffer
        // even. For 0.5 s this gives 24000 frames and 48000 floats; the mixer is passed the frame
        // count, not the float count.
        std::vector<float> out(static_cast<size_t>(seconds * kRate) * 2);
        mixer.render(out.data(), static_cast<int>(out.size() / 2));
        return out;
    }

    engine::Runtime rt;
    engine::AudioMixer mixer;
    AudioController* audio = nullptr;
};

struct ClipCase {
    const char* name;
    // False means the name must be ignored: src1 keeps its clip, its loop flag and its play count.
    bool changes;
    const char* clip;  // what src1 holds afterwards
    bool loop;
};

TEST_F(AudioControllerTest, PlayClipPicksTheTrackByItsExactName) {
    const ClipCase cases[] = {
        {"menu", true, "menu", true},          {"gameplay", true, "gameplay", true},
        {"crash", true, "crash", false},       {"complete", true, "complete", false},
        {"fail", true, "fail", false},         {"Menu", false, "gameplay", true},
        {"GAMEPLAY", false, "gameplay", true}, {"crash ", false, "gameplay", true},
        {"", false, "gameplay", true},         {"coin", false, "gameplay", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the race music, so a rejected name has a known clip to leave in
        // place. The count is read after this call so that only the call under test is measured.
        audio->PlayClip("gameplay");
        frame();
        const int plays = audio->src1->playCount();
        audio->PlayClip(c.name);
        frame();
        // The "gameplay" row asks for the track that is already playing and still expects one more
        // play, so a repeated request restarts the music.
        EXPECT_EQ(audio->src1->playCount(), plays + (c.changes ? 1 : 0));
        EXPECT_EQ(audio->src1->clip.name, c.clip);
        EXPECT_EQ(audio->src1->loop, c.loop);
        EXPECT_TRUE(audio->src1->isPlaying());
        EXPECT_TRUE(audio->src2->oneShotsPlayed().empty()) << "music never goes to src2";
        // Whatever src1 holds is heard, one track at a time.
        EXPECT_EQ(mixer.activeVoices(), 1);
        EXPECT_GT(audibleFrames(render(0.5)), 0);
    }
}

TEST_F(AudioControllerTest, ACrashReplacesTheLoopingRaceMusicAndPlaysOnce) {
    audio->PlayClip("gameplay");
    frame();
    // The clip test below limits this loop to 16 s, so 20 s crosses the wrap at least once.
    render(20.0);  // longer than the loop: the race music keeps going
    frame();
    ASSERT_TRUE(audio->src1->isPlaying());
    EXPECT_EQ(mixer.activeVoices(), 1);

    audio->PlayClip("crash");
    frame();
    EXPECT_EQ(mixer.activeVoices(), 1) << "the jingle replaces the music";
    const auto jingle = render(3.0);  // the jingle is under two seconds
    // At least half a second of the three rendered must be audible. This bound would catch a
    // jingle that starts but is cut off almost at once.
    EXPECT_GT(audibleFrames(jingle), kRate / 2);
    frame();
    EXPECT_FALSE(audio->src1->isPlaying());
    EXPECT_EQ(mixer.activeVoices(), 0);
    EXPECT_EQ(audibleFrames(render(1.0)), 0) << "no music comes back after it";
}

TEST_F(AudioControllerTest, StopSourceEndsTheMusicButNotTheEffects) {
    audio->PlayClip("menu");
    audio->PlayCashCollectSound();
    frame();
    ASSERT_EQ(mixer.activeVoices(), 2);
    // Nothing has been rendered yet, so the cash effect cannot have ended by itself. The one voice
    // left after the stop must be that effect.
    audio->StopSource();
    frame();
    EXPECT_FALSE(audio->src1->isPlaying());
    EXPECT_EQ(mixer.activeVoices(), 1);
}

TEST_F(AudioControllerTest, EachEffectPlaysItsClipOnceOnTheEffectsSource) {
    struct Case {
        // A lambda without captures converts to a plain function pointer, which lets the table
        // store the calls themselves.
        void (*play)(AudioController&);
        const char* clip;
    };
    const Case cases[] = {
        {[](AudioController& a) { a.PlayButtonSound(); }, "button"},
        {[](AudioController& a) { a.PlayCoinSOund(); }, "coin"},
        {[](AudioController& a) { a.PlayKeyCOllect(); }, "key"},
        {[](AudioController& a) { a.PlayCashCollectSound(); }, "cash"},
        {[](AudioController& a) { a.PlayVehiclePassCoins(); }, "overtake"},
        {[](AudioController& a) { a.PlayDailyBOnusCOllect(); }, "dailybonus"},
    };
    audio->PlayClip("gameplay");
    frame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        c.play(*audio);
        frame();
        ASSERT_FALSE(audio->src2->oneShotsPlayed().empty());
        // The source is shared by all the cases, so the newest entry is the one to compare.
        EXPECT_EQ(audio->src2->oneShotsPlayed().back().name, c.clip);
        EXPECT_EQ(mixer.activeVoices(), 2) << "the effect overlaps the music";
        // Three seconds is the longest the clip test allows for an effect, so the effect is over
        // afterwards, while the looping music remains as the single voice.
        render(3.0);
        frame();
        EXPECT_EQ(mixer.activeVoices(), 1) << "and plays once";
        EXPECT_EQ(audio->src1->clip.name, "gameplay");
        EXPECT_TRUE(audio->src1->isPlaying());
    }
}

TEST_F(AudioControllerTest, TwoButtonSoundsInOneFrameBothPlay) {
    audio->PlayButtonSound();
    frame();
    // This is the reference for one button sound. It must also end within these 0.2 s, or the
    // count below would find three voices instead of two.
    const auto one = render(0.2);
    frame();
    audio->PlayButtonSound();
    audio->PlayButtonSound();
    frame();
    EXPECT_EQ(mixer.activeVoices(), 2);
    const auto two = render(0.2);
    ASSERT_GT(audibleFrames(one), 0);
    for (size_t i = 0; i < one.size(); ++i) {
        // Doubling is checked where the sum stays under 0.9: a sample of 0.3 must become 0.6. One
        // of 0.5 is skipped, because doubled it would reach full scale, and the test makes no
        // claim about peaks.
        if (std::abs(one[i]) < 0.45f) {
            EXPECT_NEAR(two[i], 2 * one[i], 1e-5f) << "sample " << i;
        }
    }
}

TEST_F(AudioControllerTest, ListenerVolumeZeroSilencesBothSources) {
    audio->PlayClip("gameplay");
    audio->PlayCoinSOund();
    frame();
    // Sound is confirmed before muting, otherwise the silence measured later would prove nothing.
    ASSERT_GT(audibleFrames(render(0.1)), 0);
    engine::AudioSource::listenerVolume = 0;
    // An effect started while muted must stay silent too, not just the sounds already running.
    audio->PlayButtonSound();
    frame();
    render(0.05);  // the fade
    EXPECT_EQ(audibleFrames(render(1.0)), 0);
    EXPECT_TRUE(audio->src1->isPlaying()) << "muted, not stopped";
    engine::AudioSource::listenerVolume = 1;
    frame();
    render(0.05);
    // The looping music guarantees something to hear here, whereas the effects may have run out
    // during the muted second.
    EXPECT_GT(audibleFrames(render(0.5)), 0);
}

TEST_F(AudioControllerTest, FindsItsSourcesOrUsesTheScenes) {
    auto* obj = engine::GameObject::create("bare");
    // The source must be on the object before the controller is added: src1 is already set when
    // addComponent returns, with no frame in between. The single source becomes src1 and src2 has
    // to be a different one.
    auto* only = obj->addComponent<engine::AudioSource>();
    auto* a = obj->addComponent<AudioController>();
    EXPECT_EQ(a->src1, only);
    ASSERT_NE(a->src2, nullptr);
    EXPECT_NE(a->src2, a->src1);

    auto* set = engine::GameObject::create("set");
    auto* music = engine::GameObject::create("music")->addComponent<engine::AudioSource>();
    auto* b = set->addComponent<AudioController>();
    EXPECT_NE(b->src1, music);  // woke with its own...
    b->src1 = music;            // ...but the scene may point it elsewhere
    // PlayClip uses whatever src1 points to at the time of the call, and sets the clip before any
    // frame runs.
    b->PlayClip("fail");
    EXPECT_EQ(music->clip.name, "fail");
}

// Every clip the game names is shipped, decodes, and is the kind of clip its use needs.
TEST(GameClips, AreShippedAndFitTheirUse) {
    struct Case {
        const char* name;
        double minSeconds, maxSeconds;
        bool seamless;  // a loop must not click where it wraps
    };
    engine::Runtime rt;
    // The table below keeps c_str() pointers into this component's strings, so the runtime and the
    // component must outlive it and the names must not change meanwhile.
    const AudioController& names =
        *engine::GameObject::create("names")->addComponent<AudioController>();
    const Case cases[] = {
        {names._menu.name.c_str(), 8, 16, true},
        {names._gameplay.name.c_str(), 8, 16, true},
        {"engine", 0.2, 4, true},
        {names._crash.name.c_str(), 0.3, 4, false},
        {names._complete.name.c_str(), 0.5, 5, false},
        {names._fail.name.c_str(), 0.5, 5, false},
        {names._coins.name.c_str(), 0.05, 2, false},
        {names._button.name.c_str(), 0.02, 1, false},
        {names.coinscollect.name.c_str(), 0.1, 3, false},
        {names.dailybonuscoins.name.c_str(), 0.1, 3, false},
        {names.keycollect.name.c_str(), 0.1, 3, false},
        {names.vehiclepass.name.c_str(), 0.1, 3, false},
        {names.horn1.name.c_str(), 0.1, 2, false},
        {names.horn2.name.c_str(), 0.1, 2, false},
        {names.horn3.name.c_str(), 0.1, 2, false},
        {names.tyreskid.name.c_str(), 0.1, 3, false},
        {"lightsweep", 0.1, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ifstream in(kSoundFolder + "/" + c.name + ".wav", std::ios::binary);
        // A fatal check ends the whole test, so after a missing or undecodable clip the later rows
        // are not examined.
        ASSERT_TRUE(in) << "missing clip";
        // The extra parentheses around the first iterator stop the compiler from reading this line
        // as a function declaration.
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        engine::ClipData clip;
        std::string error;
        ASSERT_TRUE(engine::decodeWav(bytes, clip, error)) << error;
        const double seconds = static_cast<double>(clip.frameCount()) / clip.sampleRate;
        EXPECT_GE(seconds, c.minSeconds);
        EXPECT_LE(seconds, c.maxSeconds);
        float peak = 0;
        std::vector<float> steps;
        for (size_t i = 0; i < clip.sampleCount(); ++i) {
            peak = std::max(peak, std::abs(clip.sample(i)));
            if (i > 0) steps.push_back(std::abs(clip.sample(i) - clip.sample(i - 1)));
        }
        EXPECT_GT(peak, 0.2f) << "too quiet to hear";
        EXPECT_LT(peak, 0.99f) << "no headroom";
        if (c.seamless) {
            // The wrap from the last sample to the first must look like any other step.
            std::sort(steps.begin(), steps.end());
            // This is the 99th percentile of the sorted steps: with 200 steps it is index 198.
            // Using it instead of the largest step keeps a few sharp attacks from loosening the
            // limit for the wrap.
            const float usual = steps[steps.size() * 99 / 100];
            const float wrap = std::abs(clip.sample(0) - clip.sample(clip.sampleCount() - 1));
            EXPECT_LE(wrap, usual) << "the loop clicks where it wraps";
        }
    }
}

// ---- the delayed player ----

class AudioPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        page = engine::GameObject::create("page");
        // The page is hidden before the player is added, so no delay starts until the clip, source
        // and delay are set. The speaker sits on its own object and stays active when the page is
        // hidden.
        page->setActive(false);
        speaker = engine::GameObject::create("speaker")->addComponent<engine::AudioSource>();
        player = page->addComponent<AudioPlayer>();
        player->playclip = {"complete"};
        player->asource = speaker;
        player->delay = 0.5f;
    }
    // Steps for `seconds` of game time (the fixed step is 1/60 s).
    void wait(float seconds) { rt.run(static_cast<int>(std::lround(seconds * 60))); }

    engine::Runtime rt;
    engine::GameObject* page = nullptr;
    engine::AudioSource* speaker = nullptr;
    AudioPlayer* player = nullptr;
};

TEST_F(AudioPlayerTest, PlaysOnceTheDelayAfterEachShowing) {
    wait(1.0f);
    EXPECT_EQ(speaker->playCount(), 0) << "hidden: nothing plays";
    page->setActive(true);
    // The delay of 0.5 s is 30 fixed steps. This wait runs 27 and the next one 6, so the play must
    // fall between steps 27 and 33.
    wait(0.45f);
    EXPECT_EQ(speaker->playCount(), 0);
    wait(0.1f);
    EXPECT_EQ(speaker->playCount(), 1);
    EXPECT_EQ(speaker->clip.name, "complete");
    EXPECT_FALSE(speaker->loop);
    wait(2.0f);
    EXPECT_EQ(speaker->playCount(), 1) << "once per showing";

    // No step runs between hiding and showing, yet this counts as a new showing with its own
    // delay.
    page->setActive(false);
    page->setActive(true);
    wait(0.55f);
    EXPECT_EQ(speaker->playCount(), 2) << "shown again, played again";
}

TEST_F(AudioPlayerTest, HidingCancelsAndReShowingStartsTheDelayOver) {
    page->setActive(true);
    wait(0.3f);
    page->setActive(false);
    wait(1.0f);
    EXPECT_EQ(speaker->playCount(), 0) << "hidden before its time: never plays";

    page->setActive(true);
    wait(0.3f);
    page->setActive(false);
    page->setActive(true);  // re-shown within the same frame
    // 18 steps before the re-showing and 27 after make 45, so a timer left from the first showing
    // would have fired at 30 and been counted here.
    wait(0.45f);
    EXPECT_EQ(speaker->playCount(), 0) << "the delay counts from the latest showing";
    wait(0.1f);
    EXPECT_EQ(speaker->playCount(), 1);
    // The extra second would reveal a second timer still pending after the play.
    wait(1.0f);
    EXPECT_EQ(speaker->playCount(), 1);

    // Switching the component off works like hiding the object.
    page->setActive(false);
    // Showing the page starts a fresh delay, which disabling the component must then cancel before
    // it ends.
    page->setActive(true);
    player->setEnabled(false);
    wait(1.0f);
    EXPECT_EQ(speaker->playCount(), 1);
}

TEST_F(AudioPlayerTest, WithoutADelayPlaysAtOnceAndFallsBackToItsOwnSource) {
    player->delay = 0;
    player->asource = nullptr;
    // The source is added while the page is hidden, because with a zero delay the player looks for
    // it and plays inside setActive, without waiting for a step.
    auto* own = page->addComponent<engine::AudioSource>();
    page->setActive(true);
    EXPECT_EQ(own->playCount(), 1);
    EXPECT_EQ(speaker->playCount(), 0);

    // Capture starts before the object is shown, since the message is expected during setActive.
    // With neither an assigned source nor one of its own, the player must log the problem and
    // carry on.
    LogCapture log;
    auto* lone = engine::GameObject::create("lone");
    lone->setActive(false);
    auto* silent = lone->addComponent<AudioPlayer>();
    silent->playclip = {"key"};
    lone->setActive(true);
    EXPECT_NE(log.text().find("no audio source"), std::string::npos) << log.text();
}

}  // namespace
