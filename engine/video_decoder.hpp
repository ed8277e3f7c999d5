// Reads the pictures of a short MP4 clip one after another, as 8-bit RGBA scaled to fit an
// output box. The file may come from the network, so the reader is narrow on purpose: only the
// MP4/QuickTime container (nothing is probed), only the decoders named in the limits, only
// local files, at most a few streams, and caps on the file size, the coded picture size, the
// clip's length in seconds and its number of pictures. Anything outside that ends with a reason
// in plain words rather than a partial picture. One decoder belongs to one thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// What a clip may be; the defaults suit a promotion clip of a few seconds.
struct VideoLimits {
    std::uintmax_t maxFileBytes = 8u << 20;
    int maxWidth = 1920;  // coded picture size
    int maxHeight = 1080;
    double maxSeconds = 60;
    int maxFrames = 1800;   // pictures in one pass through the clip
    int outputWidth = 480;  // pictures are scaled down (never up) to fit this box
    int outputHeight = 270;
    std::vector<std::string> decoders{"h264", "mpeg4"};
};

// One decoded picture.
struct VideoFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // top row first
    int index = 0;                   // position in the clip, from 0
    double seconds = 0;              // how long it stays on screen
};

class VideoDecoder {
  public:
    // Opens a clip; null, with the reason in `why`, when the file is missing, too large, not an
    // MP4, without a video stream, or coded in a way the limits do not allow. `cancel`, when
    // given, aborts any read in progress once it becomes true.
    static std::unique_ptr<VideoDecoder> open(const std::filesystem::path& file,
                                              const VideoLimits& limits, std::string* why,
                                              const std::atomic<bool>* cancel = nullptr);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    enum class Result { Frame, End, Error };
    // The next picture of the clip into `out`; End after the last one; Error (with the reason
    // in `why`) for a damaged stream or a clip beyond the limits.
    Result next(VideoFrame& out, std::string* why);
    // Back to the first picture; false with the reason when the file cannot be read again.
    bool rewind(std::string* why);

    // The size of the pictures next() gives.
    int width() const;
    int height() const;

  private:
    struct State;
    explicit VideoDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

}  // namespace engine
