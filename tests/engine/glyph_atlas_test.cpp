#include "engine/glyph_atlas.h"

#include <gtest/gtest.h>

#include "engine/log.h"

using namespace engine;

namespace {

// Glyphs as solid blocks: code point c is (c % 13 * 3 + 10) x (c % 5 * 4 + 10) pixels, coverage c % 251 + 1;
// outlines add their width on every side. Code point 0 is unknown to the font, ' ' is blank.
class BlockFont final : public Font {
public:
    int lineHeight() const override { return 12; }
    int textWidth(std::string_view utf8) const override { return static_cast<int>(utf8.size()) * 8; }
    bool renderGlyph(char32_t c, int outline, GlyphBitmap& out) override {
        ++rendered;
        out = {};
        if (c == 0) {
            return false;
        }
        if (c == ' ') {
            return true;
        }
        out.width = static_cast<int>(c % 13) * 3 + 10 + 2 * outline;
        out.height = static_cast<int>(c % 5) * 4 + 10 + 2 * outline;
        out.left = -outline;
        out.top = 2 - outline;
        out.coverage.assign(static_cast<size_t>(out.width) * out.height, static_cast<uint8_t>(c % 251 + 1));
        return true;
    }
    int rendered = 0;
};

TEST(GlyphAtlasTest, PacksEveryGlyphOnceWithoutOverlapAndKeepsPlacesAsPagesGrow) {
    BlockFont font;
    GlyphAtlas atlas(font);
    struct Placed {
        char32_t c;
        GlyphAtlas::Glyph glyph;
    };
    std::vector<Placed> placed;
    // Enough glyphs to grow the first page twice and start another.
    for (char32_t c = 'A'; c < 'A' + 9000; ++c) {
        const GlyphAtlas::Glyph* g = atlas.glyph(c, c % 3 == 0 ? 2 : 0);
        ASSERT_NE(g, nullptr);
        placed.push_back({c, *g});
    }
    EXPECT_EQ(font.rendered, 9000);
    EXPECT_GE(atlas.pageCount(), 2u);
    EXPECT_EQ(atlas.page(0)->width(), GlyphAtlas::kMaxPageSize);
    // Asked again: the same place, nothing drawn.
    EXPECT_EQ(atlas.glyph('A' + 1, 2)->x, placed[1].glyph.x);
    EXPECT_EQ(font.rendered, 9000);

    // Every glyph's pixels are where its rectangle says, on its page, after all the growing;
    // so no glyph was drawn over another.
    for (const Placed& p : placed) {
        const GlyphAtlas::Glyph& g = p.glyph;
        int outline = p.c % 3 == 0 ? 2 : 0;
        ASSERT_EQ(g.width, static_cast<int>(p.c % 13) * 3 + 10 + 2 * outline);
        EXPECT_EQ(g.left, -outline);
        Texture* page = atlas.page(g.page);
        const std::vector<uint8_t>& rgba = page->pixels();
        auto alpha = [&](int x, int y) { return rgba[(static_cast<size_t>(y) * page->width() + x) * 4 + 3]; };
        uint8_t want = static_cast<uint8_t>(p.c % 251 + 1);
        for (int y : {g.y, g.y + g.height - 1}) {
            for (int x : {g.x, g.x + g.width - 1}) {
                ASSERT_EQ(alpha(x, y), want) << "glyph " << static_cast<int>(p.c);
            }
        }
        // The gap around it stays clear.
        EXPECT_EQ(alpha(g.x - 1, g.y), 0);
        EXPECT_EQ(rgba[(static_cast<size_t>(g.y) * page->width() + g.x) * 4], 255); // white
    }
}

TEST(GlyphAtlasTest, BlankAndUnknownGlyphs) {
    BlockFont font;
    GlyphAtlas atlas(font);
    const GlyphAtlas::Glyph* space = atlas.glyph(' ', 0);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->page, -1);
    EXPECT_EQ(atlas.pageCount(), 0u);
    EXPECT_EQ(atlas.glyph(0, 0), nullptr);
    EXPECT_EQ(atlas.glyph(0, 0), nullptr);
    EXPECT_EQ(font.rendered, 2); // the unknown one is asked once
}

TEST(GlyphAtlasTest, ReportsAChangedRegionForEachNewGlyph) {
    BlockFont font;
    GlyphAtlas atlas(font);
    const GlyphAtlas::Glyph first = *atlas.glyph('B', 0);
    Texture* page = atlas.page(0);
    page->setBackendHandle(nullptr, nullptr, page->version()); // as a renderer does after uploading
    uint64_t version = page->version();
    const GlyphAtlas::Glyph second = *atlas.glyph('C', 0);
    EXPECT_GT(page->version(), version);
    Texture::Region changed = page->changedRegion();
    EXPECT_EQ(changed.x, second.x);
    EXPECT_EQ(changed.y, second.y);
    EXPECT_EQ(changed.width, second.width);
    EXPECT_EQ(changed.height, second.height);
    EXPECT_NE(first.x, second.x);
}

} // namespace
