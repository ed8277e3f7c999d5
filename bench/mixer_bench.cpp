// Cost of mixing: a full voice table into one device buffer, and the main thread's per-frame
// walk over a scene's sources. One 1024-frame buffer at 48 kHz lasts 21 ms; the mix should
// take a small fraction of that.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/components.hpp"
#include "engine/engine.hpp"
#include "engine/mixer.hpp"
#include "engine/mixer_core.hpp"

namespace {

engine::ClipData noiseClip(int frames, int rate, int channels) {
    engine::ClipData c;
    c.sampleRate = rate;
    c.channels = channels;
    unsigned state = 12345;
    for (int i = 0; i < frames * channels; ++i) {
        state = state * 1664525u + 1013904223u;
        c.samples.push_back(static_cast<float>(state >> 8) / 16777216.0f - 0.5f);
    }
    return c;
}

// Every voice busy at an odd pitch, so each output frame interpolates between two samples.
void BM_MixFullTable(benchmark::State& state) {
    engine::MixerCore core(48000);
    const engine::ClipData mono = noiseClip(22050 * 4, 22050, 1);
    const engine::ClipData stereo = noiseClip(44100 * 4, 44100, 2);
    for (int v = 0; v < engine::MixerCore::kMaxVoices; ++v) {
        const auto source = static_cast<std::uint64_t>(v + 1);
        core.startClip(source, 1, v % 4 == 0 ? &stereo : &mono, true);
        core.setSourceParams(source, true, 0.25f + 0.05f * static_cast<float>(v), 0.5f, false);
    }
    std::vector<float> out(1024 * 2);
    for (auto _ : state) {
        core.mix(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_MixFullTable);

// The per-frame follow of a race-sized scene: a source on each of 40 vehicles and 4 more.
void BM_UpdateSceneSources(benchmark::State& state) {
    engine::Runtime rt;
    engine::AudioMixer mixer;
    mixer.openWithoutDevice("/nonexistent");
    for (int i = 0; i < 44; ++i) {
        auto* obj = engine::GameObject::create("vehicle");
        for (int k = 0; k < 3; ++k) engine::GameObject::create("part", &obj->transform());
        obj->addComponent<engine::AudioSource>();
    }
    for (auto _ : state) mixer.update();
}
BENCHMARK(BM_UpdateSceneSources);

}  // namespace
