// The mixing half of the sound mixer, free of any device: decoded clips, a fixed table of
// voices and the function that sums them into an interleaved stereo float buffer. AudioMixer
// drives it from the main thread and pulls output on SDL's audio thread (under its lock);
// tests and benchmarks call it directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Decoded samples of one clip: interleaved floats in [-1, 1], one or two channels.
struct ClipData {
    std::vector<float> samples;
    int channels = 1;
    int sampleRate = 22050;
    std::size_t frameCount() const {
        return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
    }
};

// Decodes a RIFF WAVE file held in memory: integer PCM of 8, 16, 24 or 32 bits, or 32-bit
// float, mono or stereo. On failure returns false and says why in `error`.
bool decodeWav(const std::vector<std::uint8_t>& bytes, ClipData& out, std::string& error);

// What happened to a clip voice that ran to its end (a once-only clip).
struct FinishedClip {
    std::uint64_t source = 0;
    std::uint32_t generation = 0;
};

// Voices of every source and the sum of them. Not thread-safe: the owner serialises calls.
// mix() never allocates.
class MixerCore {
  public:
    static constexpr int kMaxVoices = 32;
    static constexpr int kMaxFinished = 64;

    explicit MixerCore(int outputRate = 48000);
    int outputRate() const { return outputRate_; }

    // The one clip voice of a source, started from the beginning; it replaces what the source
    // played before. `generation` comes back in the finished report, so a stale report can be
    // told from one about the latest play. A null clip just stops the clip voice.
    void startClip(std::uint64_t source, std::uint32_t generation, const ClipData* clip, bool loop);
    void stopClip(std::uint64_t source);
    // An overlapping once-only voice at the source's volume times `volumeScale`. New voices
    // play at pitch 1 and volume 1 until setSourceParams() gives them the source's settings.
    // With every voice busy the oldest one-shot (else the oldest voice) makes room.
    void startOneShot(std::uint64_t source, const ClipData* clip, float volumeScale);
    // Every voice of the source (it was destroyed or switched off).
    void stopSource(std::uint64_t source);
    // Settings every voice of the source follows; loop only concerns the clip voice.
    void setSourceParams(std::uint64_t source, bool loop, float pitch, float volume, bool mute);
    void setListenerVolume(float volume) { listenerVolume_ = volume; }

    // Sums all voices into `out` (frames × 2 interleaved floats, overwritten), clamped to
    // [-1, 1]. Gain changes ramp over the buffer so a mute or a volume step does not click.
    void mix(float* out, int frames);

    // Clip voices that reached their end since the last take; returns how many were written.
    int takeFinished(FinishedClip* out, int capacity);

    int activeVoices() const;
    int voicesOf(std::uint64_t source) const;
    // Whether the source has a clip voice running.
    bool clipPlaying(std::uint64_t source) const;

  private:
    struct Voice {
        const ClipData* clip = nullptr;
        std::uint64_t source = 0;
        std::uint64_t startOrder = 0;
        std::uint32_t generation = 0;
        double position = 0;  // in clip frames
        float pitch = 1;
        float volume = 1;  // the source's volume
        float scale = 1;   // one-shot volume scale
        float gain = 0;    // gain applied at the end of the last buffer
        bool active = false;
        bool oneShot = false;
        bool loop = false;
        bool mute = false;
        bool fresh = true;  // no buffer mixed yet: start at the target gain, no ramp
    };
    Voice* allocate();
    void finish(Voice& v);
    float targetGain(const Voice& v) const;
    // Mixes one voice into out; returns false when a once-only voice ended.
    bool mixVoice(Voice& v, float* out, int frames);

    int outputRate_;
    float listenerVolume_ = 1;
    std::uint64_t nextOrder_ = 1;
    std::array<Voice, kMaxVoices> voices_{};
    std::array<FinishedClip, kMaxFinished> finished_{};
    int finishedCount_ = 0;
};

}  // namespace engine
