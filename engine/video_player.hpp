// Plays a short clip from a local file onto a texture, without sound. Prepare() starts reading
// on a worker thread and isPrepared() turns true once the first picture is decoded; while
// playing, each frame hands the picture that is due (by unscaled time) to the picture store
// under `pictureName`, so a RawImage with texture() shows it. The worker stays a few pictures
// ahead and no more. A clip that cannot be read (see VideoDecoder for what is refused) ends
// with one error line in the log, failed() and the `errorReceived` event, never a stalled frame.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/object.hpp"
#include "engine/runtime.hpp"
#include "engine/video_decoder.hpp"

namespace engine {

class VideoPlayer : public Behaviour {
  public:
    std::filesystem::path url;  // the clip on the device
    bool isLooping = true;      // back to the first picture after the last
    VideoLimits limits;
    std::string pictureName = "video";        // its pictures' name in the picture store
    Event<const std::string&> errorReceived;  // the reason, on the main thread

    ~VideoPlayer() override;

    // Starts reading `url`; does nothing while the same clip is already read or prepared.
    void Prepare();
    bool isPrepared() const;
    // Shows the pictures from now on (prepares first when needed).
    void Play();
    bool isPlaying() const { return playing_; }
    // Stops reading and showing; the last picture stays in the store.
    void Stop();
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }
    // The texture name a RawImage uses to show the clip.
    std::string texture() const;
    // Position in the clip of the picture on show; -1 before the first.
    int frameIndex() const { return shown_; }

    void Update() override;
    void OnDestroy() override;

  private:
    struct Worker;
    void Fail(const std::string& why);

    std::shared_ptr<Worker> worker_;
    std::filesystem::path preparedUrl_;
    bool playing_ = false;
    bool failed_ = false;
    std::string error_;
    double clock_ = 0;   // unscaled seconds since Play
    double nextAt_ = 0;  // when the next picture is due
    int shown_ = -1;
};

}  // namespace engine
