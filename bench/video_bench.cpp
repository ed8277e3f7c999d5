// The promotion clip's reader: pictures per second decoded and scaled to the menu panel's box
// (a 352x212 clip written here with FFmpeg's own MPEG-4 encoder, 40 pictures).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>

#include "engine/video_decoder.hpp"
#include "tests/support/test_clip.hpp"

namespace {

void BM_DecodePromotionClip(benchmark::State& state) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("lanerush-bench-clip-" + std::to_string(::getpid()) + ".mp4");
    if (!writeTestClip(file, {.width = 352, .height = 212, .frames = 40, .fps = 10})) {
        state.SkipWithError("the clip could not be written");
        return;
    }
    engine::VideoLimits limits;
    limits.outputWidth = 352;
    limits.outputHeight = 212;
    std::string why;
    auto decoder = engine::VideoDecoder::open(file, limits, &why);
    if (!decoder) {
        state.SkipWithError(why.c_str());
        return;
    }
    engine::VideoFrame frame;
    long long pictures = 0;
    for (auto _ : state) {
        decoder->rewind(&why);
        while (decoder->next(frame, &why) == engine::VideoDecoder::Result::Frame) ++pictures;
        benchmark::DoNotOptimize(frame.rgba.data());
    }
    state.SetItemsProcessed(pictures);
    std::filesystem::remove(file);
}
BENCHMARK(BM_DecodePromotionClip)->Unit(benchmark::kMillisecond);

}  // namespace
