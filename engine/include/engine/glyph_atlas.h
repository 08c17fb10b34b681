#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/font.h"
#include "engine/ref.h"
#include "engine/texture.h"

namespace engine {

// The glyphs of one font at one size, packed into shared textures as they are
// first asked for, so every label in that font draws from the same texture and
// a screen of text is a handful of draw batches. Glyphs are white; labels tint
// them with vertex colours, so a colour change redraws nothing. Outlined glyphs
// (outlines and glows) share the pages of their font.
//
// A page starts small and doubles (up to kMaxPageSize) as it fills; glyphs keep
// their pixel places when it grows. A full page of the largest size starts another.
class GlyphAtlas {
public:
    struct Glyph {
        int page = -1;                           // -1: nothing to draw (a space)
        int x = 0, y = 0, width = 0, height = 0; // pixels in the page
        int left = 0, top = 0;                   // corner relative to the glyph's cell
    };

    static constexpr int kFirstPageSize = 256;
    static constexpr int kMaxPageSize = 2048;

    explicit GlyphAtlas(Font& font) : font_(&font) {}

    // The glyph, drawn and packed on first use; null when the font cannot draw it.
    const Glyph* glyph(char32_t codepoint, int outline);
    Texture* page(int index) const { return pages_[static_cast<size_t>(index)].texture.get(); }
    size_t pageCount() const { return pages_.size(); }
    size_t glyphCount() const { return glyphs_.size(); }

private:
    struct Page {
        RefPtr<Texture> texture;
        int size = 0;
        // Shelf packing: rows of glyphs, each as tall as its tallest glyph.
        int shelfY = 0, shelfHeight = 0, cursorX = 0;
    };

    bool place(int width, int height, int& page, int& x, int& y);
    bool placeOnPage(Page& page, int width, int height, int& x, int& y);
    void grow(Page& page);

    Font* font_;
    std::vector<Page> pages_;
    // Key: outline width in the top bits, code point below.
    std::unordered_map<uint64_t, Glyph> glyphs_;
    std::unordered_map<uint64_t, bool> missing_;
};

// An open font and its glyph atlas, shared by every label of the same file and size.
struct FontFace {
    std::unique_ptr<Font> font;
    std::unique_ptr<GlyphAtlas> atlas;
};

// The face of `path` at `pixelSize` from the installed loader, opened on first use;
// null (one log line) when there is no loader or the file is no font.
std::shared_ptr<FontFace> openFontFace(const std::string& path, int pixelSize);

} // namespace engine
