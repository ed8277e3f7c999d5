/*
 * Keeps decoded pictures in one process-wide map guarded by a mutex. A picture read from a file is
 * decoded first and then takes the same size check and insertion as pixels handed in directly.
 * Readers get a shared pointer to const data, so a picture they hold stays intact after its name
 * is replaced or removed.
 */
#include "engine/picture_store.hpp"

#include <stb_image.h>

#include <map>
#include <mutex>

namespace engine {

namespace {

struct PictureShelf {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<const StoredPicture>> pictures;
    std::uint64_t nextRevision = 1;
};

PictureShelf& store() {
    static PictureShelf s;
    return s;
}

}  // namespace

bool PictureStore::put(const std::string& name, int width, int height,
                       std::vector<std::uint8_t> rgba) {
    // Four bytes a pixel: a 2 by 3 picture needs exactly 24.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192 ||
        rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return false;
    auto p = std::make_shared<StoredPicture>();
    p->width = width;
    p->height = height;
    p->rgba = std::move(rgba);
    std::lock_guard<std::mutex> g(store().lock);
    // One counter serves all names, so a name removed and stored again still gets a new revision.
    p->revision = store().nextRevision++;
    store().pictures[name] = std::move(p);
    return true;
}

bool PictureStore::load(const std::string& name, const std::filesystem::path& file,
                        std::string* why) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load(file.c_str(), &w, &h, &channels, 4);
    if (!pixels) {
        if (why) *why = stbi_failure_reason() ? stbi_failure_reason() : "not a picture";
        return false;
    }
    std::vector<std::uint8_t> rgba(pixels, pixels + static_cast<size_t>(w) * h * 4);
    stbi_image_free(pixels);
    if (!put(name, w, h, std::move(rgba))) {
        // The decoded buffer matches its size, so only the 8192 limit can have made put refuse.
        if (why) *why = "the picture is too large";
        return false;
    }
    return true;
}

std::shared_ptr<const StoredPicture> PictureStore::get(const std::string& name) {
    std::lock_guard<std::mutex> g(store().lock);
    auto it = store().pictures.find(name);
    return it == store().pictures.end() ? nullptr : it->second;
}

void PictureStore::remove(const std::string& name) {
    std::lock_guard<std::mutex> g(store().lock);
    store().pictures.erase(name);
}

void PictureStore::clear() {
    std::lock_guard<std::mutex> g(store().lock);
    store().pictures.clear();
}

}  // namespace engine
