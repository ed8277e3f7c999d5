// The UI font draws one glyph per code point, left to right, without a shaping engine. For
// Devanagari that is readable except for the short-i vowel sign (U+093F), which is written
// after its consonant but drawn before it. visualOrder moves each such sign in front of its
// consonant cluster (a consonant with the consonants joined to it by a virama), so Hindi texts
// read correctly; conjuncts keep their explicit virama form.
#pragma once

#include <string>

namespace render {

std::string visualOrder(const std::string& utf8);

}  // namespace render
