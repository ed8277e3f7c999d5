/*
 * Turns an MP4 file into a run of RGBA pictures through FFmpeg, whose functions are looked up at
 * run time and kept in one shared table. Opening a clip checks it against the limits from cheapest
 * to dearest: file size, container, decoder name, picture size, duration, and only then the
 * decoder itself. After that each request for a picture drains the decoder first and reads another
 * packet only when it asks for more, and the limits are checked again on what was really decoded.
 * All FFmpeg objects hang off one state object, so a failed open at any step releases whatever it
 * had built. Rewinding resets the demuxer, the decoder and the per-pass counters together.
 */
#include "engine/video_decoder.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include "engine/shared_library.hpp"

namespace engine {
namespace {

// FFmpeg's functions the reader calls, by library.
#define LR_FFMPEG_FUNCTIONS(X)              \
    X(util, av_strerror)                    \
    X(util, av_strdup)                      \
    X(util, av_log_set_level)               \
    X(util, av_dict_set)                    \
    X(util, av_dict_free)                   \
    X(util, av_frame_alloc)                 \
    X(util, av_frame_free)                  \
    X(util, av_frame_unref)                 \
    X(codec, avcodec_alloc_context3)        \
    X(codec, avcodec_free_context)          \
    X(codec, avcodec_parameters_to_context) \
    X(codec, avcodec_open2)                 \
    X(codec, avcodec_send_packet)           \
    X(codec, avcodec_receive_frame)         \
    X(codec, avcodec_flush_buffers)         \
    X(codec, av_packet_alloc)               \
    X(codec, av_packet_free)                \
    X(codec, av_packet_unref)               \
    X(format, avformat_alloc_context)       \
    X(format, avformat_open_input)          \
    X(format, avformat_find_stream_info)    \
    X(format, avformat_close_input)         \
    X(format, av_find_input_format)         \
    X(format, av_find_best_stream)          \
    X(format, av_guess_frame_rate)          \
    X(format, av_read_frame)                \
    X(format, av_seek_frame)                \
    X(scale, sws_getCachedContext)          \
    X(scale, sws_scale)                     \
    X(scale, sws_freeContext)

// FFmpeg, opened by the first clip (the libraries the headers were built against): a run that
// plays no video does not load it. `error` says why it could not be had.
struct Ffmpeg {
// Each entry takes its type from the header's own declaration, so a call through the table is
// checked like a direct one. decltype does not evaluate the name, so the program needs no
// link-time reference to FFmpeg.
#define LR_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
    LR_FFMPEG_FUNCTIONS(LR_FFMPEG_POINTER)
#undef LR_FFMPEG_POINTER
    bool ready = false;
    std::string error;
};

// The table is filled once, on the first call, and C++ makes other threads wait for that to
// finish. A failed load is remembered too: later calls return the same error and do not try again.
const Ffmpeg& ffmpeg() {
    static const Ffmpeg loaded = [] {
        Ffmpeg f;
        // The libraries are static because the function pointers copied into the table must stay
        // usable after this lambda returns. The major version comes from the headers compiled
        // against, since struct layouts such as AVFrame's may change between majors.
        static SharedLibrary util("libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR));
        static SharedLibrary codec("libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR));
        static SharedLibrary format("libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR));
        static SharedLibrary scale("libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR));
        f.ready = true;
// The first name that cannot be bound clears `ready`, which short-circuits the remaining lookups,
// so `error` keeps the first cause and is not overwritten by a later one.
#define LR_FFMPEG_BIND(library, name)                                               \
    if (f.ready && !library.bind(f.name, #name)) {                                  \
        f.ready = false;                                                            \
        f.error = "the video libraries cannot be loaded (" + library.error() + ")"; \
    }
        LR_FFMPEG_FUNCTIONS(LR_FFMPEG_BIND)
#undef LR_FFMPEG_BIND
        // FFmpeg's own messages go nowhere: every failure reaches the log once, as our own line.
        if (f.ready) f.av_log_set_level(AV_LOG_QUIET);
        return f;
    }();
    return loaded;
}

// The names the MP4/QuickTime demuxer answers to; no other container is read.
constexpr const char* kContainers = "mov,mp4,m4a,3gp,3g2,mj2";

// Needs a loaded table, since it calls through it; open() returns before any use of this when
// `ready` is false.
std::string averror(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg().av_strerror(code, text, sizeof text);
    return text;
}

// Gives the comma-separated form FFmpeg's whitelists take: {"h264", "mpeg4"} becomes "h264,mpeg4",
// and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
    return out;
}

// Returns false so that a bool function can return it directly, while others write `return
// fail(...), nullptr` and the comma operator drops the false. A null `why` is accepted and the
// reason is lost.
bool fail(std::string* why, std::string reason) {
    if (why) *why = std::move(reason);
    return false;
}

// FFmpeg polls this during blocking input, and a nonzero answer aborts the operation. Without a
// flag it always answers 0.
int interrupted(void* flag) {
    const auto* cancel = static_cast<const std::atomic<bool>*>(flag);
    return cancel && cancel->load() ? 1 : 0;
}

}  // namespace

struct VideoDecoder::State {
    VideoLimits limits;
    // Not owned: the flag is read by open(), next() and FFmpeg's callback, so the caller must keep
    // it alive as long as the decoder.
    const std::atomic<bool>* cancel = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1};
    // Stays at 1/25 s when the stream gives no usable frame rate.
    double frameSeconds = 1.0 / 25;
    int outWidth = 0, outHeight = 0;
    int decoded = 0;  // pictures given in this pass
    // Set once the file has ended and the decoder has been told so; from then on no more packets
    // are sent until rewind().
    bool draining = false;

    // Runs for half-built states as well, since these free functions accept null members. A State
    // is only created after the table has loaded, so the pointers called here are set.
    ~State() {
        const Ffmpeg& ff = ffmpeg();
        ff.sws_freeContext(scaler);
        ff.av_frame_free(&frame);
        ff.av_packet_free(&packet);
        ff.avcodec_free_context(&codec);
        ff.avformat_close_input(&format);
    }

    // Compares the name of the FFmpeg decoder, not of the coding standard, so another decoder for
    // the same standard is refused unless its own name is listed.
    bool allowed(const char* decoder) const {
        return std::find(limits.decoders.begin(), limits.decoders.end(), decoder) !=
               limits.decoders.end();
    }
    bool sizeAllowed(int w, int h) const {
        return w > 0 && h > 0 && w <= limits.maxWidth && h <= limits.maxHeight;
    }
};

VideoDecoder::VideoDecoder(std::unique_ptr<State> state) : s_(std::move(state)) {}
VideoDecoder::~VideoDecoder() = default;

int VideoDecoder::width() const {
    return s_->outWidth;
}
int VideoDecoder::height() const {
    return s_->outHeight;
}

std::unique_ptr<VideoDecoder> VideoDecoder::open(const std::filesystem::path& file,
                                                 const VideoLimits& limits, std::string* why,
                                                 const std::atomic<bool>* cancel) {
    const Ffmpeg& ff = ffmpeg();
    if (!ff.ready) return fail(why, ff.error), nullptr;
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(file, ec);
    if (ec) return fail(why, "cannot read the file (" + ec.message() + ")"), nullptr;
    // A file of exactly the cap passes; with the default that is 8 << 20 = 8388608 bytes.
    if (bytes > limits.maxFileBytes)
        return fail(why, "the file has " + std::to_string(bytes) + " bytes, over the cap of " +
                             std::to_string(limits.maxFileBytes)),
               nullptr;
    const std::string decoders = joined(limits.decoders);
    if (decoders.empty()) return fail(why, "no decoder is allowed"), nullptr;

    auto s = std::make_unique<State>();
    s->limits = limits;
    s->cancel = cancel;
    s->format = ff.avformat_alloc_context();
    if (!s->format) return fail(why, "out of memory"), nullptr;
    // The context frees these strings itself, so they must come from FFmpeg's allocator; pointing
    // it at a literal or at a std::string's buffer would break on close.
    s->format->format_whitelist = ff.av_strdup(kContainers);
    s->format->protocol_whitelist = ff.av_strdup("file");
    // Covers the decoders FFmpeg opens by itself while probing the streams; the one opened below
    // gets the same list through its own option.
    s->format->codec_whitelist = ff.av_strdup(decoders.c_str());
    s->format->max_streams = 8;
    s->format->interrupt_callback = {&interrupted, const_cast<std::atomic<bool>*>(cancel)};
    // The container is named, never guessed from the bytes.
    const AVInputFormat* mp4 = ff.av_find_input_format("mp4");
    // "file:" keeps a name with a colon in it from reading as another protocol.
    const std::string url = "file:" + file.string();
    if (int r = ff.avformat_open_input(&s->format, url.c_str(), mp4, nullptr); r < 0) {
        s->format = nullptr;  // freed by the failed open
        return fail(why, "not a readable MP4 file (" + averror(r) + ")"), nullptr;
    }
    if (int r = ff.avformat_find_stream_info(s->format, nullptr); r < 0)
        return fail(why, "the MP4 streams are unreadable (" + averror(r) + ")"), nullptr;
    const AVCodec* decoder = nullptr;
    s->stream = ff.av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (s->stream < 0 || !decoder) return fail(why, "the file has no video stream"), nullptr;
    if (!s->allowed(decoder->name))
        return fail(why, std::string("the video is coded as ") + decoder->name +
                             ", which is not among the allowed decoders (" + decoders + ")"),
               nullptr;
    // Lets the demuxer drop packets of other streams such as sound early. next() still compares
    // the stream index, so a packet that gets through is skipped.
    for (unsigned i = 0; i < s->format->nb_streams; ++i)
        if (static_cast<int>(i) != s->stream) s->format->streams[i]->discard = AVDISCARD_ALL;
    AVStream* st = s->format->streams[s->stream];
    const int w = st->codecpar->width, h = st->codecpar->height;
    if (!s->sizeAllowed(w, h))
        return fail(why, "the picture size " + std::to_string(w) + "x" + std::to_string(h) +
                             " is outside 1x1 to " + std::to_string(limits.maxWidth) + "x" +
                             std::to_string(limits.maxHeight)),
               nullptr;
    // The container's duration counts in units of 1/AV_TIME_BASE s, so 60000000 is 60 s and passes
    // a 60 s cap. A file that states no duration passes here and is held to the cap by the picture
    // times in next().
    if (s->format->duration != AV_NOPTS_VALUE &&
        static_cast<double>(s->format->duration) / AV_TIME_BASE > limits.maxSeconds)
        return fail(why,
                    "the clip lasts " +
                        std::to_string(static_cast<double>(s->format->duration) / AV_TIME_BASE) +
                        " s, over the cap of " + std::to_string(limits.maxSeconds) + " s"),
               nullptr;

    s->codec = ff.avcodec_alloc_context3(decoder);
    if (!s->codec) return fail(why, "out of memory"), nullptr;
    if (int r = ff.avcodec_parameters_to_context(s->codec, st->codecpar); r < 0)
        return fail(why, "the video settings are unreadable (" + averror(r) + ")"), nullptr;
    s->codec->thread_count = 1;  // the reader already runs on its own thread
    // Widened before multiplying so that large limits cannot overflow int; the defaults give 1920
    // * 1080 = 2073600. This bounds the area only, while sizeAllowed() checks each side.
    s->codec->max_pixels = static_cast<int64_t>(limits.maxWidth) * limits.maxHeight;
    s->codec->pkt_timebase = st->time_base;
    AVDictionary* options = nullptr;
    ff.av_dict_set(&options, "codec_whitelist", decoders.c_str(), 0);
    const int opened = ff.avcodec_open2(s->codec, decoder, &options);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed whether or
    // not the open succeeded.
    ff.av_dict_free(&options);
    if (opened < 0)
        return fail(why, "the " + std::string(decoder->name) + " decoder did not open (" +
                             averror(opened) + ")"),
               nullptr;

    s->timeBase = st->time_base;
    const AVRational rate = ff.av_guess_frame_rate(s->format, st, nullptr);
    // A picture lasts the inverse of the rate, 25/1 giving 0.04 s, held between 1/120 s and 1 s: a
    // stated rate of 240 still yields 1/120 s.
    if (rate.num > 0 && rate.den > 0)
        s->frameSeconds = std::clamp(av_q2d(av_inv_q(rate)), 1.0 / 120, 1.0);
    // One factor for both sides keeps the proportions, and the 1.0 prevents enlarging. With a
    // 480x270 box, 1920x1080 gives 0.25 and 480x270, while 320x180 stays as it is.
    const double scale = std::min({1.0, static_cast<double>(limits.outputWidth) / w,
                                   static_cast<double>(limits.outputHeight) / h});
    // A very flat picture could round to nothing: 1920x1 at 0.25 has a height of 0.25, which
    // rounds to 0 and is raised to 1.
    s->outWidth = std::max(1, static_cast<int>(std::lround(w * scale)));
    s->outHeight = std::max(1, static_cast<int>(std::lround(h * scale)));
    s->packet = ff.av_packet_alloc();
    s->frame = ff.av_frame_alloc();
    if (!s->packet || !s->frame) return fail(why, "out of memory"), nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<VideoDecoder>(new VideoDecoder(std::move(s)));
}

VideoDecoder::Result VideoDecoder::next(VideoFrame& out, std::string* why) {
    const Ffmpeg& ff = ffmpeg();
    State& s = *s_;
    while (true) {
        // The interrupt callback only covers FFmpeg's input; this check also stops a pass that is
        // busy decoding, once per turn of the loop.
        if (s.cancel && s.cancel->load()) return fail(why, "stopped"), Result::Error;
        // Asks for a picture before feeding data, because one packet may complete none or several.
        // An EAGAIN answer leads on to the read below.
        const int got = ff.avcodec_receive_frame(s.codec, s.frame);
        if (got == 0) {
            AVFrame* f = s.frame;
            const int64_t pts = f->best_effort_timestamp;
            // Ticks times the stream's time base: 25600 at 1/12800 is 2 s. A picture without a
            // timestamp counts as 0, so only the picture count limits it.
            const double at =
                pts == AV_NOPTS_VALUE ? 0 : static_cast<double>(pts) * av_q2d(s.timeBase);
            std::string reason;
            // The size is checked again because the coded pictures can differ from what the
            // container stated, or change midway.
            if (!s.sizeAllowed(f->width, f->height)) {
                reason = "a picture of " + std::to_string(f->width) + "x" +
                         std::to_string(f->height) + " is outside the allowed size";
            } else if (s.decoded >= s.limits.maxFrames) {
                reason =
                    "the clip has more than " + std::to_string(s.limits.maxFrames) + " pictures";
            } else if (at > s.limits.maxSeconds) {
                reason = "the clip runs past " + std::to_string(s.limits.maxSeconds) + " s";
            }
            if (!reason.empty()) {
                ff.av_frame_unref(f);
                return fail(why, reason), Result::Error;
            }
            // Reuses the scaler while the input size and format stay the same and replaces it when
            // they change. The output size is fixed at open, so width() and height() hold for the
            // whole clip.
            s.scaler = ff.sws_getCachedContext(
                s.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), s.outWidth,
                s.outHeight, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!s.scaler) {
                ff.av_frame_unref(f);
                return fail(why, "the picture format cannot be converted"), Result::Error;
            }
            out.width = s.outWidth;
            out.height = s.outHeight;
            // Four bytes per pixel with no row padding: 480x270 takes 518400 bytes in rows of
            // 1920. Passing the same VideoFrame again lets the vector keep its storage.
            out.rgba.resize(static_cast<size_t>(s.outWidth) * s.outHeight * 4);
            uint8_t* planes[4] = {out.rgba.data(), nullptr, nullptr, nullptr};
            int strides[4] = {s.outWidth * 4, 0, 0, 0};
            ff.sws_scale(s.scaler, f->data, f->linesize, 0, f->height, planes, strides);
            ff.av_frame_unref(f);
            out.index = s.decoded++;
            out.seconds = s.frameSeconds;
            return Result::Frame;
        }
        if (got == AVERROR_EOF) return Result::End;
        if (got != AVERROR(EAGAIN))
            return fail(why, "a picture is damaged (" + averror(got) + ")"), Result::Error;
        // The decoder wants more input but the file has already ended, so the clip is over.
        if (s.draining) return Result::End;

        const int read = ff.av_read_frame(s.format, s.packet);
        if (read == AVERROR_EOF) {
            ff.avcodec_send_packet(s.codec, nullptr);  // hand over the pictures still held
            s.draining = true;
            continue;
        }
        if (read < 0)
            return fail(why, "the file is unreadable (" + averror(read) + ")"), Result::Error;
        if (s.packet->stream_index != s.stream) {
            ff.av_packet_unref(s.packet);
            continue;
        }
        const int sent = ff.avcodec_send_packet(s.codec, s.packet);
        // Sending does not take over the caller's reference, so it is dropped here on success and
        // failure alike, before the packet is used for the next read.
        ff.av_packet_unref(s.packet);
        if (sent < 0 && sent != AVERROR(EAGAIN))
            return fail(why, "the video data is damaged (" + averror(sent) + ")"), Result::Error;
    }
}

bool VideoDecoder::rewind(std::string* why) {
    const Ffmpeg& ff = ffmpeg();
    State& s = *s_;
    AVStream* st = s.format->streams[s.stream];
    // Counted in the stream's own time base, which is what av_seek_frame expects when given a
    // stream index. A clip need not start at 0.
    const int64_t start = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
    if (int r = ff.av_seek_frame(s.format, s.stream, start, AVSEEK_FLAG_BACKWARD); r < 0)
        return fail(why, "cannot go back to the start (" + averror(r) + ")");
    // Discards pictures from the old position and ends the drained state; without it, a decoder
    // that had reached the end would go on reporting the end. It follows the seek, so a failed
    // seek leaves the decoder and counters untouched.
    ff.avcodec_flush_buffers(s.codec);
    s.draining = false;
    // Starts the picture numbers from 0 again and gives the new pass its full maxFrames allowance.
    s.decoded = 0;
    return true;
}

}  // namespace engine
