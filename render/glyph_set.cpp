/*
 * Collects the distinct characters of UTF-8 texts and cuts a font's glyph ranges down to them.
 * addFolder feeds whole files to addUtf8, which decodes into one ordered set, and within reads
 * that set. The set's ascending order is what lets within join neighbours by looking at the last
 * range alone.
 */
#include "render/glyph_set.hpp"

#include <spdlog/spdlog.h>

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace render {

// Takes the payload bits of the lead byte, then shifts in six bits per continuation byte: E0 A4 B9
// gives 0, 0x24, then 0x24 * 64 + 0x39 = 0x939.
void GlyphSet::addUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        int more = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            c = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            more = 1;
            c = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            more = 2;
            c = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            more = 3;
            c = lead & 0x07;
        } else {
            ++p;  // a stray continuation byte or an invalid lead
            continue;
        }
        int taken = 1;
        for (; taken <= more && p + taken < end && (p[taken] & 0xC0) == 0x80; ++taken)
            c = (c << 6) | (p[taken] & 0x3F);
        if (taken <= more) {
            // The byte that broke the sequence is not consumed, so a character starting there is
            // still read.
            p += taken;  // cut short: the bytes read so far are dropped
            continue;
        }
        p += taken;
        // Overlong forms and surrogates name no character.
        static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        // C0 80 decodes to 0, below the 0x80 that two bytes must reach, and is dropped.
        if (c < kSmallest[more] || (c >= 0xD800 && c <= 0xDFFF) || c > 0xFFFF) continue;
        chars_.insert(c);
    }
}

bool GlyphSet::addFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::recursive_directory_iterator it(folder, ec), end;
    if (ec) {
        spdlog::warn(
            "ui fonts: cannot read the texts under '{}' ({}); the title sizes keep "
            "their whole ranges",
            folder.string(), ec.message());
        return false;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string ext = it->path().extension().string();
        if (ext != ".json" && ext != ".tsv" && ext != ".txt") continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        addUtf8(text);
    }
    return true;
}

// With 0x41, 0x42 and 0x44 in the set and a range covering them, the result is 0x41, 0x42, 0x44,
// 0x44, 0. The cast loses nothing, as r[1] bounds the value to 16 bits.
std::vector<std::uint16_t> GlyphSet::within(const std::uint16_t* ranges) const {
    std::vector<std::uint16_t> out;
    for (const std::uint16_t* r = ranges; r[0] != 0; r += 2) {
        for (auto c = chars_.lower_bound(r[0]); c != chars_.end() && *c <= r[1]; ++c) {
            const auto code = static_cast<std::uint16_t>(*c);
            if (!out.empty() && out.back() + 1 == code)
                out.back() = code;
            else
                out.insert(out.end(), {code, code});
        }
    }
    out.push_back(0);
    return out;
}

}  // namespace render
