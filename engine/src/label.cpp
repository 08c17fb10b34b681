/*
 * Lays out text in a font and draws it as textured quads cut from the pages of a glyph atlas. Work
 * is split in two: relayout() breaks the text into lines and sets the content size at once, so
 * callers can read it, while layOutGlyphs() places the quads only when draw() finds glyphsDirty_
 * set. draw() then batches the quads by layer and page, with glow behind outline behind fill, and
 * colours them per vertex. The padding for glow and outline goes into both the size and the glyph
 * positions, so the two steps must use the same value.
 */
#include "engine/label.h"

#include <cmath>

#include "engine/files.h"
#include "engine/glyph_atlas.h"
#include "engine/log.h"
#include "engine/utf8.h"

namespace engine {
namespace {

constexpr const char* kSystemFontName = "fonts/LiberationSans-Regular.ttf";
constexpr const char* kInstalledSystemFont =
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// Rounds to whole points with a floor of 1: 12.5 gives 13, and 0.3 gives 1 instead of 0.
int pointSize(float size) {
    return std::max(1, static_cast<int>(std::lround(size)));
}

int textWidth(const Font* font, const std::string& text) {
    return font->textWidth(text);
}

// Greedy word wrap of one paragraph (no '\n') into lines no wider than `width`.
void wrapParagraph(const Font* font, const std::string& text, int width, std::vector<std::string>& out) {
    // A width of 0 means no wrapping. An empty paragraph also leaves here, as one empty line,
    // which keeps blank lines in the text.
    if (width <= 0 || textWidth(font, text) <= width) {
        out.push_back(text);
        return;
    }
    std::string line;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t space = text.find(' ', pos);
        std::string word = text.substr(pos, space == std::string::npos ? std::string::npos : space - pos);
        pos = space == std::string::npos ? text.size() : space + 1;
        // The joined line is measured as a whole, not summed word by word, so spacing between
        // glyphs counts. A double space yields an empty word, which adds a space within a line but
        // nothing at the start of one.
        std::string candidate = line.empty() ? word : line + " " + word;
        if (textWidth(font, candidate) <= width) {
            line = std::move(candidate);
            continue;
        }
        if (!line.empty()) {
            out.push_back(line);
            line.clear();
        }
        // A word wider than the line breaks between characters.
        while (textWidth(font, word) > width) {
            size_t cut = 0;
            while (cut < word.size()) {
                size_t next = cut + utf8::length(word, cut);
                // The first character is taken even when it alone is too wide; otherwise nothing
                // would be cut and the outer loop would never end. With a width of 4 and
                // characters 1 wide, "abcdefghij" gives "abcd" and "efgh".
                if (cut > 0 && textWidth(font, word.substr(0, next)) > width) {
                    break;
                }
                cut = next;
            }
            out.push_back(word.substr(0, cut));
            word.erase(0, cut);
        }
        // What is left of the word ("ij" in that case) starts the next line, where following words
        // may join it.
        line = word;
    }
    out.push_back(line);
}

// An eighth of the point size, but at least 2: size 40 gives 5, size 12 gives 2.
int glowRadius(float fontSize) {
    return std::max(2, pointSize(fontSize) / 8);
}

} // namespace

// A font found through Files wins. The installed path is returned without checking that it exists;
// a missing file shows up in setFont().
std::string Label::systemFontPath() {
    std::string shipped = Files::instance().fullPathForFilename(kSystemFontName);
    return shipped.empty() ? std::string(kInstalledSystemFont) : shipped;
}

Label* Label::createWithTTF(std::string_view text, std::string_view fontFile, float fontSize, float wrapWidth,
                            TextAlign align) {
    Label* label = new Label();
    return createWithInit(label, label->initWithTTF(text, fontFile, fontSize, wrapWidth, align));
}

Label* Label::createWithSystemFont(std::string_view text, float fontSize) {
    return createWithTTF(text, systemFontPath(), fontSize);
}

bool Label::initWithTTF(std::string_view text, std::string_view fontFile, float fontSize, float wrapWidth,
                        TextAlign align) {
    setAnchorPoint({0.5f, 0.5f});
    text_ = text;
    wrapWidth_ = wrapWidth < 0 ? 0 : wrapWidth;
    align_ = align;
    // Comes last because setFont() runs relayout(), which reads the text and wrap width set above.
    return setFont(fontFile, fontSize);
}

