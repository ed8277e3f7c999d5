/*
 * Plays a clip by splitting the work between a decoding thread and the main thread. The worker
 * decodes pictures into a short queue; Update takes those that are due and passes the newest to
 * the picture store. The queue, the prepared flag and the error text are shared under the worker's
 * lock, and `changed` wakes the worker when there is room or it must stop. A worker has to be
 * halted before it is dropped, because its thread uses it through a plain pointer.
 */
#include "engine/video_player.hpp"

#include <spdlog/spdlog.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/picture_store.hpp"

namespace engine {
namespace {
// Pictures the worker decodes ahead of the one on show.
constexpr size_t kAhead = 3;
// After a stall longer than this the clip goes on from the current picture rather than
// racing through the missed ones.
constexpr double kMaxLag = 0.25;
}  // namespace

// The reading side: owns the decoder on its own thread and fills a short queue.
struct VideoPlayer::Worker {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<VideoFrame> queue;
    bool prepared = false;
    std::string error;  // set once when reading fails
    std::atomic<bool> stop{false};
    std::thread thread;

    void run(std::filesystem::path file, VideoLimits limits, bool looping) {
        std::string why;
        std::unique_ptr<VideoDecoder> decoder = VideoDecoder::open(file, limits, &why, &stop);
        if (!decoder) return fail(why);
        // Pictures decoded since the start or the last rewind. A pass that ends with none fails,
        // since a looping clip would otherwise rewind forever.
        int inPass = 0;
        while (!stop) {
            VideoFrame frame;
            switch (decoder->next(frame, &why)) {
                case VideoDecoder::Result::Frame: {
                    ++inPass;
                    std::unique_lock<std::mutex> g(lock);
                    changed.wait(g, [this] { return stop || queue.size() < kAhead; });
                    if (stop) return;
                    queue.push_back(std::move(frame));
                    prepared = true;
                    break;
                }
                case VideoDecoder::Result::End:
                    if (inPass == 0) return fail("the clip holds no picture");
                    if (!looping) return;
                    if (!decoder->rewind(&why)) return fail(why);
                    inPass = 0;
                    break;
                case VideoDecoder::Result::Error:
                    if (!stop) fail(why);
                    return;
            }
        }
    }
    void fail(const std::string& why) {
        std::lock_guard<std::mutex> g(lock);
        error = why;
    }
    void halt() {
        {
            // Set under the lock so that the worker cannot test the condition, miss the
            // notification and then sleep. The join waits until the lock is released, as the
            // worker needs it to leave its wait.
            std::lock_guard<std::mutex> g(lock);
            stop = true;
        }
        changed.notify_all();
        if (thread.joinable()) thread.join();
    }
};

VideoPlayer::~VideoPlayer() {
    if (worker_) worker_->halt();
}

void VideoPlayer::OnDestroy() {
    Stop();
}

std::string VideoPlayer::texture() const {
    return PictureStore::textureName(pictureName);
}

void VideoPlayer::Prepare() {
    // A failed clip is started afresh even for the same path. Changing only the limits or looping
    // does not restart it, as the thread holds copies of both.
    if (worker_ && preparedUrl_ == url && !failed_) return;
    if (worker_) worker_->halt();
    failed_ = false;
    error_.clear();
    shown_ = -1;
    preparedUrl_ = url;
    worker_ = std::make_shared<Worker>();
    Worker* w = worker_.get();
    w->thread = std::thread(
        [w, file = url, limits = limits, looping = isLooping] { w->run(file, limits, looping); });
}

bool VideoPlayer::isPrepared() const {
    if (!worker_) return false;
    std::lock_guard<std::mutex> g(worker_->lock);
    return worker_->prepared && worker_->error.empty();
}

void VideoPlayer::Play() {
    Prepare();
    if (playing_) return;
    playing_ = true;
    clock_ = 0;
    nextAt_ = 0;
}

void VideoPlayer::Stop() {
    playing_ = false;
    if (worker_) worker_->halt();
    worker_.reset();
    preparedUrl_.clear();
}

void VideoPlayer::Fail(const std::string& why) {
    failed_ = true;
    error_ = why;
    playing_ = false;
    if (worker_) worker_->halt();
    spdlog::error("video: {} cannot be played: {}", url.string(), why);
    // Comes last so that a handler may call Play() again: failed_ is already set, which makes
    // Prepare() start a new worker.
    errorReceived(why);
}

void VideoPlayer::Update() {
    if (!worker_) return;
    std::string why;
    {
        std::lock_guard<std::mutex> g(worker_->lock);
        // Copied out because Fail() halts the worker, which takes this same lock.
        why = worker_->error;
    }
    if (!why.empty() && !failed_) return Fail(why);
    if (!playing_) return;
    clock_ += Time::unscaledDeltaTime();
    // With pictures of 0.04 s, clock 1.00 and nextAt 0.60, the lag is 0.40, so nextAt becomes 1.00
    // and one picture is taken. With nextAt 0.90 it stays, and the pictures due at 0.90, 0.94 and
    // 0.98 are taken if queued.
    if (clock_ - nextAt_ > kMaxLag) nextAt_ = clock_;
    // Every picture that is due is taken; only the newest reaches the store.
    VideoFrame frame;
    bool taken = false;
    while (clock_ >= nextAt_) {
        {
            std::lock_guard<std::mutex> g(worker_->lock);
            if (worker_->queue.empty()) break;  // the reader is behind: keep the last picture
            frame = std::move(worker_->queue.front());
            worker_->queue.pop_front();
        }
        taken = true;
        nextAt_ += frame.seconds;
    }
    if (!taken) return;
    // Without this the worker would stay asleep after filling the queue.
    worker_->changed.notify_all();
    shown_ = frame.index;
    PictureStore::put(pictureName, frame.width, frame.height, std::move(frame.rgba));
}

}  // namespace engine
