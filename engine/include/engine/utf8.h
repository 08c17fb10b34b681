#pragma once

// Reading UTF-8 text one character at a time, with one rule for malformed input.
//
// A well-formed character is the shortest encoding of a code point up to
// U+10FFFF that is not a surrogate (U+D800..U+DFFF). Anything else reads as
// U+FFFD and moves on by exactly one byte: a continuation byte with no lead, a
// byte that never starts a character (0xC0, 0xC1, 0xF5..0xFF), an overlong
// form, a surrogate, a code point past U+10FFFF, and a sequence cut short by
// the end of the text or by a byte that is not a continuation byte. The bytes
// after a bad one are then read again on their own, so one damaged byte never
// swallows the good characters behind it, and every byte is read exactly once.

#include <cstddef>
#include <string_view>

namespace engine::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// The character at `pos` of `text`, advancing `pos` past it (one byte for a
// malformed one). `pos` must be before the end of `text`.
char32_t next(std::string_view text, size_t& pos);

// Bytes that next() reads at `pos`: the character's length, or 1 when malformed.
// `pos` must be before the end of `text`.
size_t length(std::string_view text, size_t pos);

} // namespace engine::utf8