bool Label::setFont(std::string_view fontFile, float fontSize) {
    std::string path = Files::instance().fullPathForFilename(fontFile);
    if (path.empty()) {
        logError("label: no font file " + std::string(fontFile));
        return false;
    }
    // Opened before the comparison below, so a different face for the same path and size still
    // causes a new layout. Both failure returns leave the previous font in place.
    std::shared_ptr<FontFace> face = openFontFace(path, pointSize(fontSize));
    if (!face) {
        return false;
    }
    if (path == fontPath_ && fontSize == fontSize_ && face == face_) {
        return true;
    }
    fontPath_ = path;
    fontSize_ = fontSize;
    face_ = std::move(face);
    relayout();
    return true;
}

void Label::setString(std::string_view text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    relayout();
}

void Label::setTextColor(Color4B color) {
    // The glyphs are tinted as they are drawn: nothing to lay out again.
    if (!(color == textColor_)) {
        textColor_ = color;
        markChanged();
    }
}

void Label::enableOutline(Color4B color, int width) {
    width = std::max(0, width);
    if (color == outlineColor_ && width == outlineWidth_) {
        return;
    }
    outlineColor_ = color;
    outlineWidth_ = width;
    relayout();
}

void Label::enableGlow(Color4B color) {
    if (glow_ && color == glowColor_) {
        return;
    }
    glow_ = true;
    glowColor_ = color;
    relayout();
}

void Label::disableGlow() {
    if (glow_) {
        glow_ = false;
        relayout();
    }
}

// Alignment only shifts lines sideways: breaks and content size stay, so the quads are redone
// without a relayout().
void Label::setAlignment(TextAlign align) {
    if (align != align_) {
        align_ = align;
        glyphsDirty_ = true;
        markChanged();
    }
}

void Label::setWrapWidth(float width) {
    width = width < 0 ? 0 : width;
    if (width != wrapWidth_) {
        wrapWidth_ = width;
        relayout();
    }
}

// The larger of the two, not their sum, since glow and outline are both drawn around the same
// glyph: outline 3 with glow 5 needs 5.
int Label::padding() const {
    return std::max(outlineWidth_, glow_ ? glowRadius(fontSize_) : 0);
}

void Label::relayout() {
    glyphsDirty_ = true;
    markChanged();
    lines_.clear();
    lineWidths_.clear();
    const Font* font = face_ ? face_->font.get() : nullptr;
    // Without a font there are no lines and the size is zero, so a label whose font failed to load
    // takes up no room.
    if (font == nullptr) {
        setContentSize({});
        return;
    }
    lineHeight_ = static_cast<float>(font->lineHeight());
    int pad = padding();
    // Padding comes off both sides: a wrap width of 200 with padding 5 leaves 190 for text. The
    // floor of 1 matters because wrapParagraph() takes 0 as "do not wrap".
    int wrap = wrapWidth_ > 0 ? std::max(1, static_cast<int>(wrapWidth_) - 2 * pad) : 0;
    if (!text_.empty()) {
        size_t start = 0;
        while (true) {
            size_t newline = text_.find('\n', start);
            // Passing npos as the count takes the rest of the text. A trailing newline leaves one
            // more, empty paragraph: "a\n" gives two lines.
            std::string paragraph =
                text_.substr(start, newline == std::string::npos ? newline : newline - start);
            wrapParagraph(font, paragraph, wrap, lines_);
            if (newline == std::string::npos) {
                break;
            }
            start = newline + 1;
        }
    }
    float widest = 0;
    for (const std::string& line : lines_) {
        lineWidths_.push_back(static_cast<float>(textWidth(font, line)));
        widest = std::max(widest, lineWidths_.back());
    }
    if (lines_.empty()) {
        setContentSize({});
        return;
    }
    float width = wrapWidth_ > 0 ? std::ceil(wrapWidth_) : widest + 2 * pad;
    setContentSize({width, lineHeight_ * static_cast<float>(lines_.size()) + 2 * pad});
}

