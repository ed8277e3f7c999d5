// The loudness meter against signals whose figures are known: sines at set levels, gated
// silence and quiet passages, inter-sample peaks and runs at full scale.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/loudness_meter.hpp"

namespace {

using engine::LoudnessMeter;

constexpr int kRate = 48000;

// Both channels carry the same sine; `phase` in radians.
std::vector<float> sine(double freq, double amplitude, double seconds, double phase = 0) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> out(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double v =
            amplitude *
            std::sin(2 * std::numbers::pi * freq * static_cast<double>(i) / kRate + phase);
        out[2 * i] = out[2 * i + 1] = static_cast<float>(v);
    }
    return out;
}

std::vector<float> joined(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(LoudnessMeter, StereoSineReadsItsLevelAndQuietPartsAreGatedOut) {
    // A 997 Hz sine at amplitude A in both channels reads 20·log10(A) LUFS. Blocks that straddle
    // a change of level pull a gated figure by up to 0.3 LU.
    struct Case {
        const char* label;
        std::vector<float> signal;
        double lufs;
    };
    const Case cases[] = {
        {"full scale", sine(997, 1.0, 3), 0.0},
        {"-20 dB", sine(997, 0.1, 3), -20.0},
        {"-40 dB", sine(997, 0.01, 3), -40.0},
        {"silence after the tone is below the absolute gate",
         joined(sine(997, 0.1, 3), std::vector<float>(2 * 3 * kRate, 0.0f)), -20.0},
        {"a passage 20 dB down is below the relative gate",
         joined(sine(997, 0.1, 3), sine(997, 0.01, 3)), -20.0},
        {"a passage 6 dB down counts", joined(sine(997, 0.1, 3), sine(997, 0.05, 3)),
         10 * std::log10((0.01 + 0.0025) / 2)},
        // The K-weighting is +0.69 dB at 997 Hz (the -0.691 offset cancels it), +4.04 dB at
        // 8 kHz and -10.39 dB at 25 Hz.
        {"treble is weighted up", sine(8000, 0.1, 3), -20.0 + 4.04 - 0.69},
        {"deep bass is weighted down", sine(25, 0.1, 3), -20.0 - 10.39 - 0.69},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto f = LoudnessMeter::measure(c.signal, kRate);
        EXPECT_NEAR(f.integratedLufs, c.lufs, 0.3) << f.summary();
    }
    EXPECT_LT(LoudnessMeter::measure(std::vector<float>(2 * kRate, 0.0f), kRate).integratedLufs,
              -200)
        << "silence has no loudness";
}

TEST(LoudnessMeter, FeedingInPiecesGivesTheSameFigures) {
    const auto signal = joined(sine(440, 0.3, 1.3), sine(3000, 0.6, 0.9, 1.0));
    const auto whole = LoudnessMeter::measure(signal, kRate);
    LoudnessMeter pieces(kRate);
    for (std::size_t at = 0; at < signal.size() / 2;) {
        const std::size_t n = std::min<std::size_t>(777, signal.size() / 2 - at);
        pieces.add(signal.data() + 2 * at, n);
        at += n;
    }
    const auto split = pieces.figures();
    EXPECT_DOUBLE_EQ(split.integratedLufs, whole.integratedLufs);
    EXPECT_DOUBLE_EQ(split.truePeakDbtp, whole.truePeakDbtp);
    EXPECT_EQ(split.frames, whole.frames);
}

TEST(LoudnessMeter, TruePeakFindsThePeaksBetweenSamples) {
    struct Case {
        const char* label;
        double freq, amplitude, phase;
        double samplePeakDb, truePeakDb;
    };
    const double pi = std::numbers::pi;
    const Case cases[] = {
        // A quarter of the sample rate at 45°: every sample sits at 0.707 of the crest.
        {"fs/4 between the samples", 12000, 1.0, pi / 4, -3.01, 0.0},
        {"fs/4 on the samples", 12000, 0.5, 0, -6.02, -6.02},
        {"a low tone", 100, 0.5, 0, -6.02, -6.02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto f = LoudnessMeter::measure(sine(c.freq, c.amplitude, 0.5, c.phase), kRate);
        EXPECT_NEAR(f.samplePeakDbfs, c.samplePeakDb, 0.05);
        EXPECT_NEAR(f.truePeakDbtp, c.truePeakDb, 0.25) << f.summary();
        EXPECT_EQ(f.clippedFrames, 0u);
    }
}

TEST(LoudnessMeter, CountsClippedFramesAndTheLongestFullScaleRun) {
    std::vector<float> s(2 * 1000, 0.25f);
    for (int i = 100; i < 110; ++i) s[2 * i] = 1.0f;       // ten frames pinned on the left
    for (int i = 500; i < 503; ++i) s[2 * i + 1] = -1.0f;  // three on the right
    s[2 * 700] = s[2 * 700 + 1] = 1.0f;                    // one frame, both channels
    const auto f = LoudnessMeter::measure(s, kRate);
    EXPECT_EQ(f.clippedFrames, 14u);
    EXPECT_NEAR(f.clippedPercent, 1.4, 1e-9);
    EXPECT_EQ(f.longestFullScaleRun, 10u);
    EXPECT_NEAR(f.dcOffset, 0.25, 0.01);
}

}  // namespace
