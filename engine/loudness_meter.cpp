/*
 * Turns interleaved stereo samples into loudness, peak and clipping figures in a single streaming
 * pass. The constructor derives the filters from the sample rate; add() then runs every frame
 * through them, updating peaks and full-scale runs at once and summing weighted energy into 100 ms
 * hops. closeBlock() joins the last four hops into one overlapping block power. Those powers are
 * all kept, because the relative gate depends on the whole signal and can only be applied in
 * figures(). Filter, history and hop state carries over between add() calls, so input may be split
 * at any frame.
 */
#include "engine/loudness_meter.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace engine {

namespace {

constexpr double kPiDouble = std::numbers::pi;
constexpr double kAbsoluteGate = -70.0;
constexpr double kRelativeGate = -10.0;

// Zero power has no logarithm, so silence maps to -1e9, the same floor the figures start from. The
// power passed in is the sum of both channels' mean squares, not their average.
double toLufs(double power) {
    return power > 0 ? -0.691 + 10.0 * std::log10(power) : -1e9;
}
double toDb(double amplitude) {
    return amplitude > 0 ? 20.0 * std::log10(amplitude) : -1e9;
}

// Power series for the modified Bessel function: each term is the previous one times (x / 2k)
// squared, and the loop ends once a term no longer matters to the sum.
double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < 1e-12 * sum) break;
    }
    return sum;
}

}  // namespace

// Rates below 8000 are raised to 8000, so a hop has at least 800 frames and later divisions by
// rate_ and blockHop_ are never by zero. blockHop_ is computed from rate_, so rate_ must stay
// declared before it.
LoudnessMeter::LoudnessMeter(int sampleRate)
    : rate_(std::max(8000, sampleRate)),
      blockHop_(static_cast<std::size_t>(std::lround(rate_ * 0.1))) {
    // The K-weighting pre-filter: a high shelf of about +4 dB above 1.5 kHz (the head's
    // effect), then a high pass near 38 Hz, both set for this sample rate.
    const double fs = rate_;
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan(kPiDouble * f0 / fs);
        const double vh = std::pow(10.0, gainDb / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        Biquad s;
        s.b0 = (vh + vb * k / q + k * k) / a0;
        s.b1 = 2.0 * (k * k - vh) / a0;
        s.b2 = (vh - vb * k / q + k * k) / a0;
        s.a1 = 2.0 * (k * k - 1.0) / a0;
        s.a2 = (1.0 - k / q + k * k) / a0;
        // Each channel needs its own copy because a Biquad carries delay state; sharing one would
        // mix left into right.
        shelf_ = {s, s};
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(kPiDouble * f0 / fs);
        const double a0 = 1.0 + k / q + k * k;
        Biquad h;
        h.b0 = 1.0;
        h.b1 = -2.0;
        h.b2 = 1.0;
        h.a1 = 2.0 * (k * k - 1.0) / a0;
        h.a2 = (1.0 - k / q + k * k) / a0;
        highPass_ = {h, h};
    }
    // 4x interpolation: a Kaiser-windowed sinc cut at the input's Nyquist frequency, split
    // into four phases of 16 taps, each phase scaled to unity gain at DC.
    constexpr int n = kPhases * kTapsPerPhase;
    const double beta = 7.0;
    const double centre = (n - 1) / 2.0;
    for (int i = 0; i < n; ++i) {
        // With 64 taps the centre is 31.5, so the nearest taps lie 0.125 and 0.375 of an input
        // sample to either side. No phase lands exactly on an input sample, which is why figures()
        // also considers samplePeak_.
        const double t = (i - centre) / kPhases;  // in input samples
        const double sinc = t == 0 ? 1.0 : std::sin(kPiDouble * t) / (kPiDouble * t);
        const double r = (i - centre) / centre;
        const double w = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / besselI0(beta);
        // Neighbouring taps go to successive phases: i = 33 becomes phase 1, tap 8.
        polyphase_[static_cast<std::size_t>(i % kPhases)][static_cast<std::size_t>(i / kPhases)] =
            static_cast<float>(sinc * w);
    }
    for (auto& phase : polyphase_) {
        double sum = 0;
        for (float c : phase) sum += c;
        for (float& c : phase) c = static_cast<float>(c / sum);
    }
}

// Runs when add() has filled a hop. Slot order in the ring does not matter, since the four hops
// are only summed. The first block appears after four hops and then one per hop: at 48000 Hz block
// 0 starts at frame 0 and block 1 at frame 4800. A trailing partial hop never reaches a block.
void LoudnessMeter::closeBlock() {
    lastHops_[hopsSeen_ % 4] = hopEnergy_;
    ++hopsSeen_;
    hopEnergy_ = 0;
    hopFrames_ = 0;
    if (hopsSeen_ < 4) return;
    double energy = 0;
    for (double e : lastHops_) energy += e;
    blockPower_.push_back(energy / static_cast<double>(4 * blockHop_));
}

