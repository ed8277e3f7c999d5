/*
 * Moves the Devanagari short i sign from its stored place after a consonant cluster to the front
 * of it, where it is drawn. visualOrder decodes the UTF-8 text into code points, shifts each sign
 * within that array and encodes the result again. Text without the sign skips all of this and
 * comes back byte for byte, malformed bytes included.
 */
#include "render/devanagari.hpp"

#include <vector>

namespace render {
namespace {

constexpr char32_t kShortI = 0x093F;
constexpr char32_t kVirama = 0x094D;
constexpr char32_t kNukta = 0x093C;

bool isConsonant(char32_t c) {
    // The second range holds the consonants encoded as single code points with the nukta built in.
    return (c >= 0x0915 && c <= 0x0939) || (c >= 0x0958 && c <= 0x095F);
}

// Decodes UTF-8; a malformed byte becomes U+FFFD.
std::vector<char32_t> decode(const std::string& s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the length: 0xE0 >> 4 is 14, so three bytes. A stray
        // continuation byte matches no case and gets 0.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask drops the length bits: for three bytes 0x7F >> 3 is 0x0F, which leaves the four
        // payload bits.
        char32_t c = len == 1 ? b : (b & (0x7F >> len));
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const auto cb = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cb >> 6) != 2) ok = false;
            c = (c << 6) | (cb & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Only one byte is skipped, so a valid character starting inside the broken sequence
            // is still found.
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<size_t>(len);
    }
    return out;
}

void encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string visualOrder(const std::string& utf8) {
    bool any = false;
    for (size_t i = 0; i + 2 < utf8.size(); ++i)
        if (utf8.compare(i, 3, "\xE0\xA4\xBF") == 0) any = true;  // U+093F
    if (!any) return utf8;
    std::vector<char32_t> cps = decode(utf8);
    // Starts at 1, since a sign at the very beginning has no cluster to move across.
    for (size_t i = 1; i < cps.size(); ++i) {
        if (cps[i] != kShortI) continue;
        // The cluster the sign belongs to ends right before it: consonant (nukta), and
        // before that any "consonant (nukta) virama" links.
        size_t start = i;
        size_t j = i;
        if (j > 0 && cps[j - 1] == kNukta) --j;
        // A sign that does not follow a consonant stays where it is.
        if (j == 0 || !isConsonant(cps[j - 1])) continue;
        start = --j;
        // Each pass steps back over one virama and the consonant before it. For 0938 094D 0925
        // 093F the sign is at 3 and j at 2; the virama at 1 leads to the consonant at 0, so the
        // result is 093F 0938 094D 0925.
        while (j >= 2 && cps[j - 1] == kVirama) {
            size_t k = j - 2;
            if (cps[k] == kNukta && k > 0) --k;
            if (!isConsonant(cps[k])) break;
            start = j = k;
        }
        // Runs from the back so that no code point is overwritten before it is copied. Nothing
        // after i moves, so the outer loop can go on from i + 1.
        for (size_t k = i; k > start; --k) cps[k] = cps[k - 1];
        cps[start] = kShortI;
    }
    std::string out;
    out.reserve(utf8.size());
    for (char32_t c : cps) encode(c, out);
    return out;
}

}  // namespace render
