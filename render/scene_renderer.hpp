// Draws the loaded scenes with OpenGL 3.3: the sky (the main camera's background colour,
// fading into the fog colour at the horizon), a ground plane coloured by the roadside theme,
// the road mesh with its generated texture, shoulders and guard rails, every active
// MeshRenderer as its procedural model (vehicles take their size from the object's box), the
// particle systems (coins as gold coins, smoke and sparkles as soft billboards) and soft
// shadows under the vehicles. One directional sun, the scene's ambient light and linear fog.
// It reads the scene only and keeps GPU meshes per model name.
#pragma once

#include <memory>
#include <string>

#include "engine/engine.hpp"
#include "render/gl_math.hpp"
#include "render/surface_textures.hpp"

namespace render {

class PoseHistory;

struct FrameStats {
    int drawCalls = 0;
    int triangles = 0;
    int objects = 0;
    int particles = 0;
    int roadUploads = 0;  // road meshes sent to the GPU this frame
};

class SceneRenderer {
  public:
    // Needs a current OpenGL 3.3 context; compiles the shaders and makes the textures, from
    // `surfaces` when given (see SurfaceImages).
    SceneRenderer();
    explicit SceneRenderer(const SurfaceImages& surfaces);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // The meshes of a scene's roads and models, built and made ready for upload without a
    // graphics context (see prepare()).
    class PreparedMeshes {
      public:
        PreparedMeshes();
        ~PreparedMeshes();
        PreparedMeshes(PreparedMeshes&&) noexcept;
        PreparedMeshes& operator=(PreparedMeshes&&) noexcept;
        size_t size() const;  // meshes held

      private:
        friend class SceneRenderer;
        struct Data;
        std::unique_ptr<Data> data_;
    };

    // Builds the meshes of every road and model the runtime's scene would draw now, on any
    // thread and without a graphics context, while nothing else changes the scene; adopt()
    // sends them to the GPU, so the first frame of that scene only draws.
    static PreparedMeshes prepare(const engine::Runtime& rt);
    void adopt(PreparedMeshes meshes);

    // The driver compiles its code for a program and a state at their first draw.
    // compileVariants() draws the programs of `which` once each, with the states a frame draws
    // them with, into one pixel of the bound framebuffer (which is left changed), so that a
    // frame drawn later does not wait for that: the passes every scene draws (sky, ground,
    // roads, roadside, models, shadows), or those of effects that come and go (coins, glows).
    enum class Variants { Scene, Effects };
    void compileVariants(Variants which);

    // The renderer of the current context, or null (named UI textures need it).
    static SceneRenderer* active();

    // Draws the scene from the main camera into the bound framebuffer for a screen of width x
    // height pixels; the framebuffer is `supersample` times larger in each direction. Poses
    // come from `history` at `alpha` when given, else from the transforms as they are now.
    // `seconds` drives the spinning coins.
    void draw(int width, int height, const PoseHistory* history, float alpha, float seconds,
              int supersample = 1);

    // The last drawn frame's projection of a world point into screen pixels (y down); false
    // when the point is behind the camera or nothing was drawn yet.
    bool project(engine::Vector3 world, engine::Vector2& pixels) const;
    const Mat4& viewProjection() const { return viewProj_; }
    const FrameStats& stats() const { return stats_; }

    // A model drawn into a width x height texture with a transparent background, seen from
    // the front three-quarters; cached per key. 0 for an unknown model.
    unsigned int thumbnail(const std::string& key, const std::string& model, engine::Color body,
                           engine::Color cabin, int width, int height);
    // A generated texture by name ("road", "ground:countryside", "ground:desert"), or 0.
    unsigned int namedTexture(const std::string& name);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Mat4 viewProj_;
    int width_ = 0, height_ = 0;
    bool drawn_ = false;
    FrameStats stats_;
};

}  // namespace render
