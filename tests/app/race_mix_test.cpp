// The shipped mix: a rendered race meets its loudness and peak targets and renders the same for
// a seed, and the mix file balances the clips (the crash loudest, horns under the engine).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "app/game_content.hpp"
#include "app/sound_render.hpp"
#include "engine/engine.hpp"
#include "engine/loudness_meter.hpp"
#include "engine/mixer_core.hpp"
#include "engine/mixer_settings.hpp"

namespace {

using engine::LoudnessMeter;

// Measures a whole seeded render, so the mix is judged as heard in a race and not clip by clip.
TEST(RaceMix, TenSecondsOfARaceMeetTheLoudnessAndPeakTargets) {
    engine::Log::initConsole();
    app::SoundRenderOptions o;
    o.seconds = 10;
    o.seed = 3;
    const std::vector<float> samples = app::renderSound(o);
    // Samples are interleaved stereo: 2 × 10 × 48000 is 960000 floats. A race that ended early
    // would give fewer, and its loudness would not be comparable.
    ASSERT_EQ(samples.size(), 2u * 10 * 48000) << "the race ran for the whole render";
    const auto f = LoudnessMeter::measure(samples, 48000);
    // Accepts -17.5 to -14.5 LUFS.
    EXPECT_NEAR(f.integratedLufs, -16.0, 1.5) << f.summary();
    EXPECT_LE(f.truePeakDbtp, -1.0) << f.summary();
    EXPECT_EQ(f.clippedFrames, 0u) << f.summary();
    EXPECT_EQ(f.longestFullScaleRun, 0u) << f.summary();
    EXPECT_LT(std::abs(f.dcOffset), 0.005) << f.summary();
}

TEST(RaceMix, TheSameSeedRendersTheSameSamples) {
    engine::Log::initConsole();
    app::SoundRenderOptions o;
    o.seconds = 3;
    o.seed = 8;
    const auto a = app::renderSound(o);
    const auto b = app::renderSound(o);
    ASSERT_EQ(a.size(), 2u * 3 * 48000);
    std::size_t first = 0;
    while (first < a.size() && a[first] == b[first]) ++first;
    // Two floats make a frame, so a first difference at index 9601 is reported as frame 4800.
    // Reaching the end means that no sample differed.
    EXPECT_EQ(first, a.size()) << "the renders part at frame " << first / 2;
}

TEST(ShippedMix, TheCrashIsTheLoudestEventAndHornsSitBelowTheEngine) {
    const auto folder = GameContent::defaultFolder() / "sounds";
    const auto settings = engine::MixerSettings::load(folder / "mix.json");
    // Each clip at its gain; the loudest 400 ms. A pitch only changes the rate it plays at.
    std::map<std::string, double> loudest;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // The folder also holds mix.json, which is not a clip.
        if (entry.path().extension() != ".wav") continue;
        const std::string name = entry.path().stem().string();
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        engine::ClipData clip;
        std::string error;
        ASSERT_TRUE(engine::decodeWav(bytes, clip, error)) << name << ": " << error;
        // The mix settings must be applied before the loop below reads clip.gain, or the clips
        // would be compared at their unmixed levels.
        settings.applyTo(name, clip);
        const double pitch = name == "engine" ? 0.25 : 1.0;  // the running engine's pitch
        std::vector<float> stereo;
        for (std::size_t f = 0; f < clip.frameCount(); ++f) {
            const auto ch = static_cast<std::size_t>(clip.channels);
            const float l = clip.sample(f * ch) * clip.gain;
            // The last channel serves as the right one: for stereo, frame 3 reads samples 6 and 7,
            // while for mono both reads take the same sample.
            const float r = clip.sample(f * ch + ch - 1) * clip.gain;
            stereo.insert(stereo.end(), {l, r});
        }
        // Pads short clips with silence to one second of stereo, so that even a very short one
        // fills a 400 ms window.
        stereo.resize(std::max<std::size_t>(stereo.size(), 2 * clip.sampleRate), 0.0f);
        // The pitch is applied by lowering the stated rate: engine samples recorded at 48000 are
        // measured as if played at 12000.
        loudest[name] = LoudnessMeter::measure(stereo, static_cast<int>(clip.sampleRate * pitch))
                            .maxMomentaryLufs;
    }
    // Indexing the map with a missing name would insert 0, louder than a normal clip, and the
    // comparisons below would then prove nothing.
    ASSERT_TRUE(loudest.count("crash") && loudest.count("engine"));
    for (const auto& [name, lufs] : loudest) {
        if (name != "crash") {
            EXPECT_LT(lufs, loudest["crash"]) << name;
        }
        // rfind from position 0 is a prefix test, so a name that merely contains "horn" is not
        // matched.
        if (name.rfind("horn", 0) == 0) {
            EXPECT_LT(lufs, loudest["engine"]) << name;
        }
    }
}

}  // namespace
