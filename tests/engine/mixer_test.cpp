// The sound mixer: WAV decoding, the voice mixing math (pitch, loops, overlapping one-shots,
// gains, the voice cap), the resampler, fades, voice limits, pan, the master limiter, and the
// main-thread side that follows the scene's sources.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "engine/components.hpp"
#include "engine/loudness_meter.hpp"
#include "engine/mixer.hpp"
#include "engine/mixer_core.hpp"
#include "engine/object.hpp"
#include "engine/runtime.hpp"
#include "tests/support/log_capture.hpp"

namespace {

using engine::ClipData;
using engine::MasterSettings;
using engine::MixerCore;

constexpr double kPi = std::numbers::pi;

// No fades and no limiter: what a voice reads reaches the output unchanged, at once.
const MasterSettings kPlain{.fadeSeconds = 0, .limiter = false};
// The resampler looks this many clip frames either side, so a once-only clip's first and last
// frames read partly into the silence around it.
constexpr int kEdge = 16;

// ---- helpers ----

ClipData constantClip(float value, int frames, int rate = 48000, int channels = 1) {
    // Every frame has the same value, so a mixed frame away from the clip's ends depends on gains
    // alone, not on the exact read position.
    ClipData c;
    c.channels = channels;
    c.sampleRate = rate;
    // Samples are interleaved, so the vector holds frames times channels values: 100 stereo frames
    // take 200 floats.
    c.samples.assign(static_cast<size_t>(frames * channels), value);
    return c;
}

// A sine of `cycles` whole periods over `frames`, so it also loops without a seam.
ClipData sineClip(int frames, double cycles, int rate = 48000, float amplitude = 0.5f) {
    ClipData c;
    c.sampleRate = rate;
    // Frame i sits at phase 2·pi·cycles·i/frames, so a whole number of cycles brings frame
    // `frames` back to frame 0. The tone in Hz is cycles·rate/frames: 100 cycles in 2400 frames at
    // 24000 Hz give 1 kHz.
    for (int i = 0; i < frames; ++i)
        c.samples.push_back(amplitude *
                            static_cast<float>(std::sin(2 * kPi * cycles * i / frames)));
    return c;
}

// 0, 1/frames, 2/frames, ...
ClipData rampClip(int frames, int rate = 48000) {
    ClipData c;
    c.sampleRate = rate;
    // The value tells which frame was read: in a 100-frame ramp an output of 0.40 means the voice
    // stands at frame 40. The last value is (frames-1)/frames, just below 1.
    for (int i = 0; i < frames; ++i) c.samples.push_back(static_cast<float>(i) / frames);
    return c;
}

// Power of one channel at `freq` (Goertzel), over frames [from, to).
double powerAt(const std::vector<float>& out, double freq, int rate, size_t from, size_t to) {
    // Phase advance per output frame at `freq`, in radians.
    const double w = 2 * kPi * freq / rate;
    double s1 = 0, s2 = 0;
    for (size_t i = from; i < to; ++i) {
        // The Hann window falls to zero at both ends of the range, which keeps a strong tone from
        // leaking into the frequency of a faint image and hiding it.
        const double hann = 0.5 - 0.5 * std::cos(2 * kPi * (i - from) / (to - from));
        // Index 2·i picks the left channel of the interleaved output. The recurrence resonates at
        // w, so only energy near `freq` builds up in s1 and s2.
        const double s0 = out[2 * i] * hann + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // The result is not normalised by the number of frames, so compare only powers taken over
    // ranges of equal length.
    return s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
}

// Compares each sample with the one two places back, which is the same channel one frame earlier.
// Both channels are covered, within a single buffer; a jump here is what would be heard as a
// click.
float largestStep(const std::vector<float>& out) {
    float most = 0;
    for (size_t i = 2; i < out.size(); ++i) most = std::max(most, std::abs(out[i] - out[i - 2]));
    return most;
}

// Returns interleaved stereo: frame i has its left sample at 2·i and its right one at 2·i+1. The
// core keeps its voices between calls, so successive calls continue the same sound.
std::vector<float> mixFrames(MixerCore& core, int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2, 123.0f);  // mix() must overwrite
    core.mix(out.data(), frames);
    return out;
}

// Looks at the left channel only, so a sound panned hard right counts as no frames. The small
// threshold keeps rounding residue from counting as sound.
int audibleFrames(const std::vector<float>& out) {
    int n = 0;
    for (size_t i = 0; i < out.size(); i += 2)
        if (std::abs(out[i]) > 1e-6f) ++n;
    return n;
}

// Low byte first, as WAV stores its numbers. Masking the int also gives the two's complement bytes
// of negative samples: -32768 becomes 0x00, 0x80.
void put16(std::vector<std::uint8_t>& b, int v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xff));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
}
// Copies exactly four characters and no terminator, so the tag must have at least four; this is
// why "fmt " carries its trailing space.
void putTag(std::vector<std::uint8_t>& b, const char* tag) {
    b.insert(b.end(), tag, tag + 4);
}

// The defaults describe a well-formed mono 16-bit file once `data` is filled in, so a test names
// only what it changes. Designated initializers must follow the declaration order, so moving a
// field here breaks the cases that set it.
struct WavSpec {
    // The WAV format code: 1 is integer PCM and 3 is IEEE float.
    int format = 1;
    int channels = 1;
    int rate = 22050;
    int bits = 16;
    std::vector<std::uint8_t> data;  // raw sample bytes
    bool fmtChunk = true;
    bool dataChunk = true;
    bool oddChunkFirst = false;    // an odd-sized chunk (padded) before the format
    std::uint32_t dataLength = 0;  // 0: the real size
};

// Lays the chunks out in file order and writes the fields as given, without checking that they
// agree, so a test can build a contradictory or incomplete file.
std::vector<std::uint8_t> wavBytes(const WavSpec& s) {
    std::vector<std::uint8_t> b;
    putTag(b, "RIFF");
    put32(b, 0);  // patched below
    putTag(b, "WAVE");
    if (s.oddChunkFirst) {
        putTag(b, "LIST");
        // The stated length is 3 but four bytes follow: RIFF pads odd chunks to an even size
        // without counting the pad. A reader that skips only 3 bytes would look for the next tag
        // one byte too early.
        put32(b, 3);
        b.insert(b.end(), {'a', 'b', 'c', 0});
    }
    if (s.fmtChunk) {
        putTag(b, "fmt ");
        // Length of the fields that follow: 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes.
        put32(b, 16);
        put16(b, s.format);
        put16(b, s.channels);
        put32(b, static_cast<std::uint32_t>(s.rate));
        // Bytes per second: 22050 · 1 · 16 / 8 = 44100 for the defaults.
        put32(b, static_cast<std::uint32_t>(s.rate * s.channels * s.bits / 8));
        // Bytes per frame, in integer division: a 4-bit mono spec writes 0 here and a 12-bit one
        // writes 1.
        put16(b, s.channels * s.bits / 8);
        put16(b, s.bits);
    }
    if (s.dataChunk) {
        putTag(b, "data");
        // A nonzero dataLength may claim more than is stored, which is how the truncated case
        // announces 400 bytes and supplies 6.
        put32(b, s.dataLength ? s.dataLength : static_cast<std::uint32_t>(s.data.size()));
        b.insert(b.end(), s.data.begin(), s.data.end());
    }
    // The RIFF size leaves out the tag and the size field itself, hence the 8. It can only be
    // known after the last chunk has been added.
    const auto riff = static_cast<std::uint32_t>(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);  // little-endian host
    return b;
}

