// The developer inspector (F1): the scene hierarchy with active switches, the selected
// object's transform and component fields, frame and step times, and an overlay of the road's
// control polygon (grey) and its sampled points (yellow) over the 3D view.
#pragma once

#include "engine/engine.hpp"
#include "render/scene_renderer.hpp"
#include "render/ui_renderer.hpp"

namespace app {

class Inspector {
  public:
    bool visible = false;
    bool roadOverlay = true;

    struct Timings {
        float frameMs = 0;  // wall time of the last drawn frame
        float stepMs = 0;   // mean time of one simulation step in that frame
        int steps = 0;      // steps run for that frame
    };

    // Draws the window and the overlay inside an ImGui frame.
    void draw(const render::UiRenderer::Project& project, const Timings& timings,
              const render::FrameStats& stats);

  private:
    void hierarchy();
    void node(engine::GameObject& object);
    void details(engine::GameObject& object);
    void overlay(const render::UiRenderer::Project& project);
    engine::ObjectId selected_ = 0;
};

}  // namespace app
