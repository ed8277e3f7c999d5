#include "engine/mixer_core.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

constexpr float kMaxPitch = 8.0f;

std::uint32_t readU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t readU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

float decodeSample(const std::uint8_t* p, int bits, bool isFloat) {
    if (isFloat) {
        std::uint32_t u = readU32(p);
        float f;
        std::memcpy(&f, &u, sizeof f);
        return std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
    }
    switch (bits) {
        case 8:
            return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
        case 16:
            return static_cast<float>(static_cast<std::int16_t>(readU16(p))) / 32768.0f;
        case 24: {
            std::int32_t v = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                                       static_cast<std::uint32_t>(p[1]) << 16 |
                                                       static_cast<std::uint32_t>(p[2]) << 24);
            return static_cast<float>(v >> 8) / 8388608.0f;
        }
        default:
            return static_cast<float>(static_cast<std::int32_t>(readU32(p))) / 2147483648.0f;
    }
}

}  // namespace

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
            const std::size_t frames = bytesThere / frameBytes;
            if (frames == 0) {
                error = "no samples";
                return false;
            }
            out.channels = channels;
            out.sampleRate = static_cast<int>(rate);
            out.samples.resize(frames * static_cast<std::size_t>(channels));
            const std::size_t sampleBytes = static_cast<std::size_t>(bits / 8);
            for (std::size_t i = 0; i < out.samples.size(); ++i)
                out.samples[i] = decodeSample(data + body + i * sampleBytes, bits, isFloat);
            return true;
        }
        at = body + length + (length & 1u);  // chunks are padded to an even size
        if (at < body) break;                // overflow on a silly length
    }
    error = haveFormat ? "no data chunk" : "no format chunk";
    return false;
}

MixerCore::MixerCore(int outputRate) : outputRate_(std::max(1, outputRate)) {}

MixerCore::Voice* MixerCore::allocate() {
    Voice* oldestShot = nullptr;
    Voice* oldest = nullptr;
    for (Voice& v : voices_) {
        if (!v.active) return &v;
        if (v.oneShot && (!oldestShot || v.startOrder < oldestShot->startOrder)) oldestShot = &v;
        if (!oldest || v.startOrder < oldest->startOrder) oldest = &v;
    }
    return oldestShot ? oldestShot : oldest;
}

void MixerCore::startClip(std::uint64_t source, std::uint32_t generation, const ClipData* clip,
                          bool loop) {
    stopClip(source);
    if (!clip || clip->frameCount() == 0) return;
    Voice* v = allocate();
    *v = Voice{};
    v->clip = clip;
    v->source = source;
    v->generation = generation;
    v->startOrder = nextOrder_++;
    v->loop = loop;
    v->active = true;
}

void MixerCore::stopClip(std::uint64_t source) {
    for (Voice& v : voices_)
        if (v.active && !v.oneShot && v.source == source) v.active = false;
}

void MixerCore::startOneShot(std::uint64_t source, const ClipData* clip, float volumeScale) {
    if (!clip || clip->frameCount() == 0) return;
    Voice* v = allocate();
    *v = Voice{};
    v->clip = clip;
    v->source = source;
    v->startOrder = nextOrder_++;
    v->scale = std::max(0.0f, volumeScale);
    v->oneShot = true;
    v->active = true;
}

void MixerCore::stopSource(std::uint64_t source) {
    for (Voice& v : voices_)
        if (v.active && v.source == source) v.active = false;
}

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
    }
}

float MixerCore::targetGain(const Voice& v) const {
    if (v.mute) return 0.0f;
    const float listener = std::isfinite(listenerVolume_) ? std::max(0.0f, listenerVolume_) : 0;
    return v.volume * v.scale * listener;
}

void MixerCore::finish(Voice& v) {
    v.active = false;
    if (v.oneShot) return;
    if (finishedCount_ < kMaxFinished)
        finished_[static_cast<std::size_t>(finishedCount_++)] = {v.source, v.generation};
}

bool MixerCore::mixVoice(Voice& v, float* out, int frames) {
    const ClipData& c = *v.clip;
    const std::size_t n = c.frameCount();
    const double length = static_cast<double>(n);
    const double step = static_cast<double>(v.pitch) * c.sampleRate / outputRate_;
    const float target = targetGain(v);
    if (v.fresh) {
        v.gain = target;
        v.fresh = false;
    }
    const float start = v.gain;
    const float slope = (target - start) / static_cast<float>(frames);
    v.gain = target;
    if (step <= 0.0) return true;  // a pitch of 0 holds the voice where it is, silent
    if (start == 0.0f && target == 0.0f) {
        // Silent but still running: advance without touching the buffer.
        double pos = v.position + step * frames;
        if (pos >= length) {
            if (!v.loop) return false;
            pos = std::fmod(pos, length);
        }
        v.position = pos;
        return true;
    }
    const float* s = c.samples.data();
    const bool stereo = c.channels == 2;
    double pos = v.position;
    for (int i = 0; i < frames; ++i) {
        const std::size_t i0 = static_cast<std::size_t>(pos);
        const float t = static_cast<float>(pos - static_cast<double>(i0));
        std::size_t i1 = i0 + 1;
        bool past = false;
        if (i1 >= n) {
            if (v.loop)
                i1 = 0;
            else
                past = true;  // the sample after the last one is silence
        }
        const float g = start + slope * static_cast<float>(i + 1);
        float l, r;
        if (stereo) {
            const float l1 = past ? 0.0f : s[2 * i1], r1 = past ? 0.0f : s[2 * i1 + 1];
            l = s[2 * i0] + (l1 - s[2 * i0]) * t;
            r = s[2 * i0 + 1] + (r1 - s[2 * i0 + 1]) * t;
        } else {
            const float m1 = past ? 0.0f : s[i1];
            l = r = s[i0] + (m1 - s[i0]) * t;
        }
        out[2 * i] += l * g;
        out[2 * i + 1] += r * g;
        pos += step;
        if (pos >= length) {
            if (!v.loop) return false;
            pos = std::fmod(pos, length);
        }
    }
    v.position = pos;
    return true;
}

void MixerCore::mix(float* out, int frames) {
    if (frames <= 0) return;
    std::fill(out, out + 2 * static_cast<std::size_t>(frames), 0.0f);
    for (Voice& v : voices_) {
        if (!v.active) continue;
        if (!mixVoice(v, out, frames)) finish(v);
    }
    for (int i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

int MixerCore::takeFinished(FinishedClip* out, int capacity) {
    const int count = std::min(capacity, finishedCount_);
    for (int i = 0; i < count; ++i) out[i] = finished_[static_cast<std::size_t>(i)];
    // Whatever did not fit stays for the next take.
    for (int i = count; i < finishedCount_; ++i)
        finished_[static_cast<std::size_t>(i - count)] = finished_[static_cast<std::size_t>(i)];
    finishedCount_ -= count;
    return count;
}

int MixerCore::activeVoices() const {
    return static_cast<int>(
        std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active; }));
}

int MixerCore::voicesOf(std::uint64_t source) const {
    return static_cast<int>(std::count_if(voices_.begin(), voices_.end(), [source](const Voice& v) {
        return v.active && v.source == source;
    }));
}

bool MixerCore::clipPlaying(std::uint64_t source) const {
    return std::any_of(voices_.begin(), voices_.end(), [source](const Voice& v) {
        return v.active && !v.oneShot && v.source == source;
    });
}

}  // namespace engine
