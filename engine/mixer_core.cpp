/*
 * Turns WAV bytes into sample arrays and sums playing voices into a stereo buffer at the output
 * rate. Start, stop and settings calls only edit voice state and gain ramps; sound appears when
 * mix() sends the voices through mixVoice() and resample(), then the sum through limit(). A
 * stopped or stolen voice is copied to tails_ to fade out, while a clip voice that ends or is
 * stolen is queued for takeFinished(). Voices keep plain pointers to their clips, so a ClipData
 * has to outlive the voices and tails that read it.
 */
#include "engine/mixer_core.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Upper bound setSourceParams() puts on pitch. It also bounds the resampling step: a clip at the
// output rate reaches at most step 8, one at twice that rate 16, the last entry of kBankSteps.
constexpr float kMaxPitch = 8.0f;

// Assembles the value byte by byte, lowest first as RIFF stores it, so the result depends on
// neither the host's byte order nor the alignment of p.
std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t readU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Maps one stored sample to [-1, 1]. The caller guarantees that bits / 8 bytes are readable at p
// and that bits is 8, 16, 24 or 32, since anything else falls into the 32-bit case.
float decodeSample(const std::uint8_t* p, int bits, bool isFloat) {
    if (isFloat) {
        std::uint32_t u = readU32(p);
        float f;
        std::memcpy(&f, &u, sizeof f);
        // A NaN or infinity in the file would spread through the filter sum into neighbouring
        // output frames, so it becomes silence here.
        return std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
    }
    switch (bits) {
        case 8:
            // 8-bit WAV samples are unsigned with silence at 128: byte 0 gives -1, 128 gives 0 and
            // 255 gives about 0.992.
            return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
        case 16:
            return static_cast<float>(static_cast<std::int16_t>(readU16(p))) / 32768.0f;
        case 24: {
            // The three bytes go into the top of the word so that their sign bit lands in bit 31;
            // the shift right by 8 then extends the sign. Bytes 00 00 80 become -8388608, which
            // reads as -1.
            std::int32_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                                       static_cast<std::uint32_t>(p[1]) << 16 |
                                                       static_cast<std::uint32_t>(p[2]) << 24);
            return static_cast<float>(v >> 8) / 8388608.0f;
        }
        default:
            return static_cast<float>(static_cast<std::int32_t>(readU32(p))) / 2147483648.0f;
    }
}

// A sample as the mix reads it.
float valueOf(float s) {
    return s;
}
float valueOf(std::int16_t s) {
    return static_cast<float>(s) * (1.0f / 32768.0f);  // exactly s / 32768
}

}  // namespace

