/*
 * Decodes UTF-8 one code point at a time. The lead byte sets the sequence length, and next() moves
 * pos past a good sequence. A malformed one gives kReplacement and moves pos by a single byte, so
 * a loop over damaged text still ends. length() measures that step on its own copy of pos.
 */
#include "engine/utf8.h"

#include <cassert>

namespace engine::utf8 {

char32_t next(std::string_view text, size_t& pos) {
    assert(pos < text.size() && "utf8::next needs a position inside the text");
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    size_t extra = 0;
    char32_t cp = 0;
    char32_t smallest = 0; // below this the form is overlong
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07;
        smallest = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    // With two bytes left and extra = 2, 2 <= 2 refuses the cut-off sequence before byte() could
    // read past the end.
    if (text.size() - pos <= extra) {
        ++pos;
        return kReplacement;
    }
    for (size_t i = 1; i <= extra; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, so it is refused.
    if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += extra + 1;
    return cp;
}

size_t length(std::string_view text, size_t pos) {
    const size_t start = pos;
    next(text, pos);
    return pos - start;
}

} // namespace engine::utf8