void LoudnessMeter::add(const float* in, std::size_t frames) {
    for (std::size_t f = 0; f < frames; ++f) {
        bool clipped = false;
        for (std::size_t ch = 0; ch < 2; ++ch) {
            const float x = in[2 * f + ch];
            const double z = highPass_[ch].run(shelf_[ch].run(x));
            hopEnergy_ += z * z;
            const double a = std::abs(static_cast<double>(x));
            samplePeak_ = std::max(samplePeak_, a);
            sum_ += x;
            // Runs are counted per channel, while a frame with both channels at full scale still
            // adds only one to clippedFrames_.
            if (a >= kFullScale) {
                clipped = true;
                longestRun_ = std::max(longestRun_, ++run_[ch]);
            } else {
                run_[ch] = 0;
            }
            history_[ch][historyAt_] = x;
        }
        // Advance only after both channels are written, as they share this index; the newest
        // sample then sits one slot behind it.
        historyAt_ = (historyAt_ + 1) % kTapsPerPhase;
        // The oversampled points between the last samples: newest sample first.
        for (std::size_t ch = 0; ch < 2; ++ch) {
            for (const auto& phase : polyphase_) {
                double y = 0;
                // Adding kTapsPerPhase - 1 before the modulo steps back one slot without taking
                // the unsigned index below zero.
                std::size_t at = (historyAt_ + kTapsPerPhase - 1) % kTapsPerPhase;
                for (float c : phase) {
                    y += static_cast<double>(c) * history_[ch][at];
                    at = (at + kTapsPerPhase - 1) % kTapsPerPhase;
                }
                truePeak_ = std::max(truePeak_, std::abs(y));
            }
        }
        if (clipped) ++clippedFrames_;
        ++frames_;
        if (++hopFrames_ == blockHop_) closeBlock();
    }
}

LoudnessFigures LoudnessMeter::figures() const {
    LoudnessFigures out;
    out.frames = frames_;
    out.sampleRate = rate_;
    out.clippedFrames = clippedFrames_;
    out.clippedPercent =
        frames_ ? 100.0 * static_cast<double>(clippedFrames_) / static_cast<double>(frames_) : 0;
    out.longestFullScaleRun = longestRun_;
    out.samplePeakDbfs = toDb(samplePeak_);
    // The oversampled peak is never below the samples themselves.
    out.truePeakDbtp = toDb(std::max(truePeak_, samplePeak_));
    out.dcOffset = frames_ ? sum_ / static_cast<double>(2 * frames_) : 0;

    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < blockPower_.size(); ++i) {
        const double l = toLufs(blockPower_[i]);
        // The momentary maximum ignores the gates, and the strict comparison keeps the earliest of
        // equally loud blocks. Block i begins at hop i, hence the time below.
        if (l > out.maxMomentaryLufs) {
            out.maxMomentaryLufs = l;
            out.maxMomentaryAt = static_cast<double>(i * blockHop_) / rate_;
        }
        if (l > kAbsoluteGate) {
            sum += blockPower_[i];
            ++count;
        }
    }
    // Silence, or input too short for one block, leaves integratedLufs at its -1e9 default; the
    // peak and clipping figures are already filled in.
    if (count == 0) return out;
    // The mean is taken over powers, not over LUFS values. For blocks of power 0.1 and 0.0001
    // (-10.69 and -40.69 LUFS) the mean gives -13.70, so the gate is -23.70 and only the louder
    // block counts.
    const double gate = toLufs(sum / static_cast<double>(count)) + kRelativeGate;
    sum = 0;
    count = 0;
    for (double p : blockPower_) {
        const double l = toLufs(p);
        if (l > kAbsoluteGate && l > gate) {
            sum += p;
            ++count;
        }
    }
    if (count) out.integratedLufs = toLufs(sum / static_cast<double>(count));
    return out;
}

LoudnessFigures LoudnessMeter::measure(const std::vector<float>& interleavedStereo,
                                       int sampleRate) {
    LoudnessMeter m(sampleRate);
    m.add(interleavedStereo);
    return m.figures();
}

std::string LoudnessFigures::summary() const {
    char line[320];
    std::snprintf(line, sizeof line,
                  "%.2f s: integrated %.1f LUFS, true peak %.2f dBTP (sample peak %.2f dBFS), "
                  "%zu clipped frames (%.3f%%), longest full-scale run %zu, loudest 400 ms "
                  "%.1f LUFS at %.1f s, DC %.5f",
                  static_cast<double>(frames) / std::max(1, sampleRate), integratedLufs,
                  truePeakDbtp, samplePeakDbfs, clippedFrames, clippedPercent, longestFullScaleRun,
                  maxMomentaryLufs, maxMomentaryAt, dcOffset);
    return line;
}

}  // namespace engine