// Walks the chunks until it meets the sample data, skipping those it does not know. `out` is
// written only after the checks have passed, so a failed decode leaves it as it was; its gain,
// voice limit and retrigger time are not touched in either case.
bool decodeWav(const std::vector<std::uint8_t>& bytes, ClipData& out, std::string& error) {
    const std::size_t size = bytes.size();
    const std::uint8_t* data = bytes.data();
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    bool haveFormat = false;
    int format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::size_t at = 12;
    while (at + 8 <= size) {
        const std::uint8_t* chunk = data + at;
        const std::uint32_t length = readU32(chunk + 4);
        const std::size_t body = at + 8;
        // Cannot wrap below zero, because the loop condition has already ensured that the 8-byte
        // chunk header fits.
        const std::size_t available = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || available < 16) {
                error = "format chunk is too short";
                return false;
            }
            format = readU16(data + body);
            channels = readU16(data + body + 2);
            rate = readU32(data + body + 4);
            bits = readU16(data + body + 14);
            if (format == 0xFFFE && length >= 40 && available >= 40)
                format = readU16(data + body + 24);  // extensible: the sub-format's tag
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) {
                error = "data chunk before the format chunk";
                return false;
            }
            const bool isFloat = format == 3;
            if (format != 1 && !(isFloat && bits == 32)) {
                error = "unsupported sample format " + std::to_string(format) + " (" +
                        std::to_string(bits) + " bits); use integer PCM or 32-bit float";
                return false;
            }
            if (!isFloat && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
                error = "unsupported sample size of " + std::to_string(bits) + " bits";
                return false;
            }
            if (channels < 1 || channels > 2) {
                error = std::to_string(channels) + " channels; only mono and stereo play";
                return false;
            }
            if (rate < 1000 || rate > 384000) {
                error = "implausible sample rate " + std::to_string(rate);
                return false;
            }
            const std::size_t frameBytes =
                static_cast<std::size_t>(channels) * static_cast<std::size_t>(bits / 8);
            // A truncated file keeps what is there (whole frames only).
            const std::size_t bytesThere = std::min<std::size_t>(length, available);
            // The checks above make frameBytes at least 1, so the division is sound. Example:
            // 16-bit stereo has 4-byte frames, so 10 bytes give 2 frames and the last 2 bytes are
            // ignored.
            const std::size_t frames = bytesThere / frameBytes;
            if (frames == 0) {
                error = "no samples";
                return false;
            }
            out.channels = channels;
            out.sampleRate = static_cast<int>(rate);
            const std::size_t count = frames * static_cast<std::size_t>(channels);
            const std::size_t sampleBytes = static_cast<std::size_t>(bits / 8);
            // Both arrays are emptied because ClipData reads pcm16 whenever it has content:
            // samples left from an earlier decode would hide the new floats.
            out.samples.clear();
            out.pcm16.clear();
            if (!isFloat && bits == 16) {
                out.pcm16.resize(count);
                for (std::size_t i = 0; i < count; ++i)
                    out.pcm16[i] = static_cast<std::int16_t>(readU16(data + body + i * 2));
            } else {
                out.samples.resize(count);
                for (std::size_t i = 0; i < count; ++i)
                    out.samples[i] = decodeSample(data + body + i * sampleBytes, bits, isFloat);
            }
            return true;
        }
        at = body + length + (length & 1u);  // chunks are padded to an even size
        if (at < body) break;                // overflow on a silly length
    }
    error = haveFormat ? "no data chunk" : "no format chunk";
    return false;
}

