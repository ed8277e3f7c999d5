/*
 * Converts single pixels between bytes and float colours, builds mip chains, saves pictures as PNG
 * and reads back what GL has drawn. All of it relies on Image's tight layout of four bytes per
 * pixel with no padding between rows; readFramebuffer also reverses the row order, so its result
 * can go straight to writePng.
 */
#include "render/image.hpp"

#include <epoxy/gl.h>
#include <spdlog/spdlog.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstring>

namespace render {

engine::Color Image::color(int x, int y) const {
    const std::uint8_t* p = at(x, y);
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Image::set(int x, int y, engine::Color c) {
    std::uint8_t* p = at(x, y);
    auto byte = [](float v) {
        // The clamp keeps the cast in range and the added 0.5 rounds to nearest: 0.5 becomes 127.5
        // + 0.5 = 128.
        return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    p[0] = byte(c.r);
    p[1] = byte(c.g);
    p[2] = byte(c.b);
    p[3] = byte(c.a);
}

std::vector<Image> mipLevels(Image base) {
    std::vector<Image> levels;
    levels.push_back(std::move(base));
    while (levels.back().width > 1 || levels.back().height > 1) {
        // This reference is used only until the push_back below, which may move the vector's
        // elements.
        const Image& up = levels.back();
        Image down(std::max(1, up.width / 2), std::max(1, up.height / 2));
        for (int y = 0; y < down.height; ++y) {
            // The clamps matter once a side is down to one pixel: at height 1 both y0 and y1 are
            // 0, so the single row counts twice.
            const int y0 = std::min(2 * y, up.height - 1), y1 = std::min(2 * y + 1, up.height - 1);
            for (int x = 0; x < down.width; ++x) {
                const int x0 = std::min(2 * x, up.width - 1),
                          x1 = std::min(2 * x + 1, up.width - 1);
                const std::uint8_t *a = up.at(x0, y0), *b = up.at(x1, y0), *c = up.at(x0, y1),
                                   *d = up.at(x1, y1);
                std::uint8_t* out = down.at(x, y);
                for (int k = 0; k < 4; ++k)
                    out[k] = static_cast<std::uint8_t>((a[k] + b[k] + c[k] + d[k] + 2) / 4);
            }
        }
        levels.push_back(std::move(down));
    }
    return levels;
}

bool writePng(const std::filesystem::path& file, const Image& image) {
    if (image.empty()) {
        spdlog::error("screenshot: nothing to write to {}", file.string());
        return false;
    }
    if (file.has_parent_path()) {
        std::error_code ec;
        // An error here is not reported on its own; if the folder is missing, the write below
        // fails and logs it.
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    if (!stbi_write_png(file.string().c_str(), image.width, image.height, 4, image.rgba.data(),
                        image.width * 4)) {
        spdlog::error("screenshot: cannot write {}", file.string());
        return false;
    }
    return true;
}

Image readFramebuffer(int width, int height) {
    Image img(width, height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<std::uint8_t> tmp(row);
    // Swaps rows from both ends; with an odd height the middle row stays put.
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* a = img.at(0, y);
        std::uint8_t* b = img.at(0, height - 1 - y);
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    return img;
}

}  // namespace render
