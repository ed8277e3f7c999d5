// The mixing half of the sound mixer, free of any device: decoded clips, a fixed table of
// voices and the function that sums them into an interleaved stereo float buffer. AudioMixer
// drives it from the main thread and pulls output on SDL's audio thread (under its lock);
// tests and benchmarks call it directly.
//
// Every voice is read through a band-limited (windowed-sinc) resampler, and every start, stop,
// restart and steal is a short linear fade, as is any change of gain or pan. Stopped voices
// fade out in a table of their own, so the slot is free at once. The sum goes through the
// master gain and a look-ahead peak limiter before it leaves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Decoded samples of one clip, interleaved, one or two channels, and how the mix treats it.
// A 16-bit clip keeps its samples as they were in the file (half the memory of floats), read
// as value / 32768; any other clip has floats in [-1, 1].
struct ClipData {
    std::vector<float> samples;
    std::vector<std::int16_t> pcm16;  // used instead of `samples` when not empty
    int channels = 1;
    int sampleRate = 22050;
    float gain = 1;  // linear, from the clip's group and its own trim
    // At most this many voices of the clip at once (0: no limit); a start beyond it fades the
    // oldest voice of the clip out.
    int maxVoices = 0;
    // A one-shot of the clip within this many seconds of the last start is dropped.
    float retriggerSeconds = 0;
    std::size_t sampleCount() const { return pcm16.empty() ? samples.size() : pcm16.size(); }
    // Sample i in [-1, 1], whichever way it is kept.
    float sample(std::size_t i) const {
        return pcm16.empty() ? samples[i] : static_cast<float>(pcm16[i]) * (1.0f / 32768.0f);
    }
    std::size_t frameCount() const {
        return channels > 0 ? sampleCount() / static_cast<std::size_t>(channels) : 0;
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

// The master section and the fades.
struct MasterSettings {
    float fadeSeconds = 0.006f;  // every start, stop, restart, steal and gain change
    float gainDb = 0;
    bool limiter = true;
    float ceilingDb = -2.0f;  // sample peaks after the limiter stay at or below this
    float lookaheadSeconds = 0.0015f;
    float releaseSeconds = 0.15f;
};

// Voices of every source and the sum of them. Not thread-safe: the owner serialises calls.
// mix() never allocates.
class MixerCore {
  public:
    static constexpr int kMaxVoices = 32;
    static constexpr int kMaxTails = 32;  // voices fading out after a stop or a steal
    static constexpr int kMaxFinished = 64;
    static constexpr int kMaxLookahead = 512;

    explicit MixerCore(int outputRate = 48000, const MasterSettings& master = {});
    int outputRate() const { return outputRate_; }
    // Frames of delay the limiter's look-ahead adds to everything.
    int latencyFrames() const { return lookahead_ > 0 ? lookahead_ - 1 : 0; }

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
    // Where the source is heard: pan from -1 (left) to 1 (right) and a distance gain in [0, 1].
    void setSourceSpatial(std::uint64_t source, float pan, float gain);
    void setListenerVolume(float volume);
    // A paused mix is silent and leaves every voice where it was.
    void setPaused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }

    // Sums all voices into `out` (frames × 2 interleaved floats, overwritten), through the
    // master gain and the limiter, within [-1, 1]. The result does not depend on how the
    // output is cut into buffers.
    void mix(float* out, int frames);

    // Clip voices that reached their end since the last take; returns how many were written.
    int takeFinished(FinishedClip* out, int capacity);

    // Voices playing now (not those fading out after a stop).
    int activeVoices() const;
    int voicesOf(std::uint64_t source) const;
    int fadingVoices() const;
    // Whether the source has a clip voice running.
    bool clipPlaying(std::uint64_t source) const;

  private:
    struct Voice {
        const ClipData* clip = nullptr;
        std::uint64_t source = 0;
        std::uint64_t startOrder = 0;
        std::uint32_t generation = 0;
        std::uint64_t startFrame = 0;  // the mixer's clock when it started
        double position = 0;           // in clip frames
        float pitch = 1;
        float volume = 1;  // the source's volume
        float scale = 1;   // one-shot volume scale
        float pan = 0;
        float distanceGain = 1;
        // Per-channel gain now, where it is heading, and the ramp that gets it there.
        std::array<float, 2> gain{};
        std::array<float, 2> target{};
        std::array<float, 2> step{};
        int rampLeft = 0;
        bool active = false;
        bool oneShot = false;
        bool loop = false;
        bool mute = false;
    };
    Voice* allocate();
    // Applies the clip's voice limit before a start; false when a one-shot comes too soon
    // after the last start of the same clip and is dropped.
    bool makeRoomFor(const ClipData* clip, bool oneShot);
    // Hands a live voice to the fading table (a stop or a steal) and frees its slot.
    void release(Voice& v);
    void finish(Voice& v);
    void retarget(Voice& v);
    // Mixes one voice into out; returns false when it ended (a once-only clip ran out or a
    // fade-out reached silence).
    bool mixVoice(Voice& v, float* out, int frames, bool fadingOut);
    // mixVoice() past its silent cases, reading the clip's samples `s`.
    template <class Sample>
    bool resample(Voice& v, const Sample* s, float* out, int frames, bool fadingOut, double step);
    void limit(float* out, int frames);

    int outputRate_;
    MasterSettings master_;
    int fadeFrames_ = 1;
    float masterGain_ = 1;
    float listenerVolume_ = 1;
    bool paused_ = false;
    std::uint64_t nextOrder_ = 1;
    std::uint64_t clock_ = 0;  // frames mixed so far
    std::array<Voice, kMaxVoices> voices_{};
    std::array<Voice, kMaxTails> tails_{};
    // The limiter: delayed frames, the gain each needs, and the smoothed gain.
    int lookahead_ = 0;
    float ceiling_ = 1;
    float releaseCoef_ = 0;
    std::array<std::array<float, 2>, kMaxLookahead> delay_{};
    std::array<float, kMaxLookahead> need_{};
    std::array<float, kMaxLookahead> held_{};
    int ring_ = 0;
    float envelope_ = 1;
    double heldSum_ = 0;
    std::array<FinishedClip, kMaxFinished> finished_{};
    int finishedCount_ = 0;
};

}  // namespace engine
