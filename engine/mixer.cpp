// Placeholder: the mixer is being written.
#include "engine/mixer.hpp"

namespace engine {
struct AudioMixer::Impl {};
AudioMixer::AudioMixer() = default;
AudioMixer::~AudioMixer() = default;
bool AudioMixer::open(const std::string&) {
    return false;
}
void AudioMixer::close() {}
bool AudioMixer::isOpen() const {
    return false;
}
void AudioMixer::update() {}
}  // namespace engine
