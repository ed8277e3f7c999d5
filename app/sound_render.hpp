// Offline renders of the game's sound: the shipped game runs headless with the autopilot (or
// stays on the menu) and the mixer's output is pulled in step with the frames, so the same seed
// always gives the same samples. Each render plays from a fresh progress store of its own (the
// process's store is closed afterwards).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace app {

struct SoundRenderOptions {
    enum class Scene { Race, Menu };
    Scene scene = Scene::Race;
    std::uint32_t seed = 1;
    double seconds = 10;
    int sampleRate = 48000;
    // Race: capture starts when the player starts running; menu: when the game scene's menu
    // is up. Plays on through result pages and further levels until `seconds` are captured.
};

// Interleaved stereo floats, `seconds` long (shorter only if the run stopped early).
std::vector<float> renderSound(const SoundRenderOptions& options);

// Writes interleaved stereo floats as a 16-bit PCM WAV file; false (and logged) on failure.
bool writeStereoWav(const std::filesystem::path& path, const std::vector<float>& samples,
                    int sampleRate);

}  // namespace app
