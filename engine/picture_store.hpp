// Pictures the game received at run time (downloaded profile pictures, promotion pictures),
// kept by name so the screen UI can show them: a RawImage whose texture is "picture:<name>"
// draws the picture stored under <name>. Storing again under a name replaces the picture and
// bumps its revision, so the renderer uploads it again. Safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct StoredPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // 8-bit RGBA rows, top row first
    std::uint64_t revision = 0;
};

class PictureStore {
  public:
    // Stores a picture; false (nothing stored) when the size and the pixels do not agree.
    static bool put(const std::string& name, int width, int height, std::vector<std::uint8_t> rgba);
    // Decodes a picture file (PNG, JPEG and the other formats stb_image reads) and stores it
    // under `name`; false, with the reason in `why`, when the file is missing or no picture.
    static bool load(const std::string& name, const std::filesystem::path& file,
                     std::string* why = nullptr);
    // The picture under `name`, or null.
    static std::shared_ptr<const StoredPicture> get(const std::string& name);
    static void remove(const std::string& name);
    static void clear();
    // The texture name a RawImage uses for a stored picture.
    static std::string textureName(const std::string& name) { return "picture:" + name; }
};

}  // namespace engine
