/*
 * Builds the road and ground pictures pixel by pixel from integer hash noise, without image files
 * or graphics calls. The noise comes in three steps: a repeatable value for a lattice point, a
 * smooth blend of four such points, and a sum of four ever finer layers. The two picture makers
 * turn that into colours, and SurfaceImages::make() passes their results through mipLevels. No
 * state is kept between calls, so the same arguments give the same pixels.
 */
#include "render/surface_textures.hpp"

#include <cmath>
#include <cstdint>

namespace render {

namespace {

// Hash noise, tileable over `period` cells.
float hash(int x, int y, int seed) {
    // Unsigned arithmetic lets the products wrap modulo 2^32, where signed overflow would be
    // undefined.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u +
                      static_cast<std::uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // The low 16 bits over 65535 give a value from 0 to 1, both ends included.
    return static_cast<float>((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}

float valueNoise(float x, float y, int period, int seed) {
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    // The remainder of a negative number is negative in C++, so the period is added once more:
    // with period 16, -1 gives 15. The period must be above zero.
    auto wrap = [period](int v) { return ((v % period) + period) % period; };
    auto h = [&](int dx, int dy) { return hash(wrap(x0 + dx), wrap(y0 + dy), seed); };
    // Smoothstep flattens the slope at the lattice lines; a plain linear blend would show creases
    // there.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = h(0, 0) + (h(1, 0) - h(0, 0)) * fx;
    float b = h(0, 1) + (h(1, 1) - h(0, 1)) * fx;
    return a + (b - a) * fy;
}

// Fractal noise over a picture of `size` pixels that tiles.
float fractal(int px, int py, int size, int baseCells, int seed) {
    float sum = 0, amp = 0.5f, total = 0;
    int cells = baseCells;
    for (int o = 0; o < 4; ++o) {
        float s = static_cast<float>(cells) / static_cast<float>(size);
        sum += valueNoise(static_cast<float>(px) * s, static_cast<float>(py) * s, cells, seed + o) *
               amp;
        total += amp;
        amp *= 0.5f;
        cells *= 2;
    }
    // The weights 0.5, 0.25, 0.125 and 0.0625 add up to 0.9375; dividing by them brings the result
    // back to 0..1.
    return sum / total;
}

}  // namespace

Image makeRoadImage(int across, int along, const RoadLayout& layout) {
    Image img(across, along);
    const engine::Color asphalt{0.30f, 0.31f, 0.33f, 1};
    const engine::Color shoulder{0.22f, 0.22f, 0.23f, 1};
    const engine::Color paint{0.93f, 0.93f, 0.9f, 1};
    for (int y = 0; y < along; ++y) {
        const float u = (static_cast<float>(y) + 0.5f) / static_cast<float>(along);
        for (int x = 0; x < across; ++x) {
            const float v = (static_cast<float>(x) + 0.5f) / static_cast<float>(across);
            // The cells are sized by the longer side, so at 256 x 512 the grain repeats along the
            // road but not across it.
            const float grain = fractal(x, y, std::max(across, along), 16, 5) - 0.5f;
            const float speck = hash(x, y, 9) > 0.97f ? 0.06f : 0.0f;
            const float edge = std::min(v, 1 - v);
            engine::Color c = edge < layout.shoulder ? shoulder : asphalt;
            // Tyre wear: two darker bands in every lane.
            const float laneW = (1 - 2 * layout.shoulder) / static_cast<float>(layout.lanes);
            // Position inside the lane from 0 to 1. With the default layout a lane is (1 - 0.09) /
            // 3, about 0.303 of the width.
            const float inLane = std::fmod(std::max(0.0f, v - layout.shoulder), laneW) / laneW;
            float wear = 0;
            if (edge >= layout.shoulder)
                for (float band : {0.28f, 0.72f})
                    wear += std::max(0.0f, 1 - std::fabs(inLane - band) / 0.1f) * 0.035f;
            float k = 1 + grain * 0.22f + speck - wear;
            c = {c.r * k, c.g * k, c.b * k, 1};
            bool line = false;
            if (edge >= layout.shoulder && edge < layout.shoulder + layout.edgeLine) line = true;
            for (int i = 1; i < layout.lanes; ++i) {
                const float at = layout.shoulder + laneW * static_cast<float>(i);
                // The dash fills the start of the picture and the rest stays bare, so repeating
                // the picture along the road makes the dashed line.
                if (std::fabs(v - at) < layout.laneLine / 2 && u < layout.dashFraction) line = true;
            }
            if (line) {
                // Paint replaces the asphalt colour and takes only the grain, so wear and specks
                // do not show through it.
                float p = 0.92f + grain * 0.1f;
                c = {paint.r * p, paint.g * p, paint.b * p, 1};
            }
            img.set(x, y, c);
        }
    }
    return img;
}

SurfaceImages SurfaceImages::make() {
    return {mipLevels(makeRoadImage(256, 512)),
            {mipLevels(makeGroundImage(256, 0)), mipLevels(makeGroundImage(256, 1))}};
}

// Any theme other than 0 gets the sand colours.
Image makeGroundImage(int size, int theme) {
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float n = fractal(x, y, size, 8, theme == 0 ? 21 : 33);
            const float fine = hash(x, y, 3);
            engine::Color c;
            if (theme == 0) {
                c = {0.33f + n * 0.12f, 0.5f + n * 0.16f + fine * 0.04f, 0.22f + n * 0.05f, 1};
            } else {
                c = {0.86f + n * 0.08f, 0.7f + n * 0.08f, 0.48f + n * 0.06f - fine * 0.04f, 1};
            }
            img.set(x, y, c);
        }
    return img;
}

}  // namespace render
