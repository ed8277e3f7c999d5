// The characters a set of texts uses, gathered from UTF-8 text, so a font atlas can bake the
// glyphs those texts need and leave out the rest of a range.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string_view>
#include <vector>

namespace render {

class GlyphSet {
  public:
    // Adds every character of a UTF-8 text; malformed bytes are skipped, and characters past
    // U+FFFF (which the atlas cannot hold) are left out.
    void addUtf8(std::string_view text);
    // Adds the characters of every text document (.json, .tsv, .txt) in a folder and the
    // folders below it. False (with a log line) when the folder cannot be read.
    bool addFolder(const std::filesystem::path& folder);
    bool contains(char32_t c) const { return chars_.count(c) > 0; }
    bool empty() const { return chars_.empty(); }
    // The characters of the set inside `ranges` (pairs of first and last, 0-terminated, as
    // ImGui takes glyph ranges), as ranges of the same form; neighbouring characters share one.
    std::vector<std::uint16_t> within(const std::uint16_t* ranges) const;

  private:
    std::set<char32_t> chars_;
};

}  // namespace render
