/*
 * Checks the UTF-8 reader against a table of good and broken input. Each text is decoded to its
 * end, and both the characters and the number of bytes each one took are compared, so an error in
 * either shows up. Malformed input must not stop the reader: every byte that cannot be used
 * becomes one U+FFFD, and reading resumes at the next byte.
 */
#include "engine/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace engine {
namespace {

// Decodes all of `text` and the byte length of each character read.
struct Decoded {
    std::u32string codepoints;
    std::string lengths; // one digit per character
};

// The loop has no step of its own: next() moves `pos` forward. length() is asked first, while
// `pos` still stands at the start of the character. One digit per character is enough, as no
// character takes more than four bytes.
Decoded decode(std::string_view text) {
    Decoded out;
    for (size_t pos = 0; pos < text.size();) {
        size_t length = utf8::length(text, pos);
        size_t before = pos;
        out.codepoints += utf8::next(text, pos);
        EXPECT_EQ(pos - before, length) << "length() and next() disagree at byte " << before;
        out.lengths += static_cast<char>('0' + (pos - before));
    }
    return out;
}

TEST(Utf8Test, WellFormedAndMalformedInput) {
    struct Case {
        const char* what;
        std::string_view text;
        std::u32string want;
        const char* lengths;
    };
    using namespace std::string_view_literals;
    // In "cut short by a new lead" the first two bytes give one U+FFFD each and the last two form
    // a character, hence "112". Literals are split where a letter such as `a` follows a hex
    // escape, which would otherwise take it as another digit. The sv suffix and the explicit
    // length 3 keep the zero byte from ending the text.
    const Case cases[] = {
        {"ascii", "ab"sv, U"ab", "11"},
        {"two-byte", "\xc3\xa9t\xc3\xa9"sv, U"\u00e9t\u00e9", "212"},
        {"three-byte", "\xe2\x82\xac"sv, U"\u20ac", "3"},
        {"four-byte", "\xf0\x9f\x98\x80"sv, U"\U0001F600", "4"},
        {"smallest and largest of each length",
         "\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"sv,
         U"\u0080\u07ff\u0800\uffff\U00010000\U0010FFFF", "223344"},
        {"zero byte is a character", "a\0b"sv, std::u32string(U"a\0b", 3), "111"},
        {"stray continuation byte",
         "\x80"
         "a"sv,
         U"\uFFFDa", "11"},
        {"byte that starts nothing",
         "\xff\xfe"
         "a"sv,
         U"\uFFFD\uFFFDa", "111"},
        {"cut short by an ASCII byte",
         "\xc3"
         "a"sv,
         U"\uFFFDa", "11"},
        {"cut short by the end", "a\xe2\x82"sv, U"a\uFFFD\uFFFD", "111"},
        {"cut short by a new lead", "\xe2\x82\xc3\xa9"sv, U"\uFFFD\uFFFD\u00e9", "112"},
        {"overlong two-byte", "\xc0\xaf"sv, U"\uFFFD\uFFFD", "11"},
        {"overlong three-byte", "\xe0\x80\xaf"sv, U"\uFFFD\uFFFD\uFFFD", "111"},
        {"overlong four-byte", "\xf0\x80\x80\xaf"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD", "1111"},
        {"surrogate",
         "\xed\xa0\x80"
         "a"sv,
         U"\uFFFD\uFFFD\uFFFDa", "1111"},
        {"past U+10FFFF", "\xf4\x90\x80\x80"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD", "1111"},
        {"five-byte form", "\xf8\x88\x80\x80\x80"sv, U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", "11111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded got = decode(c.text);
        EXPECT_EQ(got.codepoints, c.want);
        EXPECT_EQ(got.lengths, c.lengths);
    }
}

} // namespace
} // namespace engine
