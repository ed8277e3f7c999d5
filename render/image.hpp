// An RGBA8 picture in memory (row 0 at the top) and PNG output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/math.hpp"

namespace render {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4, top row first

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
    bool empty() const { return width <= 0 || height <= 0; }
    std::uint8_t* at(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const std::uint8_t* at(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
    engine::Color color(int x, int y) const;
    void set(int x, int y, engine::Color c);
};

// The levels of a mipmapped texture made from `base`: `base` first, then each level half the
// size of the one above (never under one pixel), each pixel the rounded mean of the 2x2 pixels
// above it (the last row or column repeated for an odd size), down to 1x1.
std::vector<Image> mipLevels(Image base);

// Writes the picture as a PNG; false (logged) when the file cannot be written.
bool writePng(const std::filesystem::path& file, const Image& image);

// Reads the bound read framebuffer's colour (GL's bottom-up rows flipped to top-down).
Image readFramebuffer(int width, int height);

}  // namespace render
