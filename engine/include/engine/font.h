#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One glyph's picture: coverage (0..255) rows from the top, and where its top-left
// corner sits relative to the glyph's cell (its pen position on the line's top edge).
// An outlined glyph is the stroke around the glyph, so it starts up to `outline`
// pixels before the cell.
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    std::vector<uint8_t> coverage;
};

// A TrueType face opened at one pixel size. Implemented by a backend; the engine
// core lays out and draws text only through it.
class Font {
public:
    virtual ~Font() = default;
    // Distance between two lines' tops, in pixels.
    virtual int lineHeight() const = 0;
    // Width in pixels of one line of UTF-8 text laid out with kerning (0 when empty).
    virtual int textWidth(std::string_view utf8) const = 0;
    // The picture of `codepoint` stroked `outline` pixels wide (0: the glyph itself).
    // False when the font cannot draw it; an empty bitmap (a space) is true.
    virtual bool renderGlyph(char32_t codepoint, int outline, GlyphBitmap& out) = 0;
};

// Opens font files. The backend installs one at start-up (see `setFontLoader`).
class FontLoader {
public:
    virtual ~FontLoader() = default;
    // Null and one log line when the file cannot be opened as a font.
    virtual std::unique_ptr<Font> open(const std::string& path, int pixelSize) = 0;
};

// The loader labels use; null until a backend installs one.
FontLoader* fontLoader();
// Installs the loader (null removes it). Open fonts stay open until `closeFonts`.
void setFontLoader(std::unique_ptr<FontLoader> loader);
// Closes every open font and forgets its glyphs (labels open them again when laid out).
void closeFonts();

} // namespace engine
