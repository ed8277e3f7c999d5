// Pictures received at run time, kept by name for the UI.
#include <gtest/gtest.h>

#include "engine/picture_store.hpp"

#include <stb_image_write.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

// Exercises a static store of RGBA pictures kept by name: what it accepts from memory, what it
// decodes from files, and how readers see a replacement. The store is shared by the whole process,
// so each case clears it before using the same name again. Each accept or refuse result is checked
// twice, by the return value and by whether get() then finds the picture.
TEST(PictureStore, KeepsPicturesWhoseSizeMatchesAndBumpsTheRevision) {
    engine::PictureStore::clear();
    struct Case {
        int w, h;
        size_t bytes;
        bool stored;
    };
    // A buffer must hold w * h * 4 bytes: 2x2 needs 16, so 15 is refused. Matching bytes are not
    // enough: 0x4 with 0 bytes and 9000x1 with 36000 both fit the formula and are still refused.
    for (const Case& c : {Case{2, 2, 16, true}, Case{2, 2, 15, false}, Case{0, 4, 0, false},
                          Case{-1, 4, 16, false}, Case{9000, 1, 36000, false}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        engine::PictureStore::clear();
        EXPECT_EQ(engine::PictureStore::put("p", c.w, c.h, std::vector<std::uint8_t>(c.bytes)),
                  c.stored);
        EXPECT_EQ(engine::PictureStore::get("p") != nullptr, c.stored);
    }
    engine::PictureStore::put("p", 1, 1, {1, 2, 3, 4});
    const auto first = engine::PictureStore::get("p");
    engine::PictureStore::put("p", 1, 1, {5, 6, 7, 8});
    const auto second = engine::PictureStore::get("p");
    // Name and size are unchanged here, so the revision is what tells a holder that the pixels
    // were replaced.
    EXPECT_GT(second->revision, first->revision);
    EXPECT_EQ(first->rgba[0], 1) << "a reader keeps the picture it took";
    EXPECT_EQ(second->rgba[0], 5);
    EXPECT_EQ(engine::PictureStore::textureName("p"), "picture:p");
    engine::PictureStore::remove("p");
    EXPECT_EQ(engine::PictureStore::get("p"), nullptr);
}

TEST(PictureStore, LoadsPictureFilesAndRefusesOthers) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("lanerush-pictures-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const unsigned char rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
    // A PNG under a .jpg name, as a download may be: the content decides.
    ASSERT_TRUE(stbi_write_png((folder / "ad.jpg").c_str(), 2, 2, 4, rgba, 8));
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // load() reads it.
    std::ofstream(folder / "garbage.jpg") << "<html>not a picture</html>";
    struct Case {
        const char* file;
        bool loaded;
    };
    for (const Case& c :
         {Case{"ad.jpg", true}, Case{"garbage.jpg", false}, Case{"missing.jpg", false}}) {
        SCOPED_TRACE(c.file);
        engine::PictureStore::clear();
        std::string why;
        EXPECT_EQ(engine::PictureStore::load("ad", folder / c.file, &why), c.loaded);
        // The reason is filled in exactly when loading fails.
        EXPECT_EQ(why.empty(), c.loaded);
        EXPECT_EQ(engine::PictureStore::get("ad") != nullptr, c.loaded);
    }
    EXPECT_EQ(engine::PictureStore::get("ad"), nullptr);
    std::filesystem::remove_all(folder);
}