namespace {

// The resampler: a 32-tap Kaiser-windowed sinc, tabulated at 128 sub-sample phases (linear
// between them) for a few cut-offs. Reading a clip slower than the output rate cuts at the
// clip's own Nyquist frequency, so no images of it reach the output; reading it faster cuts
// lower, at the output's Nyquist frequency, so little folds back.
constexpr int kTaps = 32;
constexpr int kHalfTaps = kTaps / 2;
constexpr int kTablePhases = 128;
// Clip frames advanced per output frame for which a filter is tabulated, in ascending order as
// bank() requires. The cut-off of a bank is 1 / step, so step 2 keeps the lower half of the clip's
// band.
constexpr std::array<double, 9> kBankSteps = {1, 1.5, 2, 3, 4, 6, 8, 12, 16};

struct ResamplerTables {
    // [bank][phase 0..kTablePhases][tap]
    std::vector<float> coefficients;
    // Fills 9 banks of 129 rows with 32 taps, 37152 floats. The extra row at phase 128 lets
    // resample() blend row p with row p + 1 even when p is 127.
    ResamplerTables() {
        coefficients.resize(kBankSteps.size() * (kTablePhases + 1) * kTaps);
        const double beta = 7.0;
        // Power series of the zeroth-order modified Bessel function, which shapes the Kaiser
        // window. Each term is the previous one times (x / 2k) squared; x never exceeds beta here,
        // so the terms shrink quickly from k = 4 and 39 of them are ample.
        auto i0 = [](double x) {
            double sum = 1, term = 1;
            for (int k = 1; k < 40; ++k) {
                term *= (x / (2 * k)) * (x / (2 * k));
                sum += term;
            }
            return sum;
        };
        const double norm = i0(beta);
        for (std::size_t b = 0; b < kBankSteps.size(); ++b) {
            const double cut = 1.0 / kBankSteps[b];
            for (int p = 0; p <= kTablePhases; ++p) {
                const double t = static_cast<double>(p) / kTablePhases;
                float* row =
                    &coefficients[(b * (kTablePhases + 1) + static_cast<std::size_t>(p)) * kTaps];
                double sum = 0;
                for (int j = 0; j < kTaps; ++j) {
                    // Distance of the tap from the read position, in clip frames. With t = 0, tap
                    // 15 has d = 0 and the others sit at whole distances, where the uncut sinc is
                    // zero, so in the first bank a position on a frame gives back that frame's
                    // sample.
                    const double d = (j - (kHalfTaps - 1)) - t;  // taps sit at i0-15 .. i0+16
                    const double x = 3.14159265358979323846 * cut * d;
                    const double sinc = std::abs(x) < 1e-9 ? 1.0 : std::sin(x) / x;
                    const double r = d / kHalfTaps;
                    const double w =
                        std::abs(r) >= 1 ? 0.0 : i0(beta * std::sqrt(1 - r * r)) / norm;
                    row[j] = static_cast<float>(cut * sinc * w);
                    sum += row[j];
                }
                // Unity gain at DC in every phase: a constant reads back exactly.
                for (int j = 0; j < kTaps; ++j) row[j] = static_cast<float>(row[j] / sum);
            }
        }
    }
    // Picks the first bank whose step is not below the one asked for, so the cut-off is never too
    // high within the table: 2.5 uses the bank for 3. Steps above 16 share the last bank.
    const float* bank(double step) const {
        std::size_t b = 0;
        while (b + 1 < kBankSteps.size() && kBankSteps[b] < step) ++b;
        return &coefficients[b * (kTablePhases + 1) * kTaps];
    }
};

// One read-only set shared by all mixers, built on the first call. The MixerCore constructor makes
// that call, so mixing finds the tables ready.
const ResamplerTables& resamplerTables() {
    static const ResamplerTables tables;
    return tables;
}

float finiteOr(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

}  // namespace

MixerCore::MixerCore(int outputRate, const MasterSettings& master)
    : outputRate_(std::max(1, outputRate)), master_(master) {
    resamplerTables();  // built once, before any audio thread needs it
    const float fade = std::clamp(finiteOr(master.fadeSeconds, 0.006f), 0.0f, 1.0f);
    // The default 0.006 s at 48000 Hz gives 288 frames. At least 1 is needed because the ramps
    // divide by this number.
    fadeFrames_ =
        std::max(1, static_cast<int>(std::lround(fade * static_cast<float>(outputRate_))));
    masterGain_ = std::pow(10.0f, std::clamp(finiteOr(master.gainDb, 0.0f), -60.0f, 24.0f) / 20);
    if (master.limiter) {
        const float look = std::clamp(finiteOr(master.lookaheadSeconds, 0.0015f), 0.0f, 0.01f);
        // The default 0.0015 s at 48000 Hz gives 72 frames. lookahead_ stays 0 without the
        // limiter, which is how limit() and latencyFrames() tell that it is off.
        lookahead_ =
            std::clamp(static_cast<int>(std::lround(look * static_cast<float>(outputRate_))), 1,
                       kMaxLookahead);
        ceiling_ =
            std::pow(10.0f, std::clamp(finiteOr(master.ceilingDb, -2.0f), -40.0f, 0.0f) / 20);
        const float release = std::clamp(finiteOr(master.releaseSeconds, 0.15f), 0.001f, 5.0f);
        // Share of the remaining gap the envelope keeps per frame: after `release` seconds, 7200
        // frames by default at 48000 Hz, about 37 % of it is left.
        releaseCoef_ = std::exp(-1.0f / (release * static_cast<float>(outputRate_)));
        need_.fill(1.0f);
        held_.fill(1.0f);
        // Must equal the sum of the held_ entries in use. They all start at 1, so the sum is the
        // entry count and the first average is a gain of 1.
        heldSum_ = lookahead_;
    }
}

// The copy in tails_ keeps the clip position and current gain, so the sound carries on from the
// same point while it ramps to zero. No finished report is made here; callers that want one call
// finish() themselves. With the tail table full, the tail that started first is overwritten.
void MixerCore::release(Voice& v) {
    if (!v.active) return;
    v.active = false;
    if (v.gain[0] == 0.0f && v.gain[1] == 0.0f && v.rampLeft == 0) return;  // silent already
    Voice* slot = nullptr;
    for (Voice& t : tails_) {
        if (!t.active) {
            slot = &t;
            break;
        }
        if (!slot || t.startOrder < slot->startOrder) slot = &t;  // the oldest tail gives way
    }
    *slot = v;
    slot->active = true;
    slot->loop = v.loop;
    for (int ch = 0; ch < 2; ++ch) {
        slot->target[ch] = 0.0f;
        slot->step[ch] = -v.gain[ch] / static_cast<float>(fadeFrames_);
    }
    slot->rampLeft = fadeFrames_;
}

// Returns a slot whose contents are stale: the caller resets it before use. A free slot wins, then
// the oldest one-shot, then the oldest voice, so clip voices are taken only when no one-shot is
// playing.
MixerCore::Voice* MixerCore::allocate() {
    Voice* oldestShot = nullptr;
    Voice* oldest = nullptr;
    for (Voice& v : voices_) {
        if (!v.active) return &v;
        if (v.oneShot && (!oldestShot || v.startOrder < oldestShot->startOrder)) oldestShot = &v;
        if (!oldest || v.startOrder < oldest->startOrder) oldest = &v;
    }
    Voice* victim = oldestShot ? oldestShot : oldest;
    // A stolen clip voice is over for its source; it fades out rather than cutting off.
    if (!victim->oneShot) finish(*victim);
    release(*victim);
    return victim;
}

bool MixerCore::makeRoomFor(const ClipData* clip, bool oneShot) {
    if (oneShot && clip->retriggerSeconds > 0) {
        // The gap is counted on the mix clock. With 0.05 s at 48000 Hz it is 2400 frames, so a
        // one-shot 2000 frames after the last start is dropped. Two starts with no mix() between
        // them are 0 frames apart. Only voices still active count, clip voices included.
        const auto gap = static_cast<std::uint64_t>(std::max(0.0f, clip->retriggerSeconds) *
                                                    static_cast<float>(outputRate_));
        for (const Voice& v : voices_)
            if (v.active && v.clip == clip && clock_ - v.startFrame < gap) return false;
    }
    if (clip->maxVoices > 0) {
        // Runs until one place is free: with maxVoices 2 and two playing, one is released and the
        // new start makes two again. release() always clears the slot, so the count falls on each
        // pass and the loop ends. More passes are needed if the limit was lowered while voices
        // played.
        for (;;) {
            int count = 0;
            Voice* oldest = nullptr;
            for (Voice& v : voices_) {
                if (!v.active || v.clip != clip) continue;
                ++count;
                if (!oldest || v.startOrder < oldest->startOrder) oldest = &v;
            }
            if (count < clip->maxVoices || !oldest) break;
            if (!oldest->oneShot) finish(*oldest);
            release(*oldest);
        }
    }
    return true;
}

void MixerCore::startClip(std::uint64_t source, std::uint32_t generation, const ClipData* clip,
                          bool loop) {
    // Comes first so that a null or empty clip still stops the old voice, and so that this voice
    // does not count against the clip's limit. The replaced voice is not reported as finished.
    stopClip(source);
    if (!clip || clip->frameCount() == 0) return;
    makeRoomFor(clip, false);
    Voice* v = allocate();
    *v = Voice{};
    v->clip = clip;
    v->source = source;
    v->generation = generation;
    v->startOrder = nextOrder_++;
    v->startFrame = clock_;
    v->loop = loop;
    v->active = true;
    // A fresh voice has gain 0, so this first ramp is its fade-in.
    retarget(*v);
}

void MixerCore::stopClip(std::uint64_t source) {
    for (Voice& v : voices_)
        if (v.active && !v.oneShot && v.source == source) release(v);
}

void MixerCore::startOneShot(std::uint64_t source, const ClipData* clip, float volumeScale) {
    if (!clip || clip->frameCount() == 0) return;
    if (!makeRoomFor(clip, true)) return;
    Voice* v = allocate();
    *v = Voice{};
    v->clip = clip;
    v->source = source;
    v->startOrder = nextOrder_++;
    v->startFrame = clock_;
    // Values above 1 are kept. A non-finite scale gives 0: the voice still occupies a slot and
    // runs, but silently.
    v->scale = std::isfinite(volumeScale) ? std::max(0.0f, volumeScale) : 0.0f;
    v->oneShot = true;
    v->active = true;
    retarget(*v);
}

void MixerCore::stopSource(std::uint64_t source) {
    for (Voice& v : voices_)
        if (v.active && v.source == source) release(v);
}

// Reaches only voices that already exist, so it has to be called again after a start. Gain changes
// ramp, while a new pitch applies from the next mix.
void MixerCore::setSourceParams(std::uint64_t source, bool loop, float pitch, float volume,
                                bool mute) {
    const float p = std::isfinite(pitch) ? std::clamp(pitch, 0.0f, kMaxPitch) : 1.0f;
    const float vol = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
    for (Voice& v : voices_) {
        if (!v.active || v.source != source) continue;
        if (!v.oneShot) v.loop = loop;
        v.pitch = p;
        v.volume = vol;
        v.mute = mute;
        retarget(v);
    }
}

void MixerCore::setSourceSpatial(std::uint64_t source, float pan, float gain) {
    const float p = std::isfinite(pan) ? std::clamp(pan, -1.0f, 1.0f) : 0.0f;
    const float g = std::isfinite(gain) ? std::clamp(gain, 0.0f, 1.0f) : 0.0f;
    for (Voice& v : voices_) {
        if (!v.active || v.source != source) continue;
        v.pan = p;
        v.distanceGain = g;
        retarget(v);
    }
}

void MixerCore::setListenerVolume(float volume) {
    const float l = std::isfinite(volume) ? std::max(0.0f, volume) : 0.0f;
    if (l == listenerVolume_) return;
    listenerVolume_ = l;
    for (Voice& v : voices_)
        if (v.active) retarget(v);
}

// Recomputes the gains a voice should have and starts a ramp from wherever it is now. Callers
// change the voice's fields first and then call this.
void MixerCore::retarget(Voice& v) {
    float base = 0.0f;
    if (!v.mute) base = v.volume * v.scale * listenerVolume_ * v.clip->gain * v.distanceGain;
    std::array<float, 2> want{};
    if (v.clip->channels == 2) {
        // Stereo clips are balanced, not panned: at pan 0.5 the left side drops to 0.5 and the
        // right stays at 1.
        want = {base * std::min(1.0f, 1.0f - v.pan), base * std::min(1.0f, 1.0f + v.pan)};
    } else {
        // Equal power, unity in the middle.
        const float a = (v.pan + 1.0f) * 0.25f * 3.14159265f;
        // Fully left gives about 1.414 on one side and 0 on the other, so a mono gain can exceed
        // 1. The centre is set separately to be exact, free of rounding in the cosine and sine.
        want = {base * 1.41421356f * std::cos(a), base * 1.41421356f * std::sin(a)};
        if (v.pan == 0.0f) want = {base, base};
    }
    // Repeated calls with unchanged settings must leave a running ramp alone; restarting it each
    // time would stretch the fade.
    if (want == v.target) return;
    v.target = want;
    for (int ch = 0; ch < 2; ++ch)
        v.step[ch] = (want[ch] - v.gain[ch]) / static_cast<float>(fadeFrames_);
    v.rampLeft = fadeFrames_;
}

// Queues a report for a clip voice; one-shots have none. When 64 reports are waiting, further ones
// are dropped.
void MixerCore::finish(Voice& v) {
    if (v.oneShot) return;
    if (finishedCount_ < kMaxFinished)
        finished_[static_cast<std::size_t>(finishedCount_++)] = {v.source, v.generation};
}

bool MixerCore::mixVoice(Voice& v, float* out, int frames, bool fadingOut) {
    const ClipData& c = *v.clip;
    const std::size_t n = c.frameCount();
    const double length = static_cast<double>(n);
    // Clip frames per output frame: a 44100 Hz clip at pitch 1 on a 48000 Hz output advances
    // 0.91875.
    const double step = static_cast<double>(v.pitch) * c.sampleRate / outputRate_;
    if (step <= 0.0) {
        // A pitch of 0 holds the voice where it is, silent; a fade still runs out.
        if (v.rampLeft > 0) {
            const int k = std::min(v.rampLeft, frames);
            v.rampLeft -= k;
            for (int ch = 0; ch < 2; ++ch)
                v.gain[ch] = v.rampLeft ? v.gain[ch] + v.step[ch] * k : v.target[ch];
        }
        return !(fadingOut && v.rampLeft == 0);
    }
    // Muted voices keep their place in time, so unmuting resumes where the clip would be and a
    // once-only clip still ends and is reported. The exact comparison with 0 works because
    // finished ramps are set to their target.
    if (v.rampLeft == 0 && v.gain[0] == 0.0f && v.gain[1] == 0.0f) {
        if (fadingOut) return false;
        // Silent but still running: advance without touching the buffer.
        double pos = v.position + step * frames;
        if (pos >= length) {
            if (!v.loop) return false;
            // A long buffer may cover a short loop several times, which fmod handles where one
            // subtraction would not.
            pos = std::fmod(pos, length);
        }
        v.position = pos;
        return true;
    }
    if (!c.pcm16.empty()) return resample(v, c.pcm16.data(), out, frames, fadingOut, step);
    return resample(v, c.samples.data(), out, frames, fadingOut, step);
}

// Adds the voice to `out`, filtering 32 clip frames around the read position for each output
// frame. At position 100.25, i0 is 100 and phase is 32, so row 32 is used unblended on frames 85
// to 116. On a false return the position is not stored, as the voice is over.
template <class Sample>
bool MixerCore::resample(Voice& v, const Sample* s, float* out, int frames, bool fadingOut,
                         double step) {
    const ClipData& c = *v.clip;
    const std::size_t n = c.frameCount();
    const double length = static_cast<double>(n);
    const float* bank = resamplerTables().bank(step);
    const bool stereo = c.channels == 2;
    const auto ch = static_cast<std::size_t>(c.channels);
    const auto signedN = static_cast<long long>(n);
    double pos = v.position;
    float h[kTaps];
    for (int i = 0; i < frames; ++i) {
        const auto i0 = static_cast<long long>(pos);
        const double phase = (pos - static_cast<double>(i0)) * kTablePhases;
        const int p = std::min(kTablePhases - 1, static_cast<int>(phase));
        const float f = static_cast<float>(phase - p);
        const float* r0 = bank + static_cast<std::size_t>(p) * kTaps;
        const float* r1 = r0 + kTaps;
        for (int j = 0; j < kTaps; ++j) h[j] = r0[j] + (r1[j] - r0[j]) * f;
        float l = 0, r = 0;
        const long long first = i0 - (kHalfTaps - 1);
        // Fast path when the whole window lies inside the clip, without a bounds test per tap.
        if (first >= 0 && first + kTaps <= signedN) {
            const Sample* at = s + static_cast<std::size_t>(first) * ch;
            if (stereo) {
                for (int j = 0; j < kTaps; ++j) {
                    l += h[j] * valueOf(at[2 * j]);
                    r += h[j] * valueOf(at[2 * j + 1]);
                }
            } else {
                for (int j = 0; j < kTaps; ++j) l += h[j] * valueOf(at[j]);
                r = l;
            }
        } else {
            // Near an edge: a loop reads around it, a once-only clip has silence beyond it.
            for (int j = 0; j < kTaps; ++j) {
                long long k = first + j;
                if (k < 0 || k >= signedN) {
                    if (!v.loop) continue;
                    // C++ keeps the sign in %, hence the second step: with 10 frames, k = -3 gives
                    // -3, then 7. It also holds for clips shorter than the window.
                    k = ((k % signedN) + signedN) % signedN;
                }
                const Sample* at = s + static_cast<std::size_t>(k) * ch;
                l += h[j] * valueOf(at[0]);
                r += h[j] * valueOf(at[stereo ? 1 : 0]);
            }
        }
        if (v.rampLeft > 0) {
            v.gain[0] += v.step[0];
            v.gain[1] += v.step[1];
            // Setting the target exactly removes the rounding built up by the steps, which the
            // silence test in mixVoice() relies on. A tail ends here at gain 0, with nothing left
            // to add.
            if (--v.rampLeft == 0) {
                v.gain = v.target;
                if (fadingOut) return false;
            }
        }
        out[2 * i] += l * v.gain[0];
        out[2 * i + 1] += r * v.gain[1];
        pos += step;
        if (pos >= length) {
            if (!v.loop) return false;
            // Keeps the fraction so the loop stays in time: 100.4 in a 100-frame clip continues at
            // 0.4.
            pos = std::fmod(pos, length);
        }
    }
    v.position = pos;
    return true;
}

void MixerCore::limit(float* out, int frames) {
    const float master = masterGain_;
    if (lookahead_ == 0) {
        for (int i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i] * master, -1.0f, 1.0f);
        return;
    }
    // Look-ahead peak limiter: each frame's needed gain is held for the look-ahead (a running
    // minimum), released slowly, and averaged over the look-ahead, so the gain is already down
    // when the peak leaves the delay line.
    const int size = lookahead_;
    for (int i = 0; i < frames; ++i) {
        float l = out[2 * i] * master, r = out[2 * i + 1] * master;
        if (!std::isfinite(l)) l = 0;
        if (!std::isfinite(r)) r = 0;
        const float peak = std::max(std::abs(l), std::abs(r));
        // With the default ceiling of about 0.794, a peak of 1.588 needs a gain of 0.5.
        need_[static_cast<std::size_t>(ring_)] = peak > ceiling_ ? ceiling_ / peak : 1.0f;
        float lowest = 1.0f;
        for (int k = 0; k < size; ++k)
            lowest = std::min(lowest, need_[static_cast<std::size_t>(k)]);
        // Drops at once to a lower need but recovers gradually, and so never rises above the
        // lowest need in the window.
        envelope_ = lowest < envelope_ ? lowest : lowest + (envelope_ - lowest) * releaseCoef_;
        // Updates the sum by swapping the outgoing entry for the new one, so it must run before
        // held_ is overwritten. A double keeps the accumulated rounding small.
        heldSum_ += envelope_ - held_[static_cast<std::size_t>(ring_)];
        held_[static_cast<std::size_t>(ring_)] = envelope_;
        delay_[static_cast<std::size_t>(ring_)] = {l, r};
        ring_ = ring_ + 1 == size ? 0 : ring_ + 1;
        // After the advance, ring_ points at the frame written size - 1 frames ago, 71 by default.
        // By then the averaged envelope values all date from that frame or later, and none exceeds
        // the gain it needs, so their average holds its peak to the ceiling.
        const auto& oldest = delay_[static_cast<std::size_t>(ring_)];
        const float gain = std::min(1.0f, static_cast<float>(heldSum_ / size));
        out[2 * i] = std::clamp(oldest[0] * gain, -1.0f, 1.0f);
        out[2 * i + 1] = std::clamp(oldest[1] * gain, -1.0f, 1.0f);
    }
}

