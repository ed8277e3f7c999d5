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
    void close();
    bool isOpen() const;

    // Once per frame after the step: takes each source's restarts and one-shots, follows its
    // clip, loop, pitch, volume and mute, stops voices of sources that stopped or are gone,
    // and reports finished clips back (AudioSource::markFinished).
    void update();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
