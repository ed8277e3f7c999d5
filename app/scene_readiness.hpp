// Whether the loaded scene is ready to be drawn. A scene's objects stand where they were
// created (at the origin, the road not yet built) until their first frame has run, and the
// base scene, where the framework starts, has nothing of the game to show; the window keeps
// its last picture (or a loading picture) until the scene has run one whole frame.
#pragma once

namespace app {

class SceneReadiness {
  public:
    // Watches the scene loads of the current runtime; scenes with `waitingScene` as their
    // build index are never ready to be drawn.
    explicit SceneReadiness(int waitingScene);
    ~SceneReadiness();
    SceneReadiness(const SceneReadiness&) = delete;
    SceneReadiness& operator=(const SceneReadiness&) = delete;

    // Call before every step of the runtime.
    void beforeStep() { ++steps_; }
    bool ready() const;

  private:
    int waitingScene_;
    int token_ = 0;
    int steps_ = 0;  // steps begun since the active scene was loaded
};

}  // namespace app