// Tails and voices add into the cleared buffer, then the limiter runs even with nothing playing,
// so frames still in its delay line come out. While paused, the clock and that delay line stand
// still too, which also freezes retrigger gaps.
void MixerCore::mix(float* out, int frames) {
    if (frames <= 0) return;
    std::fill(out, out + 2 * static_cast<std::size_t>(frames), 0.0f);
    if (paused_) return;  // a paused mix holds every voice where it is
    for (Voice& v : tails_) {
        if (v.active && !mixVoice(v, out, frames, true)) v.active = false;
    }
    for (Voice& v : voices_) {
        if (!v.active) continue;
        if (!mixVoice(v, out, frames, false)) {
            v.active = false;
            finish(v);
        }
    }
    limit(out, frames);
    clock_ += static_cast<std::uint64_t>(frames);
}

// Hands out reports oldest first. With 5 waiting and room for 3, three are copied and the other
// two move to the front.
int MixerCore::takeFinished(FinishedClip* out, int capacity) {
    const int count = std::min(capacity, finishedCount_);
    for (int i = 0; i < count; ++i) out[i] = finished_[static_cast<std::size_t>(i)];
    // Whatever did not fit stays for the next take.
    for (int i = count; i < finishedCount_; ++i)
        finished_[static_cast<std::size_t>(i - count)] = finished_[static_cast<std::size_t>(i)];
    finishedCount_ -= count;
    return count;
}

// Muted voices and those held at pitch 0 count as well, since they still occupy a slot.
int MixerCore::activeVoices() const {
    return static_cast<int>(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active; }));
}

int MixerCore::fadingVoices() const {
    return static_cast<int>(
        std::count_if(tails_.begin(), tails_.end(), [](const Voice& v) { return v.active; }));
}

int MixerCore::voicesOf(std::uint64_t source) const {
    return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [source](const Voice& v) {
        return v.active && v.source == source;
    }));
}

// Ignores one-shots, unlike voicesOf(), and turns false as soon as the voice is released, even
// though its tail may still be heard.
bool MixerCore::clipPlaying(std::uint64_t source) const {
    return std::any_of(voices_.begin(), voices_.end(), [source](const Voice& v) {
        return v.active && !v.oneShot && v.source == source;
    });
}

}  // namespace engine
