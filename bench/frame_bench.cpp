// The component runtime's cost per frame: a thousand behaviours with an empty Update, and a
// thousand that also resume a routine every frame.
#include <benchmark/benchmark.h>

#include "engine/object.hpp"
#include "engine/routine.hpp"
#include "engine/runtime.hpp"

namespace {

constexpr int kComponents = 1000;

class Idle : public engine::Behaviour {
  public:
    void Update() override { benchmark::DoNotOptimize(++updates); }
    long long updates = 0;
};

engine::Routine everyFrame(long long* resumes) {
    while (true) {
        benchmark::DoNotOptimize(++*resumes);
        co_await engine::wait::nextFrame();
    }
}

void BM_FrameThousandIdleComponents(benchmark::State& state) {
    engine::Runtime rt;
    for (int i = 0; i < kComponents; ++i) engine::GameObject::create("idle")->addComponent<Idle>();
    rt.step();  // Start runs once, outside the measured frames
    for (auto _ : state) rt.step();
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_FrameThousandIdleComponents);

void BM_FrameThousandComponentsWithRoutines(benchmark::State& state) {
    engine::Runtime rt;
    long long resumes = 0;
    for (int i = 0; i < kComponents; ++i) {
        auto* idle = engine::GameObject::create("routine")->addComponent<Idle>();
        idle->startCoroutine(everyFrame(&resumes));
    }
    rt.step();
    for (auto _ : state) rt.step();
    state.SetItemsProcessed(state.iterations() * kComponents);
    state.counters["resumes/frame"] =
        static_cast<double>(resumes - kComponents * 2) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FrameThousandComponentsWithRoutines);

}  // namespace