// Takes ints so that cases can list full-range values directly; 16384 is half of full scale
// (32768) and decodes to 0.5.
std::vector<std::uint8_t> pcm16(const std::vector<int>& v) {
    std::vector<std::uint8_t> b;
    for (int x : v) put16(b, x);
    return b;
}

// ---- decoding ----

struct DecodeCase {
    // With `ok` set, the fields from channels to first are compared; otherwise only `error` is, as
    // a piece of text that the message must contain.
    const char* label;
    WavSpec spec;
    bool ok;
    int channels = 0;
    int rate = 0;
    size_t frames = 0;
    float first = 0;
    const char* error = "";
};

// Copies the floats in the host's byte order, which must be little-endian for the file to be
// valid.
std::vector<std::uint8_t> float32(std::vector<float> v) {
    std::vector<std::uint8_t> b(v.size() * 4);
    std::memcpy(b.data(), v.data(), b.size());
    return b;
}

TEST(DecodeWav, ReadsTheSupportedFormatsAndRejectsBadFiles) {
    // 16-bit values are divided by 32768, and 8-bit ones are centred on 128 first: 192 gives (192
    // - 128) / 128 = 0.5. In the truncated case a stereo 16-bit frame takes 4 bytes, so 6 bytes
    // hold one whole frame, and its first sample, bytes 0 and 64, is 16384, or 0.5.
    const DecodeCase cases[] = {
        {"mono 16-bit", {.data = pcm16({16384, -32768, 0})}, true, 1, 22050, 3, 0.5f},
        {"stereo 16-bit",
         {.channels = 2, .rate = 44100, .data = pcm16({-16384, 16384, 1, 2})},
         true,
         2,
         44100,
         2,
         -0.5f},
        {"8-bit unsigned", {.bits = 8, .data = {192, 128, 64}}, true, 1, 22050, 3, 0.5f},
        {"32-bit float",
         {.format = 3, .bits = 32, .data = float32({0.25f, -2.0f})},
         true,
         1,
         22050,
         2,
         0.25f},
        {"padded chunk before the format",
         {.data = pcm16({8192}), .oddChunkFirst = true},
         true,
         1,
         22050,
         1,
         0.25f},
        {"truncated data keeps whole frames",
         {.channels = 2, .data = {0, 64, 0, 64, 0, 64}, .dataLength = 400},
         true,
         2,
         22050,
         1,
         0.5f},
        {"data before the format",
         {.data = pcm16({1}), .fmtChunk = false},
         false,
         0,
         0,
         0,
         0,
         "before the format chunk"},
        {"no chunks at all",
         {.data = {}, .fmtChunk = false, .dataChunk = false},
         false,
         0,
         0,
         0,
         0,
         "no format chunk"},
        {"no data chunk", {.data = {}, .dataChunk = false}, false, 0, 0, 0, 0, "no data chunk"},
        {"compressed samples",
         {.format = 2, .bits = 4, .data = {1, 2}},
         false,
         0,
         0,
         0,
         0,
         "unsupported sample format"},
        {"12-bit integers", {.bits = 12, .data = {1, 2}}, false, 0, 0, 0, 0, "12 bits"},
        {"three channels",
         {.channels = 3, .data = pcm16({1, 2, 3})},
         false,
         0,
         0,
         0,
         0,
         "3 channels"},
        {"no samples", {.data = {}}, false, 0, 0, 0, 0, "no samples"},
        {"zero rate", {.rate = 0, .data = pcm16({1})}, false, 0, 0, 0, 0, "sample rate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ClipData clip;
        std::string error;
        // An ASSERT, because the checks below only make sense once success or failure is as
        // expected. A mismatch ends the whole test, so later cases do not run.
        ASSERT_EQ(engine::decodeWav(wavBytes(c.spec), clip, error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(clip.channels, c.channels);
            EXPECT_EQ(clip.sampleRate, c.rate);
            EXPECT_EQ(clip.frameCount(), c.frames);
            // Read through the accessors, because a clip can hold its samples either as 16-bit
            // integers or as floats.
            EXPECT_FLOAT_EQ(clip.sample(0), c.first);
            // This matters for the float case, whose second sample is stored as -2.0 and must come
            // out within full scale.
            for (size_t i = 0; i < clip.sampleCount(); ++i)
                EXPECT_LE(std::abs(clip.sample(i)), 1.0f);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

TEST(DecodeWav, RejectsGarbageOfAnySizeWithoutReadingPastTheEnd) {
    {
        ClipData clip;
        std::string error;
        // Thirteen bytes are longer than the 12-byte RIFF/WAVE header, so the input is not merely
        // too short: the message must be about the wrong tags.
        EXPECT_FALSE(
            engine::decodeWav({'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0}, clip, error));
        EXPECT_NE(error.find("not a RIFF WAVE"), std::string::npos) << error;
    }
    // A fixed seed gives the same sequence on each run, so a failing round can be repeated.
    std::mt19937 gen(7);
    // 52 bytes: 12 of header, 24 of format chunk, 8 of data header and 8 of samples.
    const std::vector<std::uint8_t> valid = wavBytes({.data = pcm16({1, 2, 3, 4})});
    // Tries each proper prefix, from the empty file to one byte short of the whole, so the data
    // can end inside any field.
    for (size_t cut = 0; cut < valid.size(); ++cut) {
        std::vector<std::uint8_t> head(valid.begin(), valid.begin() + static_cast<long>(cut));
        ClipData clip;
        std::string error;
        // The result is not checked, since a cut within the samples may still leave whole frames
        // that decode.
        engine::decodeWav(head, clip, error);  // must not crash; the sanitizers watch
    }
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint8_t> junk = valid;
        // The right side of an assignment is evaluated first, so the new byte is drawn before its
        // position. The same position may come up twice, so a round changes at most four bytes.
        for (int k = 0; k < 4; ++k) junk[gen() % junk.size()] = static_cast<std::uint8_t>(gen());
        ClipData clip;
        std::string error;
        // Damaged input may still be accepted, for example when only sample bytes changed. What is
        // accepted must then be a clip the mixer can play: one or two channels and at least one
        // frame.
        if (engine::decodeWav(junk, clip, error)) {
            EXPECT_GE(clip.channels, 1);
            EXPECT_LE(clip.channels, 2);
            EXPECT_GT(clip.frameCount(), 0u);
        }
    }
}

// ---- mixing ----

struct PitchCase {
    // expectedFrames is clipFrames · outRate / (clipRate · pitch): 480 frames at 24000 Hz heard at
    // 48000 Hz last 960, and 441 frames at 22050 Hz and pitch 2 heard at 44100 Hz last 441.
    float pitch;
    int clipRate;
    int outRate;
    int clipFrames;
    int expectedFrames;
};

TEST(MixerCore, PitchAndSampleRateSetTheDurationAndTheEndIsReportedOnce) {
    const PitchCase cases[] = {
        {1.0f, 48000, 48000, 480, 480}, {2.0f, 48000, 48000, 480, 240},
        {0.5f, 48000, 48000, 480, 960}, {0.25f, 48000, 48000, 200, 800},
        {1.0f, 24000, 48000, 480, 960}, {1.0f, 22050, 44100, 441, 882},
        {2.0f, 22050, 44100, 441, 441},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "pitch " << c.pitch << ", " << c.clipRate << " → " << c.outRate);
        MixerCore core(c.outRate, kPlain);
        const ClipData clip = constantClip(0.5f, c.clipFrames, c.clipRate);
        // Source 1, generation 7: the generation comes back in the finished report and tells this
        // play from other plays of the same source.
        core.startClip(1, 7, &clip, false);
        core.setSourceParams(1, false, c.pitch, 1.0f, false);
        // Far longer than the longest case, 960 frames, so each clip ends inside this one buffer.
        const auto out = mixFrames(core, 4000);
        EXPECT_NEAR(audibleFrames(out), c.expectedFrames, 1);
        // Checked at the middle of the clip, where the resampler does not reach the silence at
        // either end.
        EXPECT_NEAR(out[2 * static_cast<size_t>(c.expectedFrames / 2)], 0.5f, 1e-4f);
        EXPECT_FALSE(core.clipPlaying(1));
        engine::FinishedClip done[4];
        // takeFinished fills at most the given number of entries and returns how many it wrote.
        // Taking a report removes it, so the second call returns 0.
        ASSERT_EQ(core.takeFinished(done, 4), 1);
        EXPECT_EQ(done[0].source, 1u);
        EXPECT_EQ(done[0].generation, 7u);
        EXPECT_EQ(core.takeFinished(done, 4), 0);
    }
}

TEST(MixerCore, ReadsBetweenSamplesAccurately) {
    // A 1 kHz sine at 24 kHz read at half speed: every other output frame falls between two
    // clip frames.
    MixerCore core(48000, kPlain);
    // 100 cycles over 2400 frames at 24000 Hz is 1 kHz.
    const ClipData clip = sineClip(2400, 100, 24000);
    core.startClip(1, 1, &clip, false);
    const auto out = mixFrames(core, 2000);
    // Two output frames pass for each clip frame, so kEdge clip frames are 2·kEdge output frames.
    // The 2000 output frames use only 1000 of the clip's 2400, so the far end does not matter.
    for (int i = 2 * kEdge; i < 2000; ++i) {
        EXPECT_NEAR(out[2 * i], 0.5 * std::sin(2 * kPi * 1000.0 * i / 48000), 2e-3)
            << "frame " << i;
        EXPECT_EQ(out[2 * i], out[2 * i + 1]) << "a mono clip feeds both channels";
    }
}

struct ImageCase {
    const char* label;
    int clipRate;
    // heard is tone · pitch and an image lies at clipRate · pitch - heard. At 44100 Hz and pitch
    // 0.25, a 12000 Hz tone is heard at 3000 Hz and its image would be at 11025 - 3000 = 8025 Hz.
    double tone;  // in the clip
    float pitch;
    double heard;  // the tone as heard
    // Where a poor resampler puts something that is not in the clip's band: an image (the
    // clip's heard rate minus the tone), or the alias of `above`, a tone too high to be kept.
    double image;
    double above = 0;
};

TEST(MixerCore, ResamplingLeavesNoImagesOrAliases) {
    // In the last case the 15000 Hz tone would rise to 30000 Hz, above the 24000 Hz that a 48000
    // Hz output can carry, and would fold back to 48000 - 30000 = 18000 Hz if it were not filtered
    // out.
    const ImageCase cases[] = {
        {"22 kHz clip, a high tone", 22050, 9000, 1.0f, 9000, 22050 - 9000},
        {"22 kHz clip, a mid tone", 22050, 4000, 1.0f, 4000, 22050 - 4000},
        {"44 kHz clip a quarter down", 44100, 12000, 0.25f, 3000, 11025 - 3000},
        {"48 kHz clip an octave up", 48000, 5000, 2.0f, 10000, 48000 - 2 * 15000, 15000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        MixerCore core(48000, kPlain);
        // With exactly one second of frames, the `cycles` argument of sineClip is the tone in Hz.
        const int frames = c.clipRate;  // one second, whole cycles of each tone
        ClipData clip = sineClip(frames, c.tone, c.clipRate);
        if (c.above > 0) {
            const ClipData high = sineClip(frames, c.above, c.clipRate);
            // Two sines of amplitude 0.5 sum to at most 1.0, so the final clamp cannot add
            // distortion of its own.
            for (size_t i = 0; i < clip.samples.size(); ++i) clip.samples[i] += high.samples[i];
        }
        // Looping lets the resampler read the clip's other end before frame 0 instead of silence.
        core.startClip(1, 1, &clip, true);
        core.setSourceParams(1, true, c.pitch, 1.0f, false);
        const auto out = mixFrames(core, 9600);
        // The first 1000 frames are left out to measure the steady tone. Both powers use the same
        // range, so their missing normalisation cancels in the ratio.
        const double tone = powerAt(out, c.heard, 48000, 1000, 9600);
        const double image = powerAt(out, c.image, 48000, 1000, 9600);
        // These are powers, hence 10 and not 20: -60 dB is a millionth of the tone's power, and
        // the alias case allows a ten-thousandth.
        EXPECT_LT(10 * std::log10(image / tone), c.above > 0 ? -40.0 : -60.0)
            << "at " << c.image << " Hz";
    }
}

TEST(MixerCore, LoopingClipWrapsSeamlesslyAndNeverFinishes) {
    MixerCore core(48000, kPlain);
    const ClipData clip = sineClip(100, 1);
    core.startClip(1, 1, &clip, true);
    // 250 frames are two and a half passes of the 100-frame clip, so the buffer boundary falls in
    // the middle of a pass and wraps happen within both buffers.
    const auto first = mixFrames(core, 250);
    const auto second = mixFrames(core, 250);  // the wrap also holds across buffers
    for (int i = 0; i < 500; ++i) {
        const float got = i < 250 ? first[2 * i] : second[2 * (i - 250)];
        EXPECT_NEAR(got, 0.5 * std::sin(2 * kPi * (i % 100) / 100), 1e-3) << "frame " << i;
    }
    EXPECT_TRUE(core.clipPlaying(1));
    engine::FinishedClip done[4];
    EXPECT_EQ(core.takeFinished(done, 4), 0);

    // Switching the loop off lets the current pass run out.
    core.setSourceParams(1, false, 1.0f, 1.0f, false);
    // The 500 frames so far are exactly five passes, so one full pass of 100 frames is left, and
    // 200 frames are enough to reach its end.
    mixFrames(core, 200);
    EXPECT_FALSE(core.clipPlaying(1));
    // Only now is the play reported, as a once-only clip would be.
    EXPECT_EQ(core.takeFinished(done, 4), 1);
}

TEST(MixerCore, APausedMixIsSilentAndGoesOnWhereItStopped) {
    MixerCore core(48000, kPlain);
    const ClipData clip = rampClip(100);
    core.startClip(1, 1, &clip, false);
    // Leaves the voice at frame 40 of the ramp, so the first frame after the pause should read
    // about 0.40. The tolerance of 0.01 is one ramp step.
    mixFrames(core, 40);
    core.setPaused(true);
    // These 500 frames are longer than the whole clip, so a voice that went on reading during the
    // pause would have ended by the check below.
    for (float v : mixFrames(core, 500)) ASSERT_EQ(v, 0.0f);
    EXPECT_TRUE(core.clipPlaying(1)) << "a pause is not an end";
    core.setPaused(false);
    EXPECT_NEAR(mixFrames(core, 1)[0], 0.40f, 1e-2f);
}

TEST(MixerCore, RestartingAClipKeepsOneVoiceAndStartsOver) {
    MixerCore core(48000, kPlain);
    const ClipData clip = rampClip(100);
    core.startClip(1, 1, &clip, false);
    // The ramp stands at about 0.5 here, so the near-zero value after the restart shows that
    // reading began again at frame 0.
    mixFrames(core, 50);
    core.startClip(1, 2, &clip, false);
    // Without a fade the old voice goes at once, and a second start on the same source replaces
    // its clip voice rather than adding one.
    EXPECT_EQ(core.voicesOf(1), 1);
    EXPECT_NEAR(mixFrames(core, 1)[0], 0.0f, 1e-2f);
    // A null clip only stops what played.
    core.startClip(1, 3, nullptr, false);
    EXPECT_EQ(core.voicesOf(1), 0);
}

TEST(MixerCore, OneShotsOverlapEachOtherAndTheClipVoice) {
    MixerCore core(48000, kPlain);
    const ClipData music = constantClip(0.1f, 1000);
    const ClipData blip = constantClip(0.25f, 100);
    core.startClip(1, 1, &music, true);
    core.startOneShot(1, &blip, 1.0f);
    core.startOneShot(1, &blip, 1.0f);  // same frame, same source: both play
    core.startOneShot(2, &blip, 0.5f);  // scaled
    // The clip voice and two one-shots; the third one-shot belongs to source 2.
    EXPECT_EQ(core.voicesOf(1), 3);
    const auto out = mixFrames(core, 200);
    // The sum is 0.725. Frame 50 is in the middle of the 100-frame blip, more than kEdge frames
    // from both its ends.
    EXPECT_NEAR(out[2 * 50], 0.1f + 0.25f + 0.25f + 0.125f, 1e-5f);
    EXPECT_NEAR(out[2 * 150], 0.1f, 1e-5f);  // the one-shots ended, the music goes on
    EXPECT_EQ(core.voicesOf(1), 1);
    EXPECT_EQ(core.voicesOf(2), 0);
    engine::FinishedClip done[4];
    EXPECT_EQ(core.takeFinished(done, 4), 0) << "one-shots are not reported";

    // stop() ends the clip voice only; a gone source loses everything.
    core.startOneShot(1, &blip, 1.0f);
    core.stopClip(1);
    // What remains is the one-shot started just above, because the clip voice was stopped.
    EXPECT_EQ(core.voicesOf(1), 1);
    core.startClip(1, 2, &music, true);
    core.stopSource(1);
    EXPECT_EQ(core.voicesOf(1), 0);
}

// Before the gains the voices sum to 0.5 + 0.5 · 0.5 = 0.75. `expected` is that sum times the
// listener and source volumes, each brought into 0 to 1, or 0 when muted; a NaN volume counts as
// 0.
struct GainCase {
    const char* label;
    float listener;
    float volume;
    bool mute;
    float expected;  // for a 0.5 clip voice plus a 0.5 one-shot at scale 0.5
};

TEST(MixerCore, ListenerVolumeSourceVolumeAndMuteScaleEveryVoice) {
    const GainCase cases[] = {
        {"full", 1.0f, 1.0f, false, 0.75f},
        {"listener silenced", 0.0f, 1.0f, false, 0.0f},
        {"listener half", 0.5f, 1.0f, false, 0.375f},
        {"source half", 1.0f, 0.5f, false, 0.375f},
        {"muted", 1.0f, 1.0f, true, 0.0f},
        {"volume above one is capped", 1.0f, 3.0f, false, 0.75f},
        {"negative volume is silence", 1.0f, -1.0f, false, 0.0f},
        {"not a number", std::nanf(""), 1.0f, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        MixerCore core(48000, kPlain);
        const ClipData clip = constantClip(0.5f, 48000);
        core.setListenerVolume(c.listener);
        core.startClip(1, 1, &clip, true);
        core.startOneShot(1, &clip, 0.5f);
        // Set after both voices have started, so the result shows that the source's volume and
        // mute reach the one-shot as well as the clip voice.
        core.setSourceParams(1, true, 1.0f, c.volume, c.mute);
        const auto out = mixFrames(core, 256);
        // The first frame clear of the clip's start, one in the middle and the last of the buffer,
        // so a gain that drifts within the buffer would show.
        for (int i : {kEdge, 128, 255}) {
            EXPECT_NEAR(out[2 * i], c.expected, 1e-5f);
            EXPECT_NEAR(out[2 * i + 1], c.expected, 1e-5f);
        }
    }
}

TEST(MixerCore, GainChangesRampOverTheFadeTimeHoweverTheOutputIsCut) {
    // 0.005 s · 48000 = 240 frames.
    const MasterSettings fade{.fadeSeconds = 0.005f, .limiter = false};  // 240 frames
    const ClipData clip = constantClip(0.5f, 48000);
    std::vector<float> whole, pieces;
    // 480 must come first, because its output becomes the reference for the other two. 7 does not
    // divide 480, so that run ends with a buffer of 4 frames.
    for (int split : {480, 100, 7}) {
        MixerCore core(48000, fade);
        core.startClip(1, 1, &clip, true);
        // Longer than the 240-frame fade-in, so the voice is at full gain when the listener volume
        // drops.
        mixFrames(core, 300);
        core.setListenerVolume(0);
        std::vector<float> out;
        for (int done = 0; done < 480; done += split) {
            const auto part = mixFrames(core, std::min(split, 480 - done));
            out.insert(out.end(), part.begin(), part.end());
        }
        EXPECT_GT(out[0], 0.49f) << "no step down at the start";
        EXPECT_GT(out[2 * 230], 0.0f) << "still fading";
        EXPECT_NEAR(out[2 * 239], 0.0f, 1e-6f) << "silent after 240 frames";
        // The level may hold or fall but must not rise again from one frame to the next.
        for (int i = 1; i < 480; ++i) EXPECT_LE(out[2 * i], out[2 * (i - 1)]);
        EXPECT_TRUE(core.clipPlaying(1)) << "silenced, not stopped";
        if (split == 480)
            whole = out;
        else
            EXPECT_EQ(out, whole) << split << "-frame buffers";
    }
}

TEST(MixerCore, SummedOutputIsClampedToFullScaleWithoutTheLimiter) {
    MixerCore core(48000, kPlain);
    const ClipData loud = constantClip(0.5f, 100);
    const ClipData low = constantClip(-0.7f, 100);
    // The order matters: if each addition were clamped, the sum would go 0.5, 1.0, 1.0, 0.3, -0.4
    // instead of reaching 0.1.
    core.startOneShot(1, &loud, 1.0f);
    core.startOneShot(1, &loud, 1.0f);
    core.startOneShot(1, &loud, 1.0f);
    core.startOneShot(2, &low, 1.0f);
    core.startOneShot(2, &low, 1.0f);
    EXPECT_NEAR(mixFrames(core, 50)[2 * 40], 0.1f, 1e-5f);  // 1.5 - 1.4: summed before the clamp

    // Fresh cores, so that the voices of the first mix do not count: three at 0.5 make 1.5 and two
    // at -0.7 make -1.4, both beyond full scale.
    MixerCore hot(48000, kPlain);
    hot.startOneShot(1, &loud, 1.0f);
    hot.startOneShot(1, &loud, 1.0f);
    hot.startOneShot(1, &loud, 1.0f);
    EXPECT_FLOAT_EQ(mixFrames(hot, 50)[2 * 40], 1.0f);
    MixerCore cold(48000, kPlain);
    cold.startOneShot(2, &low, 1.0f);
    cold.startOneShot(2, &low, 1.0f);
    EXPECT_FLOAT_EQ(mixFrames(cold, 50)[2 * 40], -1.0f);
}

TEST(MixerCore, StereoClipsKeepTheirChannels) {
    MixerCore core(48000, kPlain);
    ClipData clip;
    clip.channels = 2;
    clip.sampleRate = 48000;
    // The channels differ in sign and size, so swapping them or folding them to mono could not
    // pass.
    for (int i = 0; i < 100; ++i) clip.samples.insert(clip.samples.end(), {0.2f, -0.4f});
    core.startOneShot(1, &clip, 1.0f);
    const auto out = mixFrames(core, 100);
    EXPECT_NEAR(out[2 * 50], 0.2f, 1e-5f);
    EXPECT_NEAR(out[2 * 50 + 1], -0.4f, 1e-5f);
}

TEST(MixerCore, A16BitClipMixesExactlyAsItsSamplesInFloats) {
    // Kept as 16-bit integers or as the floats they decode to, a clip gives the same output to
    // the bit: inside the clip, at its edges and around a loop's wrap, mono and stereo.
    struct Case {
        const char* what;
        int channels;
        bool loop;
        float pitch;
    };
    const Case cases[] = {
        {"mono once, at a pitch between samples", 1, false, 0.77f},
        {"stereo looping, up", 2, true, 1.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClipData whole, floats;
        // Both clips get the same format and differ only in which vector holds the samples.
        for (ClipData* clip : {&whole, &floats}) {
            clip->channels = c.channels;
            clip->sampleRate = 22050;
        }
        std::minstd_rand noise(7);
        for (int i = 0; i < 300 * c.channels; ++i) {
            // The remainder minus 32768 covers the whole 16-bit range, -32768 to 32767.
            const auto v = static_cast<std::int16_t>(static_cast<int>(noise() % 65536) - 32768);
            whole.pcm16.push_back(v);
            // Exact in a float: a 16-bit integer fits its mantissa, and dividing by a power of two
            // only changes the exponent. That is why the comparison below can ask for equality.
            floats.samples.push_back(static_cast<float>(v) / 32768.0f);
        }
        std::vector<float> out[2];
        for (int k = 0; k < 2; ++k) {
            MixerCore core(48000, kPlain);
            core.startClip(1, 1, k == 0 ? &whole : &floats, c.loop);
            core.setSourceParams(1, c.loop, c.pitch, 0.9f, false);
            // 1200 frames cover both the clip's end and the wrap: 300 frames at 22050 Hz last
            // about 848 output frames at pitch 0.77, and about 408 per pass at pitch 1.6.
            out[k] = mixFrames(core, 1200);
        }
        // Two silent buffers would also be equal, so make sure something was heard.
        EXPECT_GT(audibleFrames(out[0]), 100);
        EXPECT_EQ(out[0], out[1]);
    }
}

TEST(MixerCore, AFullTableStealsTheOldestOneShotFirst) {
    MixerCore core(48000, kPlain);
    const ClipData clip = constantClip(0.01f, 10000);
    core.startClip(100, 1, &clip, true);  // the oldest voice, but not a one-shot
    // Sources 1 to kMaxVoices - 1 add one voice each and, with the clip voice, fill the table
    // exactly. The ids 100, 200 and 201 must stay outside that range, or the counts per source
    // would mix.
    for (std::uint64_t s = 1; s < MixerCore::kMaxVoices; ++s) core.startOneShot(s, &clip, 1.0f);
    ASSERT_EQ(core.activeVoices(), MixerCore::kMaxVoices);
    // The table is full, so this takes the place of source 1's one-shot and the next start that of
    // source 2's. Source 100 started earlier still but keeps its voice.
    core.startOneShot(200, &clip, 1.0f);
    core.startOneShot(201, &clip, 1.0f);
    EXPECT_EQ(core.activeVoices(), MixerCore::kMaxVoices);
    EXPECT_TRUE(core.clipPlaying(100));
    EXPECT_EQ(core.voicesOf(1), 0);
    EXPECT_EQ(core.voicesOf(2), 0);
    EXPECT_EQ(core.voicesOf(3), 1);
    EXPECT_EQ(core.voicesOf(200), 1);
    EXPECT_EQ(core.voicesOf(201), 1);
}

TEST(MixerCore, PitchZeroHoldsSilentAndSilentVoicesStillAdvance) {
    MixerCore core(48000, kPlain);
    const ClipData clip = constantClip(0.5f, 100);
    core.startClip(1, 1, &clip, false);
    core.setSourceParams(1, false, 0.0f, 1.0f, false);
    // Five times the clip's length at normal pitch, yet the voice must neither sound nor end.
    EXPECT_EQ(audibleFrames(mixFrames(core, 500)), 0);
    EXPECT_TRUE(core.clipPlaying(1));

    // A muted once-only clip still ends on time.
    core.setSourceParams(1, false, 1.0f, 1.0f, true);
    // At pitch 1 the 100-frame clip has one frame left after these 99, which also shows that the
    // hold at pitch 0 used up none of it. Two more frames carry it past the end.
    mixFrames(core, 99);
    EXPECT_TRUE(core.clipPlaying(1));
    mixFrames(core, 2);
    EXPECT_FALSE(core.clipPlaying(1));
}

struct FadeCase {
    const char* label;
    // A plain function pointer, so the lambdas in the cases cannot capture; all they need comes in
    // through the arguments.
    void (*change)(MixerCore&, const ClipData&);
};

TEST(MixerCore, StartsStopsRestartsAndStealsFadeInsteadOfClicking) {
    // Two voices hold 0.5 each: cut hard, any of these would step by 0.5 or more in one frame;
    // faded, the output moves by at most the whole 1.0 over 288 frames.
    const FadeCase cases[] = {
        {"start", [](MixerCore& m, const ClipData& c) { m.startClip(2, 1, &c, true); }},
        {"stop", [](MixerCore& m, const ClipData&) { m.stopClip(1); }},
        {"source gone", [](MixerCore& m, const ClipData&) { m.stopSource(1); }},
        {"restart", [](MixerCore& m, const ClipData& c) { m.startClip(1, 2, &c, false); }},
        {"steal",
         [](MixerCore& m, const ClipData& c) {
             // These one-shots have scale 0 and add no sound. Together with the two held voices
             // they overfill the table, so the held one-shot is displaced and any jump in the
             // output comes from its end.
             for (int i = 0; i < MixerCore::kMaxVoices; ++i) m.startOneShot(10, &c, 0.0f);
         }},
    };
    // 0.006 s · 48000 = 288 frames.
    const MasterSettings fade{.fadeSeconds = 0.006f, .limiter = false};  // 288 frames
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        MixerCore core(48000, fade);
        // 48000 frames are far more than the 1000 mixed here, so no held voice runs out by itself.
        const ClipData held = constantClip(0.5f, 48000);
        core.startOneShot(1, &held, 1.0f);  // the oldest voice: the one a full table steals
        core.startClip(1, 1, &held, true);
        // Longer than the fade, so both voices have reached full gain before the change.
        mixFrames(core, 400);
        c.change(core, held);
        const auto out = mixFrames(core, 600);
        // About 0.0042 per frame, which is the steepest allowed slope plus 20 percent. A hard cut
        // of 0.5 would be some 120 times larger.
        EXPECT_LT(largestStep(out), 1.0f / 288 * 1.2f);
    }
    // The fade takes its time and ends: a stopped voice is gone after it.
    MixerCore core(48000, fade);
    const ClipData held = constantClip(0.5f, 48000);
    core.startClip(1, 1, &held, true);
    mixFrames(core, 400);
    core.stopClip(1);
    // The source counts as stopped at once, while its voice is still heard for the length of the
    // fade and is counted by fadingVoices instead.
    EXPECT_FALSE(core.clipPlaying(1));
    EXPECT_EQ(core.fadingVoices(), 1);
    const auto out = mixFrames(core, 600);
    EXPECT_GT(std::abs(out[2 * 280]), 0.0f);
    // Exactly zero, not just small: the 288-frame fade has run from frame 0 to frame 287.
    EXPECT_EQ(out[2 * 288], 0.0f);
    EXPECT_EQ(core.fadingVoices(), 0);
}

struct LimitCase {
    const char* label;
    int maxVoices;
    float retrigger;            // seconds
    // Listed in rising order; equal entries are starts on the same output frame.
    std::vector<int> startsAt;  // output frames
    int playing;                // voices of the clip at the end
};

TEST(MixerCore, AClipsVoiceLimitAndRetriggerGapHoldBackAFlood) {
    // A gap of 0.05 s is 2400 frames. With starts at 0, 1200 and 3600, the second comes 1200
    // frames after the first and is dropped, while the third is more than a full gap away from it
    // and plays, so two voices remain.
    const LimitCase cases[] = {
        {"no limits", 0, 0, {0, 0, 0, 480}, 4},
        {"the same frame plays once", 0, 0.05f, {0, 0, 0}, 1},
        {"a start inside the gap is dropped", 0, 0.05f, {0, 1200, 3600}, 2},
        {"at most two: the oldest fades out", 2, 0, {0, 480, 960, 1440}, 2},
        {"both limits", 2, 0.05f, {0, 0, 480, 2400, 4800, 4801}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        MixerCore core(48000, kPlain);
        ClipData clip = constantClip(0.1f, 48000);
        // The limits belong to the clip and not to a source, which is why they also hold between
        // sources in the second part of this test.
        clip.maxVoices = c.maxVoices;
        clip.retriggerSeconds = c.retrigger;
        int now = 0;
        for (int at : c.startsAt) {
            // Mixing is what moves the core's time forward, so starts at the same frame must have
            // no mix between them.
            if (at > now) mixFrames(core, at - now);
            now = std::max(now, at);
            core.startOneShot(1, &clip, 1.0f);
        }
        // The clip is 48000 frames long and the last start is at 4801, so none has run out: the
        // count is the work of the limits alone.
        EXPECT_EQ(core.voicesOf(1), c.playing);
    }
    // The limit also holds against clip voices of other sources (one horn at a time).
    MixerCore core(48000, kPlain);
    ClipData horn = constantClip(0.1f, 48000);
    horn.maxVoices = 1;
    core.startClip(1, 1, &horn, false);
    core.startClip(2, 1, &horn, false);
    EXPECT_FALSE(core.clipPlaying(1));
    EXPECT_TRUE(core.clipPlaying(2));
    engine::FinishedClip done[4];
    ASSERT_EQ(core.takeFinished(done, 4), 1) << "the displaced play is over for its source";
    EXPECT_EQ(done[0].source, 1u);
}

struct PanCase {
    const char* label;
    int channels;
    float pan, gain;
    float left, right;  // for a clip at 0.5 in every channel
};

TEST(MixerCore, PanAndDistanceGainPlaceASource) {
    const float r2 = std::sqrt(2.0f);
    const PanCase cases[] = {
        {"centre", 1, 0, 1, 0.5f, 0.5f},
        {"hard right, equal power", 1, 1, 1, 0.0f, 0.5f * r2},
        {"half left", 1, -0.5f, 1, 0.5f * r2 * std::cos(kPi / 8), 0.5f * r2 * std::sin(kPi / 8)},
        {"far away", 1, 0, 0.25f, 0.125f, 0.125f},
        {"stereo balance right", 2, 0.5f, 1, 0.25f, 0.5f},
        {"out of range is clamped", 1, 7, 3, 0.0f, 0.5f * r2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        MixerCore core(48000, kPlain);
        ClipData clip = constantClip(0.5f, 4800, 48000, c.channels);
        core.startClip(1, 1, &clip, true);
        // Pan, then distance gain. In the last case 7 and 3 are both brought down to 1, which
        // gives the hard right result.
        core.setSourceSpatial(1, c.pan, c.gain);
        const auto out = mixFrames(core, 100);
        EXPECT_NEAR(out[2 * 50], c.left, 1e-4f);
        EXPECT_NEAR(out[2 * 50 + 1], c.right, 1e-4f);
    }
}

TEST(MixerCore, TheLimiterHoldsPeaksAtTheCeilingAndLeavesQuietMixesAlone) {
    // `limiter` is left at its default, and these checks need that default to be on.
    const MasterSettings master{.fadeSeconds = 0, .ceilingDb = -2.0f};
    // -2 dB is 10^(-0.1), about 0.794 of full scale.
    const float ceiling = std::pow(10.0f, -2.0f / 20);
    {
        // Three full sines summed: three times full scale before the limiter.
        MixerCore core(48000, master);
        const ClipData loud = sineClip(48000, 440, 48000, 1.0f);
        for (int i = 0; i < 3; ++i) core.startOneShot(1, &loud, 1.0f);
        const auto out = mixFrames(core, 24000);
        float peak = 0;
        for (float v : out) peak = std::max(peak, std::abs(v));
        EXPECT_LE(peak, ceiling + 1e-5f);
        // A mix that was simply turned down too far would also stay under the ceiling, so the peak
        // must reach at least 97 percent of it.
        EXPECT_GT(peak, ceiling * 0.97f) << "limited, not turned down";
        const auto f = engine::LoudnessMeter::measure(out, 48000);
        // The true peak lies between samples and can be higher than the largest sample. The
        // ceiling of -2 dB leaves 1 dB of room for that.
        EXPECT_LE(f.truePeakDbtp, -1.0);
        EXPECT_EQ(f.clippedFrames, 0u);
    }
    {
        // Below the ceiling the limiter only delays.
        MixerCore core(48000, master);
        MixerCore plain(48000, kPlain);
        // A peak of 0.7 is below the ceiling of 0.794, so the limiter has nothing to reduce.
        const ClipData quiet = sineClip(4800, 44, 48000, 0.7f);
        core.startOneShot(1, &quiet, 1.0f);
        plain.startOneShot(1, &quiet, 1.0f);
        const auto limited = mixFrames(core, 2000);
        const auto straight = mixFrames(plain, 2000);
        const int lag = core.latencyFrames();
        EXPECT_GT(lag, 0);
        // Frame i of the plain mix must appear `lag` frames later in the limited one. The loop
        // stops where i + lag would leave the buffer.
        for (int i = 0; i + lag < 2000; ++i)
            ASSERT_NEAR(limited[2 * (i + lag)], straight[2 * i], 1e-6f) << "frame " << i;
    }
}

// ---- the mixer over the scene ----

void writeFile(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    // Binary mode keeps bytes that look like line ends unchanged. The stream closes on return, so
    // the file is complete before the mixer opens the folder.
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}
void writeText(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p) << text;
}

// Each test gets its own fixture, and so a fresh sound folder, runtime and mixer. SetUp writes the
// sounds and mix.json before opening the mixer on that folder; a test then changes its sources,
// calls frame() to pass the changes on, and calls render() to hear the result. A finished play
// travels the other way and reaches the source at the frame() after the render() that used it up.
class MixerSceneTest : public ::testing::Test {
  protected:
    static constexpr int kRate = 48000;

    void SetUp() override {
        // A random number in the folder's name keeps test processes that run at the same time out
        // of each other's files.
        std::random_device rd;
        folder =
            std::filesystem::temp_directory_path() / ("lanerush-sounds-" + std::to_string(rd()));
        std::filesystem::create_directories(folder);
        // "tone": 4800 frames (0.1 s) at a quarter of full scale; "blip": 480 frames.
        writeFile(folder / "tone.wav",
                  wavBytes({.rate = kRate, .data = pcm16(std::vector<int>(4800, 8192))}));
        writeFile(folder / "blip.wav",
                  wavBytes({.rate = kRate, .data = pcm16(std::vector<int>(480, 8192))}));
        writeFile(folder / "broken.wav", {'R', 'I', 'F', 'F', 1, 2, 3});
        // These tests follow the scene's sources; fades and the limiter are tested on the core.
        writeText(folder / "mix.json", mixJson());
        // No device is opened, so sound advances only when a test calls render(), by exactly the
        // number of frames it asks for.
        ASSERT_TRUE(mixer.openWithoutDevice(folder.string(), kRate));
        // The listener volume is static and outlives the fixture. It is set here and again in
        // TearDown, so a test that silences it does not affect the next one.
        engine::AudioSource::listenerVolume = 1;
    }
    // SetUp calls this after construction, so a derived fixture's override takes effect; a call
    // from the constructor would not reach it.
    virtual std::string mixJson() const {
        return R"({"fade_ms": 0, "master": {"limiter": false}})";
    }
    void TearDown() override {
        // Closed before its folder is deleted.
        mixer.close();
        engine::AudioSource::listenerVolume = 1;
        std::error_code ec;
        // The error_code overload reports a failed removal through `ec` instead of throwing out of
        // the teardown.
        std::filesystem::remove_all(folder, ec);
    }

    // Returns the source set up but not started, so a test can change it or switch it off before
    // calling play().
    engine::AudioSource* source(const char* clip, bool loop = false) {
        auto* s = engine::GameObject::create("speaker")->addComponent<engine::AudioSource>();
        s->clip = {clip};
        s->loop = loop;
        return s;
    }
    // One frame as the window runs it: step, then the mixer follows the scene.
    void frame() {
        rt.step();
        mixer.update();
    }
    std::vector<float> render(int frames) {
        std::vector<float> out(static_cast<size_t>(frames) * 2);
        mixer.render(out.data(), frames);
        return out;
    }

    std::filesystem::path folder;
    // Declared before the mixer, so it is built first and destroyed after it.
    engine::Runtime rt;
    engine::AudioMixer mixer;
};

TEST_F(MixerSceneTest, AOnceClipPlaysAndIsReportedFinishedOnTheMainThread) {
    auto* s = source("tone");
    s->play();
    frame();
    EXPECT_EQ(mixer.activeVoices(), 1);
    // 8192 / 32768 = 0.25, read at frame 20 because the first kEdge frames still reach into the
    // silence before the clip.
    EXPECT_NEAR(render(32)[2 * 20], 0.25f, 1e-4f);
    // With the 32 frames above this passes the clip's 4800, so the voice has ended in the mixer
    // before the source hears of it.
    render(4800);
    EXPECT_TRUE(s->isPlaying()) << "the report waits for the next update";
    frame();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(mixer.activeVoices(), 0);
}

TEST_F(MixerSceneTest, AReportAboutAnEarlierPlayDoesNotEndARestart) {
    auto* s = source("tone");
    s->play();
    frame();
    render(5000);  // that play ran out...
    s->play();     // ...and the game restarted it before the mixer looked again
    // This one update meets both the old play's report and the new request. The report must be
    // matched to its own play, or it would end the restarted one.
    frame();
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(mixer.activeVoices(), 1);
    EXPECT_NEAR(render(32)[2 * 20], 0.25f, 1e-4f);
}

TEST_F(MixerSceneTest, FollowsStopPitchVolumeAndMuteEveryFrame) {
    auto* s = source("tone", true);
    s->play();
    frame();
    s->volume = 0.5f;
    frame();
    render(256);  // the ramp
    // 0.25 · 0.5 = 0.125. The clip loops, so it cannot run out during these renders.
    EXPECT_NEAR(render(1)[0], 0.125f, 1e-4f);
    s->mute = true;
    frame();
    render(256);
    EXPECT_NEAR(render(1)[0], 0.0f, 1e-6f);
    s->mute = false;
    // One-shot and stop are requested within the same frame, so a single update handles both.
    s->playOneShot({"blip"});
    s->stop();
    frame();
    EXPECT_EQ(mixer.activeVoices(), 1) << "stop() ends the clip, not the one-shot";
}

TEST_F(MixerSceneTest, GoneOrSwitchedOffSourcesFallSilent) {
    struct Case {
        const char* label;
        void (*silence)(engine::AudioSource*);
    };
    const Case cases[] = {
        {"object destroyed", [](engine::AudioSource* s) { engine::destroy(s->gameObject()); }},
        {"component destroyed", [](engine::AudioSource* s) { engine::destroy(s); }},
        {"object switched off", [](engine::AudioSource* s) { s->gameObject()->setActive(false); }},
        {"parent switched off",
         [](engine::AudioSource* s) {
             auto* parent = engine::GameObject::create("parent");
             // Only the parent is switched off, so the source has to follow the state of its whole
             // chain of parents and not just its own object.
             s->transform().setParent(&parent->transform());
             parent->setActive(false);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto* s = source("tone", true);
        s->play();
        s->playOneShot({"blip"});
        frame();
        // Switched-off sources from earlier cases stay in the scene, so a count of exactly 2 also
        // shows that they have not come back.
        ASSERT_EQ(mixer.activeVoices(), 2);
        c.silence(s);
        frame();
        frame();
        EXPECT_EQ(mixer.activeVoices(), 0);
        EXPECT_EQ(audibleFrames(render(64)), 0);
    }
}

TEST_F(MixerSceneTest, ASwitchedOffSourceDropsRequestsAndPlaysAgainWhenAskedAfterward) {
    auto* s = source("tone", true);
    // Switched off before the first request, so both the clip and the one-shot arrive while it
    // cannot play.
    s->gameObject()->setActive(false);
    s->play();
    s->playOneShot({"blip"});
    frame();
    EXPECT_EQ(mixer.activeVoices(), 0);
    // The dropped request also clears the playing state, so the game does not wait for a sound
    // that was never started.
    EXPECT_FALSE(s->isPlaying());
    s->gameObject()->setActive(true);
    frame();
    EXPECT_EQ(mixer.activeVoices(), 0) << "nothing was queued up while it was off";
    s->play();
    frame();
    EXPECT_EQ(mixer.activeVoices(), 1);
}

TEST_F(MixerSceneTest, MissingOrBrokenClipsLogOncePerNameAndPlaySilence) {
    LogCapture log;
    // Two sources share the missing name, one playing once and one looping, to show that logging
    // goes by name while the playing state depends on the loop.
    auto* a = source("nothing");
    auto* b = source("nothing", true);
    auto* c = source("broken");
    a->play();
    b->play();
    c->playOneShot({"broken"});
    a->playOneShot({"nothing"});
    frame();
    // Asks for the same missing name in a later frame, which must not log it again.
    a->play();
    frame();
    const std::string text = log.text();
    // Counts how often the quoted name occurs in the log, so a message has to mention the name
    // just once to pass.
    auto count = [&text](const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("\"nothing\""), 1) << text;
    EXPECT_EQ(count("\"broken\""), 1) << text;
    EXPECT_NE(text.find("unreadable"), std::string::npos) << text;
    EXPECT_EQ(mixer.activeVoices(), 0);
    EXPECT_EQ(audibleFrames(render(256)), 0);
    EXPECT_FALSE(a->isPlaying()) << "a once-only clip that cannot play is over";
    EXPECT_TRUE(b->isPlaying()) << "a missing loop plays silence until stopped";
}

TEST_F(MixerSceneTest, ListenerVolumeZeroSilencesEverySource) {
    auto* music = source("tone", true);
    auto* effects = source("tone");
    music->play();
    effects->playOneShot({"blip"});
    frame();
    engine::AudioSource::listenerVolume = 0;
    frame();
    // The 256 frames let the change of volume settle before silence is measured. With the 256 that
    // follow they also use up the first blip's 480 frames.
    render(256);
    EXPECT_EQ(audibleFrames(render(256)), 0);
    effects->playOneShot({"blip"});  // started while silenced: silent from its first sample
    frame();
    EXPECT_EQ(audibleFrames(render(256)), 0);
    engine::AudioSource::listenerVolume = 1;
    frame();
    render(256);
    // Only the music is left, at 0.25: the second blip has had 512 frames by now, more than its
    // 480.
    EXPECT_NEAR(render(1)[0], 0.25f, 1e-4f);
}

// The sound folder's mix settings: group gains and positioned sources.
class MixerSceneWithMixTest : public MixerSceneTest {
  protected:
    std::string mixJson() const override {
        // `tone` belongs to a group with a gain of -6 dB and no position, `blip` to a group that
        // is placed in space. One fixture can therefore check group gain and positioning
        // separately.
        return R"({"fade_ms": 0, "master": {"limiter": false},
                   "spatial": {"near": 10, "far": 100, "pan": 1},
                   "groups": {"music": {"gain_db": -6}, "horns": {"spatial": true}},
                   "clips": {"tone": {"group": "music"}, "blip": {"group": "horns"}}})";
    }
    // Starts a looping source at a world position; the caller still has to run frame() before it
    // is heard.
    engine::AudioSource* at(const char* clip, engine::Vector3 where) {
        auto* s = source(clip, true);
        s->transform().setPosition(where);
        s->play();
        return s;
    }
};

TEST_F(MixerSceneWithMixTest, GroupGainsComeFromTheMixFile) {
    source("tone", true)->play();
    frame();
    // -6 dB is a factor of about 0.501, so 0.25 becomes about 0.125.
    EXPECT_NEAR(render(64)[2 * 40], 0.25f * std::pow(10.0f, -6.0f / 20), 1e-4f);
}

TEST_F(MixerSceneWithMixTest, PositionedSourcesArePannedAndFadeWithDistanceFromTheCamera) {
    auto* cam = engine::GameObject::create("camera");
    cam->addComponent<engine::Camera>();
    cam->transform().setRotation(engine::Quaternion::euler(0, 90, 0));  // looking along +x
    struct Case {
        const char* label;
        const char* clip;
        engine::Vector3 where;
        float left, right;
    };
    const float r2 = std::sqrt(2.0f);
    // Up to the near distance of 10 the gain is 1, then it falls as near / distance: at 20 it is
    // 10 / 20 = 0.5, so hard left gives 0.25 · 0.5 · √2. At 200, past the far distance of 100,
    // nothing is heard. `tone` shows only its group's -6 dB.
    const Case cases[] = {
        {"ahead and near", "blip", {5, 0, 0}, 0.25f, 0.25f},
        {"to the right (the camera's right is -z)", "blip", {0, 0, -10}, 0, 0.25f * r2},
        {"to the left, twice as far", "blip", {0, 0, 20}, 0.125f * r2, 0},
        {"beyond the far distance", "blip", {200, 0, 0}, 0, 0},
        {"a clip of another group is not placed", "tone", {0, 0, -10}, 0.125f, 0.125f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto* s = at(c.clip, c.where);
        frame();
        const auto out = render(64);
        // The tolerance also covers the rounded 0.125 expected for `tone`, whose exact value is
        // about 0.1253.
        EXPECT_NEAR(out[2 * 40], c.left, 2e-3f);
        EXPECT_NEAR(out[2 * 40 + 1], c.right, 2e-3f);
        // Removed, and followed by a frame, so that the next case hears its own source alone.
        engine::destroy(s->gameObject());
        frame();
    }
}

TEST(AudioMixer, ClosedOrWithoutDeviceIsHarmless) {
    engine::Runtime rt;
    engine::AudioMixer mixer;
    auto* s = engine::GameObject::create("speaker")->addComponent<engine::AudioSource>();
    s->clip = {"anything"};
    s->play();
    mixer.update();  // not open: nothing happens
    // The closed mixer must not touch the source: without a mixer to report an end, the play stays
    // as the game left it.
    EXPECT_TRUE(s->isPlaying());
    EXPECT_FALSE(mixer.isOpen());
    EXPECT_EQ(mixer.sampleRate(), 0);
    // Filled with ones, so the zeros below show that render() writes silence even when closed. 64
    // floats are the 32 stereo frames asked for.
    std::vector<float> out(64, 1.0f);
    mixer.render(out.data(), 32);
    for (float v : out) EXPECT_EQ(v, 0.0f);

    // With the dummy driver a device opens; on a machine without any, open() says no.
    if (mixer.open("/nonexistent")) {
        EXPECT_TRUE(mixer.isOpen());
        EXPECT_GT(mixer.sampleRate(), 0);
        mixer.update();
        mixer.close();
    }
    // Holds on both paths: after a successful open and close, and after an open that failed.
    EXPECT_FALSE(mixer.isOpen());
    mixer.close();  // twice is fine
}

}  // namespace
