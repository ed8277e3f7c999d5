// The sound mixer: plays the scene's AudioSources on the SDL audio device. Each source has one
// voice for its clip (restarted by play(), looping or once, at the source's pitch and volume)
// and any number of overlapping one-shot voices. The listener volume scales everything.
// Clips are WAV files under the sound folder, loaded on first use and kept.
#pragma once

#include <memory>
#include <string>

namespace engine {

class AudioMixer {
  public:
    AudioMixer();
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Opens the default audio device. Without one (no sound card, device 0) it logs once,
    // returns false and the game runs silent; update() is then a cheap no-op.
    bool open(const std::string& soundFolder);
    // Runs the mixer without a device (tests, offline renders): nothing plays by itself and
    // render() pulls the output.
    bool openWithoutDevice(const std::string& soundFolder, int sampleRate = 48000);
    void close();
    bool isOpen() const;
    // Output sample rate while open, else 0.
    int sampleRate() const;

    // Mixes the next `frames` stereo frames (interleaved floats) as the device would; for a
    // mixer opened without a device. On a device-driven mixer it writes silence.
    void render(float* out, int frames);
    // Voices playing now, one-shots included.
    int activeVoices() const;

    // Once per frame after the step: takes each source's restarts and one-shots, follows its
    // clip, loop, pitch, volume and mute, stops voices of sources that stopped or are gone,
    // and reports finished clips back (AudioSource::markFinished).
    void update();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
