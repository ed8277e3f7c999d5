// Stand-in for a video player: "prepares" a named clip and then plays it into a texture the
// screen UI can show. A clip is prepared `prepareSeconds` after Prepare when it is known to the
// player (`available`); an unavailable clip never prepares.
#pragma once

#include <string>

#include "engine/engine.hpp"

class VideoPlayer : public engine::Behaviour {
  public:
    std::string clip;             // the clip's name
    std::string texture;          // what the screen shows while it plays
    bool available = true;        // false: the clip never prepares
    float prepareSeconds = 0.5f;  // scaled seconds from Prepare to prepared

    void Prepare();
    bool isPrepared();
    void Play();
    bool isPlaying() const { return playing_; }
    int prepareCalls() const { return prepareCalls_; }
    int preparedQueries() const { return queries_; }

  private:
    bool ready() const;
    bool preparing_ = false;
    bool playing_ = false;
    float readyAt_ = 0;
    int prepareCalls_ = 0;
    int queries_ = 0;
};
