// Gathering the characters of texts: UTF-8 decoding, text documents in a folder, and the
// ranges handed to the font atlas.
#include "render/glyph_set.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using render::GlyphSet;

// One input with the code points that must be in the set afterwards and those that must not; an
// empty `in` also means the whole set must stay empty.
struct Decoding {
    const char* what;
    std::string text;
    std::vector<char32_t> in, out;
};

TEST(GlyphSet, DecodesUtf8AndSkipsWhatNamesNoCharacter) {
    // The `out` values are what a lax decoder would store: the raw byte (0x80, 0xC3), the bits
    // gathered so far (E0 A4 gives 0x0900), or the plain result of an overlong form (C0 AF gives
    // 0x2F, the slash).
    const Decoding cases[] = {
        {"ASCII and two-byte", "A\xC3\xA9", {U'A', 0xE9}, {}},
        {"three-byte Devanagari", "\xE0\xA4\x95", {0x0915}, {}},
        {"past U+FFFF is left out", "\xF0\x9F\x98\x80z", {U'z'}, {0x1F600}},
        {"a stray continuation byte", "\x80q", {U'q'}, {0x80}},
        {"cut short by the next character", "\xC3Z", {U'Z'}, {0xC3}},
        {"cut short by the end", "\xE0\xA4", {}, {0x0900, 0x0915}},
        {"overlong slash", "\xC0\xAF", {}, {U'/'}},
        {"surrogate", "\xED\xA0\x80", {}, {0xD800}},
    };
    for (const Decoding& c : cases) {
        SCOPED_TRACE(c.what);
        GlyphSet set;
        set.addUtf8(c.text);
        for (char32_t in : c.in) EXPECT_TRUE(set.contains(in)) << std::hex << static_cast<unsigned>(in);
        for (char32_t out : c.out) EXPECT_FALSE(set.contains(out)) << std::hex << static_cast<unsigned>(out);
        EXPECT_EQ(set.empty(), c.in.empty());
    }
}

TEST(GlyphSet, RangesHoldTheCharactersInsideTheGivenOnes) {
    GlyphSet set;
    set.addUtf8("ABD\xC3\xA9\xE0\xA4\x95");  // A B D é क
    // Inclusive first and last pairs, ended by a 0.
    const std::uint16_t latin[] = {0x0020, 0x007E, 0x00A0, 0x00FF, 0};
    // Neighbours A and B join into one pair, D and é become pairs of one, and U+0915 lies in
    // neither given range, so it is dropped.
    EXPECT_EQ(set.within(latin), (std::vector<std::uint16_t>{'A', 'B', 'D', 'D', 0xE9, 0xE9, 0}));
    const std::uint16_t none[] = {0x2010, 0x2027, 0};
    EXPECT_EQ(set.within(none), (std::vector<std::uint16_t>{0}));
}

TEST(GlyphSet, ReadsTheTextDocumentsOfAFolderAndTheFoldersBelow) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / "glyph_set_folder";
    // An ASSERT that fails below returns before the cleanup, so files of an earlier run may
    // remain.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "pages");
    auto write = [&](const std::filesystem::path& p, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the bytes are on file before
        // addFolder reads them.
        std::ofstream(dir / p, std::ios::binary) << text;
    };
    // Each file holds a different non-ASCII character, so a failed check points to its file.
    write("texts.tsv", "KEY\t\xC3\xA9");
    write("pages/menu.json", "{\"t\": \"\xC3\xB1\"}");
    write("policy.txt", "\xE0\xA4\x95");
    write("click.wav", "\xC3\xB8");  // not a text
    GlyphSet set;
    ASSERT_TRUE(set.addFolder(dir));
    for (char32_t c : {char32_t{0xE9}, char32_t{0xF1}, char32_t{0x0915}})
        EXPECT_TRUE(set.contains(c));
    EXPECT_FALSE(set.contains(0xF8));
    // This also makes `dir` the missing folder for the check below.
    std::filesystem::remove_all(dir);

    GlyphSet missing;
    EXPECT_FALSE(missing.addFolder(dir));
    EXPECT_TRUE(missing.empty());
}

}  // namespace
