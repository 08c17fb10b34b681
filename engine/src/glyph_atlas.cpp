/*
 * Opens fonts through a replaceable loader and packs their rendered glyphs into square texture
 * pages. openFontFace shares one face, with its own atlas, per path and pixel size.
 * GlyphAtlas::glyph answers from its cache or renders the glyph, has place find room on a page,
 * and uploads the pixels there. Nothing here takes a lock, so calls must not overlap between
 * threads.
 */
#include "engine/glyph_atlas.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "engine/log.h"
#include "platform.h"

namespace engine {
namespace {

// Space left around every glyph so smooth scaling never picks up a neighbour.
constexpr int kGap = 1;

std::map<std::pair<std::string, int>, std::shared_ptr<FontFace>>& faces() {
    // Never deleted, so the map outlives other statics at exit; closeFonts is what empties it.
    static auto* open = new std::map<std::pair<std::string, int>, std::shared_ptr<FontFace>>();
    return *open;
}

std::unique_ptr<FontLoader>& installedLoader() {
    static auto* loader = new std::unique_ptr<FontLoader>();
    return *loader;
}

} // namespace

FontLoader* fontLoader() {
    // After setFontLoader(nullptr) the next call makes the platform's loader again.
    if (!installedLoader()) {
        installedLoader() = platform::makeFontLoader();
    }
    return installedLoader().get();
}

void setFontLoader(std::unique_ptr<FontLoader> loader) {
    // Faces already open stay in faces(), so a new loader serves only keys not opened yet.
    installedLoader() = std::move(loader);
}

void closeFonts() {
    // Drops only the map's share: a face someone still holds lives on, and opening its path again
    // makes a second one.
    faces().clear();
}

std::shared_ptr<FontFace> openFontFace(const std::string& path, int pixelSize) {
    auto key = std::make_pair(path, pixelSize);
    auto it = faces().find(key);
    if (it != faces().end()) {
        return it->second;
    }
    FontLoader* loader = fontLoader();
    if (loader == nullptr) {
        logError("fonts: no font loader installed; cannot open " + path);
        return nullptr;
    }
    std::unique_ptr<Font> font = loader->open(path, pixelSize);
    if (!font) {
        return nullptr;
    }
    auto face = std::make_shared<FontFace>();
    face->font = std::move(font);
    face->atlas = std::make_unique<GlyphAtlas>(*face->font);
    faces().emplace(key, face);
    return face;
}

const GlyphAtlas::Glyph* GlyphAtlas::glyph(char32_t codepoint, int outline) {
    // Outline in the upper 32 bits, codepoint in the lower: outline 2 with U+0041 gives
    // 0x200000041.
    uint64_t key = (static_cast<uint64_t>(outline) << 32) | codepoint;
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) {
        return &it->second;
    }
    if (missing_.count(key) != 0) {
        return nullptr;
    }
    GlyphBitmap bitmap;
    if (!font_->renderGlyph(codepoint, outline, bitmap)) {
        // Remembering the failure spares rendering the same glyph again on later calls.
        missing_.emplace(key, true);
        return nullptr;
    }
    Glyph glyph;
    glyph.left = bitmap.left;
    glyph.top = bitmap.top;
    // A bitmap without pixels is still cached and returned, but takes no room on a page.
    if (bitmap.width > 0 && bitmap.height > 0) {
        if (!place(bitmap.width, bitmap.height, glyph.page, glyph.x, glyph.y)) {
            logError("fonts: a glyph of " + std::to_string(bitmap.width) + "x" +
                     std::to_string(bitmap.height) + " pixels does not fit a glyph page");
            missing_.emplace(key, true);
            return nullptr;
        }
        glyph.width = bitmap.width;
        glyph.height = bitmap.height;
        std::vector<uint8_t> rgba(static_cast<size_t>(bitmap.width) * bitmap.height * 4, 255);
        for (size_t i = 0; i < bitmap.coverage.size() && i * 4 + 3 < rgba.size(); ++i) {
            rgba[i * 4 + 3] = bitmap.coverage[i];
        }
        pages_[static_cast<size_t>(glyph.page)].texture->updateRegion(glyph.x, glyph.y, glyph.width,
                                                                      glyph.height, rgba.data());
    }
    return &glyphs_.emplace(key, glyph).first->second;
}

bool GlyphAtlas::place(int width, int height, int& page, int& x, int& y) {
    // Rules out glyphs no page can hold before the doubling loop below sizes a fresh page for
    // them.
    if (width + kGap > kMaxPageSize || height + kGap > kMaxPageSize) {
        return false;
    }
    for (size_t i = 0; i < pages_.size(); ++i) {
        // placeOnPage may enlarge a page, so a further page starts only once the existing ones
        // cannot grow enough.
        if (placeOnPage(pages_[i], width, height, x, y)) {
            page = static_cast<int>(i);
            return true;
        }
    }
    Page fresh;
    fresh.size = kFirstPageSize;
    while (fresh.size < width + kGap || fresh.size < height + kGap) {
        fresh.size *= 2;
    }
    fresh.texture = Texture::create(
        fresh.size, fresh.size, std::vector<uint8_t>(static_cast<size_t>(fresh.size) * fresh.size * 4, 0));
    pages_.push_back(std::move(fresh));
    page = static_cast<int>(pages_.size() - 1);
    return placeOnPage(pages_.back(), width, height, x, y);
}

bool GlyphAtlas::placeOnPage(Page& page, int width, int height, int& x, int& y) {
    while (true) {
        // On the current shelf (which grows taller when it must)...
        if (page.cursorX + kGap + width <= page.size && page.shelfY + kGap + height <= page.size) {
            // On an empty page a 10x12 glyph lands at (1, 1) and leaves cursorX 11 and shelfHeight
            // 13. An 8x20 glyph then lands at (12, 1) and raises shelfHeight to 21, so the next
            // shelf's glyphs start at y 22.
            x = page.cursorX + kGap;
            y = page.shelfY + kGap;
            page.cursorX += width + kGap;
            page.shelfHeight = std::max(page.shelfHeight, height + kGap);
            return true;
        }
        // ...else on a new shelf below it...
        int nextShelf = page.shelfY + page.shelfHeight;
        // An empty shelf is not left for another: that would gain no width, and the loop goes on
        // to growing the page.
        if (page.cursorX > 0 && nextShelf + kGap + height <= page.size) {
            page.shelfY = nextShelf;
            page.shelfHeight = 0;
            page.cursorX = 0;
            continue;
        }
        // ...else on a larger page.
        if (page.size >= kMaxPageSize) {
            return false;
        }
        grow(page);
    }
}

void GlyphAtlas::grow(Page& page) {
    // Doubling keeps every glyph at its pixel place; labels work out texture
    // coordinates from the page's size when they draw.
    int size = page.size * 2;
    const std::vector<uint8_t>& old = page.texture->pixels();
    std::vector<uint8_t> grown(static_cast<size_t>(size) * size * 4, 0);
    for (int row = 0; row < page.size; ++row) {
        // Copied row by row because the stride changes: from size 256 to 512, row 3 moves from
        // byte 3072 to 6144.
        std::copy_n(old.begin() + static_cast<ptrdiff_t>(row) * page.size * 4, page.size * 4,
                    grown.begin() + static_cast<ptrdiff_t>(row) * size * 4);
    }
    page.texture->update(size, size, std::move(grown));
    // Set last, since the copy above still needs the old size.
    page.size = size;
}

} // namespace engine