// Rebuilds every quad from the lines and widths left by relayout(). Positions are whole pixels
// counted down from the label's top left corner; draw() turns them over.
void Label::layOutGlyphs() {
    glyphsDirty_ = false;
    quads_.clear();
    if (!face_) {
        return;
    }
    const Font& font = *face_->font;
    GlyphAtlas& atlas = *face_->atlas;
    Size size = getContentSize();
    float width = std::ceil(size.width);
    int pad = padding();
    // Layers back to front: glow, outline, fill; each glyph is a quad of its layer's picture.
    int outlines[3] = {glow_ ? glowRadius(fontSize_) : -1, outlineWidth_ > 0 ? outlineWidth_ : -1, 0};
    for (size_t i = 0; i < lines_.size(); ++i) {
        const std::string& line = lines_[i];
        float lineWidth = lineWidths_[i];
        float x = static_cast<float>(pad);
        if (align_ == TextAlign::Center) {
            // Padding is equal on both sides and cancels out: width 103 and a line of 51 start at
            // 26.
            x = (width - lineWidth) / 2;
        } else if (align_ == TextAlign::Right) {
            x = width - static_cast<float>(pad) - lineWidth;
        }
        int lineX = static_cast<int>(std::lround(x));
        int lineTop = pad + static_cast<int>(static_cast<float>(i) * lineHeight_);
        size_t pos = 0;
        while (pos < line.size()) {
            size_t start = pos;
            // next() moves `pos` past the character, so its bytes run from `start` to `pos`. If
            // "AV" measures 25 and "V" alone 14, the V is placed at 11.
            char32_t codepoint = utf8::next(line, pos);
            // Where the font itself puts this glyph in the line (kerning included): the
            // line up to and with it, less the glyph alone.
            int pen = start == 0 ? 0
                                 : font.textWidth(std::string_view(line).substr(0, pos)) -
                                       font.textWidth(std::string_view(line).substr(start, pos - start));
            for (int layer = 0; layer < 3; ++layer) {
                // Only a negative value turns a layer off; 0 is the plain fill, which is always
                // wanted.
                if (outlines[layer] < 0) {
                    continue;
                }
                const GlyphAtlas::Glyph* glyph = atlas.glyph(codepoint, outlines[layer]);
                // Skipping a glyph leaves the rest in place, because each pen position is measured
                // from the line's text and not from earlier quads.
                if (glyph == nullptr || glyph->page < 0) {
                    continue;
                }
                GlyphQuad quad;
                quad.layer = layer;
                quad.page = glyph->page;
                quad.x = lineX + pen + glyph->left;
                quad.y = lineTop + glyph->top;
                quad.glyph = *glyph;
                quads_.push_back(quad);
            }
        }
    }
    ++renderCount_;
}

void Label::draw(Renderer& renderer, const DrawState& state) {
    // Done here and not in the setters, so several changes between two draws cost one glyph
    // layout.
    if (glyphsDirty_) {
        layOutGlyphs();
    }
    if (quads_.empty()) {
        return;
    }
    // face_ is set here: layOutGlyphs() makes no quads without one.
    const GlyphAtlas& atlas = *face_->atlas;
    Color4B colours[3] = {glowColor_, outlineColor_, textColor_};
    float top = getContentSize().height;
    // One batch per layer and page, in layer order (almost always one page).
    for (int layer = 0; layer < 3; ++layer) {
        for (size_t page = 0; page < atlas.pageCount(); ++page) {
            vertices_.clear();
            indices_.clear();
            Texture* texture = atlas.page(static_cast<int>(page));
            float tw = static_cast<float>(texture->width()), th = static_cast<float>(texture->height());
            for (const GlyphQuad& quad : quads_) {
                if (quad.layer != layer || quad.page != static_cast<int>(page)) {
                    continue;
                }
                // Indices are 16 bits wide. Quads add 4 vertices each, so a batch stops at 65532
                // and base + k cannot wrap.
                if (vertices_.size() + 4 > 0xffff) {
                    break;
                }
                const GlyphAtlas::Glyph& g = quad.glyph;
                float x0 = static_cast<float>(quad.x), x1 = static_cast<float>(quad.x + g.width);
                // Flips from counting down to counting up: in a label 50 high, a glyph 20 high at
                // y 5 spans 25 to 45. Its upper edge y1 is therefore paired with vTop below.
                float y0 = top - static_cast<float>(quad.y + g.height), y1 = top - static_cast<float>(quad.y);
                float u0 = static_cast<float>(g.x) / tw, u1 = static_cast<float>(g.x + g.width) / tw;
                float vTop = static_cast<float>(g.y) / th, vBottom = static_cast<float>(g.y + g.height) / th;
                auto base = static_cast<uint16_t>(vertices_.size());
                Color4B c = colours[layer];
                vertices_.push_back({{x0, y0}, {u0, vBottom}, c});
                vertices_.push_back({{x1, y0}, {u1, vBottom}, c});
                vertices_.push_back({{x1, y1}, {u1, vTop}, c});
                vertices_.push_back({{x0, y1}, {u0, vTop}, c});
                // Two triangles sharing the diagonal from corner 0 to corner 2.
                for (uint16_t k : {0, 1, 2, 0, 2, 3}) {
                    indices_.push_back(static_cast<uint16_t>(base + k));
                }
            }
            if (!indices_.empty()) {
                renderer.drawTriangles(texture, vertices_.data(), vertices_.size(), indices_.data(),
                                       indices_.size(), state);
            }
        }
    }
}

} // namespace engine
