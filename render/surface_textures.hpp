// Generated surface pictures: the road (asphalt with noise, a white dashed line between each
// pair of lanes, solid edge lines and a darker shoulder strip at both sides) and the ground of
// each roadside theme. The road picture's u runs along the road (one picture length per u), v
// across it, matching the road mesh's texture coordinates.
#pragma once

#include "render/image.hpp"

namespace render {

struct RoadLayout {
    int lanes = 3;
    float shoulder = 0.045f;    // of the width, on each side
    float edgeLine = 0.018f;    // solid line width, just inside the shoulder
    float laneLine = 0.014f;    // dashed line width
    float dashFraction = 0.5f;  // of the picture's length the dash covers
};

// The road picture: width across the road (v), height along it (u).
Image makeRoadImage(int across, int along, const RoadLayout& layout = {});
// A tileable ground picture for a theme: 0 grass, 1 sand.
Image makeGroundImage(int size, int theme);

// The road picture and both ground pictures the scene renderer draws with, each with its mipmap
// levels (see mipLevels). Making them needs no graphics context, so a window can have them made
// on another thread while it starts; the levels are made here rather than by the GL driver,
// whose mipmap generation compiles shaders of its own at its first use (about 50 ms of a
// software renderer's start-up).
struct SurfaceImages {
    std::vector<Image> road;
    std::vector<Image> ground[2];
    static SurfaceImages make();
};

}  // namespace render
