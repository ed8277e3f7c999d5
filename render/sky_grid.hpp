// The screen cut into a grid of cells for the sky pass. The sky is drawn behind everything on
// the pixels nothing else covered, so the cells the ground is sure to cover are left out of it
// (below the horizon llvmpipe then neither sets the sky up nor tests its depth). The sky's
// colour changes slowly across a cell, so most cells take it from their corners; the cells
// around the sun, whose disc is sharp, work it out for every pixel.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/math.hpp"

namespace render {

class SkyGrid {
  public:
    static constexpr int kColumns = 16, kRows = 36;

    // The camera as the sky pass sees it and the ground it draws before the sky.
    struct View {
        engine::Vector3 right{1, 0, 0}, up{0, 1, 0}, forward{0, 0, 1};  // the camera's axes
        float tanX = 1, tanY = 1;  // tan(fov/2) * aspect, tan(fov/2)
        float nearClip = 0.3f;
        // The view depth past which the sky's own depth is in front of anything drawn.
        float skyDepth = 1000;
        float heightAboveGround = 0;  // the camera over the ground plane; 0: no ground
        float groundHalfSize = 200;   // the ground square's half side, centred under the camera
        // Directions closer to the sun than the angle of this cosine see its disc.
        engine::Vector3 sunDirection{0, 1, 0};
        float sunCosine = 1;  // 1: no disc
    };

    // The cells of a frame, two triangles each (indices into corners()).
    struct Cells {
        std::vector<std::uint16_t> smooth;  // coloured from their corners
        std::vector<std::uint16_t> sun;     // coloured pixel by pixel
    };

    // The corners of the cells in normalised device coordinates, (x, y) pairs row by row from
    // the bottom, (kColumns + 1) * (kRows + 1) of them.
    static std::vector<float> corners();
    // The cells some of whose pixels the ground may leave to the sky, split by how they are
    // coloured.
    static void cells(const View& view, Cells& out);
    // Whether the ground is sure to cover the pixel at this point of the screen (normalised
    // device coordinates): inside its square, nearer than the sky and past the near plane.
    static bool groundCovers(const View& view, float x, float y);
    // The view depth at which a camera's projection (Mat4::perspective) gives this depth in
    // normalised device coordinates; past the far plane when it never does.
    static float viewDepth(float ndcDepth, float nearClip, float farClip);
    // The part of the screen (x0, y0, x1, y1 in normalised device coordinates) holding every
    // direction that sees the sun's disc; false when none is on the screen.
    static bool sunBox(const View& view, std::array<float, 4>& box);
};

}  // namespace render
