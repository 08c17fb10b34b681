#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/glyph_atlas.h"
#include "engine/node.h"
#include "engine/renderer.h"
#include "engine/texture.h"

namespace engine {

enum class TextAlign { Left, Center, Right };

// A line of text or a paragraph in a TrueType font. The content size is
// measured from the real font as soon as text, font or width change (layouts
// depend on it, headless too). The label draws its glyphs as quads from the
// glyph atlas of its font and size (shared by every label in that font), laid
// out again only when drawn after a change; colours are vertex tints. With a wrap width the text breaks at
// spaces (a word longer than the width breaks inside) and the height grows as needed;
// '\n' always starts a new line. The content width is the wrap width when one
// is set, else the widest line.
class Label : public Node {
public:
    // Null when the font file cannot be opened.
    static Label* createWithTTF(std::string_view text, std::string_view fontFile, float fontSize,
                                float wrapWidth = 0, TextAlign align = TextAlign::Left);
    // The built-in sans-serif font.
    static Label* createWithSystemFont(std::string_view text, float fontSize);
    // Path of the system font (a shipped fonts/ file, else the installed Liberation Sans).
    static std::string systemFontPath();

    bool initWithTTF(std::string_view text, std::string_view fontFile, float fontSize, float wrapWidth,
                     TextAlign align);

    void setString(std::string_view text);
    const std::string& getString() const { return text_; }
    // False (label unchanged) when the font cannot be opened.
    bool setFont(std::string_view fontFile, float fontSize);
    float getFontSize() const { return fontSize_; }
    void setTextColor(Color4B color);
    Color4B getTextColor() const { return textColor_; }
    // An outline `width` pixels wide around every glyph; width 0 removes it.
    void enableOutline(Color4B color, int width);
    void disableOutline() { enableOutline(outlineColor_, 0); }
    // A soft halo of `color` around the glyphs.
    void enableGlow(Color4B color);
    void disableGlow();
    void setAlignment(TextAlign align);
    TextAlign getAlignment() const { return align_; }
    // 0: no wrapping (only '\n' breaks lines).
    void setWrapWidth(float width);
    float getWrapWidth() const { return wrapWidth_; }
    // The lines after wrapping.
    const std::vector<std::string>& getLines() const { return lines_; }
    float getLineHeight() const { return lineHeight_; }
    // How many times the glyphs have been laid out into quads.
    int renderCount() const { return renderCount_; }

    void draw(Renderer& renderer, const DrawState& state) override;

protected:
    Label() = default;

private:
    struct GlyphQuad {
        int layer = 0; // 0 glow, 1 outline, 2 fill
        int page = 0;
        int x = 0, y = 0; // top-left in pixels from the content box's top-left
        GlyphAtlas::Glyph glyph;
    };

    void relayout();
    void layOutGlyphs();
    int padding() const;

    std::string text_;
    std::string fontPath_;
    float fontSize_ = 0;
    float wrapWidth_ = 0;
    TextAlign align_ = TextAlign::Left;
    Color4B textColor_{255, 255, 255, 255};
    Color4B outlineColor_{0, 0, 0, 255};
    int outlineWidth_ = 0;
    Color4B glowColor_{0, 0, 0, 0};
    bool glow_ = false;

    std::vector<std::string> lines_;
    std::vector<float> lineWidths_;
    float lineHeight_ = 0;
    std::shared_ptr<FontFace> face_;
    bool glyphsDirty_ = true;
    std::vector<GlyphQuad> quads_;
    std::vector<Vertex> vertices_;
    std::vector<uint16_t> indices_;
    int renderCount_ = 0;
};

} // namespace engine
