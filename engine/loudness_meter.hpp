// Measures a rendered stereo mix the way a mastering meter does: integrated loudness (K-weighted,
// 400 ms blocks with 75% overlap, absolute gate at -70 LUFS and relative gate 10 LU below),
// true peak from 4x oversampling, and how much of it sits at full scale. Feed it interleaved
// stereo floats in any number of pieces, then read the figures.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace engine {

struct LoudnessFigures {
    double integratedLufs = -1e9;  // -inf for silence, shown as a very low number
    double truePeakDbtp = -1e9;
    double samplePeakDbfs = -1e9;
    // Loudest 400 ms block (momentary loudness) and where it starts, in seconds.
    double maxMomentaryLufs = -1e9;
    double maxMomentaryAt = 0;
    std::size_t frames = 0;
    int sampleRate = 48000;
    // Frames with a channel at full scale (|x| >= kFullScale), as a share of all frames.
    std::size_t clippedFrames = 0;
    double clippedPercent = 0;
    // The longest run of consecutive full-scale samples in one channel.
    std::size_t longestFullScaleRun = 0;
    double dcOffset = 0;  // mean of both channels

    std::string summary() const;
};

class LoudnessMeter {
  public:
    // A sample this close to full scale counts as clipped (16-bit full scale is 32767/32768).
    static constexpr float kFullScale = 0.9999f;

    explicit LoudnessMeter(int sampleRate = 48000);

    void add(const float* interleavedStereo, std::size_t frames);
    void add(const std::vector<float>& interleavedStereo) {
        add(interleavedStereo.data(), interleavedStereo.size() / 2);
    }
    LoudnessFigures figures() const;

    // One call for a whole buffer.
    static LoudnessFigures measure(const std::vector<float>& interleavedStereo,
                                   int sampleRate = 48000);

  private:
    struct Biquad {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1 = 0, z2 = 0;
        double run(double x) {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };
    static constexpr int kPhases = 4;
    static constexpr int kTapsPerPhase = 16;

    void closeBlock();

    int rate_;
    std::array<Biquad, 2> shelf_, highPass_;
    std::size_t blockHop_;  // frames per 100 ms
    double hopEnergy_ = 0;  // K-weighted energy (both channels) of the hop being filled
    std::size_t hopFrames_ = 0;
    std::array<double, 4> lastHops_{};  // the last four hops make one 400 ms block
    std::size_t hopsSeen_ = 0;
    std::vector<double> blockPower_;  // mean-square power of each full block
    // True peak: the last kTapsPerPhase samples of each channel and the interpolation filter.
    std::array<std::array<float, kTapsPerPhase>, 2> history_{};
    std::size_t historyAt_ = 0;
    std::array<std::array<float, kTapsPerPhase>, kPhases> polyphase_{};
    double truePeak_ = 0, samplePeak_ = 0;
    std::size_t frames_ = 0, clippedFrames_ = 0, longestRun_ = 0;
    std::array<std::size_t, 2> run_{};
    double sum_ = 0;
};

}  // namespace engine
