// Writes small video clips for the tests with FFmpeg's built-in encoders, so no clip comes from
// outside: picture i is a flat colour with red = kClipRedStep * i, green 128 and blue
// 255 - kClipRedStep * i (or, split, red above and blue below).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

constexpr int kClipRedStep = 20;

struct ClipSpec {
    int width = 64;
    int height = 48;
    int frames = 10;
    int fps = 10;
    const char* encoder = "mpeg4";
    const char* container = "mp4";
    bool indexFirst = false;  // the stream index at the front of the file ("faststart")
    bool split = false;       // every picture's upper half red, lower half blue instead
};

namespace test_clip_detail {

// Fills rows [from, to) of a YUV 4:2:0 picture with one colour.
inline void fillRows(AVFrame* f, int from, int to, int r, int g, int b) {
    const int y = 16 + (66 * r + 129 * g + 25 * b + 128) / 256;
    const int u = 128 + (-38 * r - 74 * g + 112 * b + 128) / 256;
    const int v = 128 + (112 * r - 94 * g - 18 * b + 128) / 256;
    for (int row = from; row < to; ++row)
        for (int x = 0; x < f->width; ++x) f->data[0][row * f->linesize[0] + x] = uint8_t(y);
    for (int row = from / 2; row < to / 2; ++row)
        for (int x = 0; x < f->width / 2; ++x) {
            f->data[1][row * f->linesize[1] + x] = uint8_t(u);
            f->data[2][row * f->linesize[2] + x] = uint8_t(v);
        }
}

inline void fill(AVFrame* f, int i, bool split) {
    if (split) {
        fillRows(f, 0, f->height / 2, 230, 20, 20);
        fillRows(f, f->height / 2, f->height, 20, 20, 230);
    } else {
        fillRows(f, 0, f->height, kClipRedStep * i, 128, 255 - kClipRedStep * i);
    }
}

inline bool drain(AVCodecContext* c, AVFormatContext* out, AVStream* st, AVPacket* pkt) {
    while (true) {
        const int r = avcodec_receive_packet(c, pkt);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
        if (r < 0) return false;
        pkt->duration = 1;  // one picture; without it the last picture falls out of the index
        av_packet_rescale_ts(pkt, c->time_base, st->time_base);
        pkt->stream_index = st->index;
        if (av_interleaved_write_frame(out, pkt) < 0) return false;
    }
}

}  // namespace test_clip_detail

// True when the clip was written.
inline bool writeTestClip(const std::filesystem::path& file, const ClipSpec& spec = {}) {
    using namespace test_clip_detail;
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, spec.container, file.c_str()) < 0)
        return false;
    const AVCodec* encoder = avcodec_find_encoder_by_name(spec.encoder);
    AVStream* st = encoder ? avformat_new_stream(out, nullptr) : nullptr;
    AVCodecContext* c = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    bool ok = st && c && frame && pkt;
    if (ok) {
        c->width = spec.width;
        c->height = spec.height;
        c->time_base = {1, spec.fps};
        c->framerate = {spec.fps, 1};
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->gop_size = 4;
        c->bit_rate = 400000;
        if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok = avcodec_open2(c, encoder, nullptr) >= 0 &&
             avcodec_parameters_from_context(st->codecpar, c) >= 0;
    }
    if (ok) {
        st->time_base = c->time_base;
        AVDictionary* options = nullptr;
        if (spec.indexFirst) av_dict_set(&options, "movflags", "faststart", 0);
        ok = avio_open(&out->pb, file.c_str(), AVIO_FLAG_WRITE) >= 0 &&
             avformat_write_header(out, &options) >= 0;
        av_dict_free(&options);
    }
    if (ok) {
        frame->format = c->pix_fmt;
        frame->width = c->width;
        frame->height = c->height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    for (int i = 0; ok && i < spec.frames; ++i) {
        ok = av_frame_make_writable(frame) >= 0;
        if (!ok) break;
        fill(frame, i, spec.split);
        frame->pts = i;
        ok = avcodec_send_frame(c, frame) >= 0 && drain(c, out, st, pkt);
    }
    if (ok) ok = avcodec_send_frame(c, nullptr) >= 0 && drain(c, out, st, pkt);
    if (ok) ok = av_write_trailer(out) >= 0;
    if (out->pb) avio_closep(&out->pb);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    avformat_free_context(out);
    return ok;
}

// The first `bytes` bytes of a file, as another file.
inline void writeCut(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::size_t bytes) {
    std::ifstream in(from, std::ios::binary);
    std::string data(bytes, '\0');
    in.read(data.data(), static_cast<std::streamsize>(bytes));
    data.resize(static_cast<std::size_t>(in.gcount()));
    std::ofstream(to, std::ios::binary) << data;
}
