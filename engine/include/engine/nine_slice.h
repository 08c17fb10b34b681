#pragma once

#include <array>
#include <string_view>

#include "engine/atlas.h"
#include "engine/node.h"
#include "engine/renderer.h"

namespace engine {

// Widths of the fixed borders of a nine-slice picture, in frame pixels.
struct Insets {
    float left = 0;
    float right = 0;
    float top = 0;
    float bottom = 0;
    constexpr bool operator==(const Insets&) const = default;
};

// One of the nine pieces: `source` in texture pixels (origin top-left) drawn
// into `dest` in node space (y up). Pieces of zero size are kept, empty.
struct NineSlicePatch {
    Rect source;
    Rect dest;
};

// The nine pieces for a frame at `frameRect` (texture pixels) stretched to
// `size`, row by row from the top-left. The corners keep their size; when `size`
// is smaller than two borders, the borders shrink in proportion.
std::array<NineSlicePatch, 9> nineSliceLayout(const Rect& frameRect, const Insets& insets, Size size);

// A frame stretched to any size with its borders kept: corners fixed, edges
// stretched along one axis, the centre along both. Insets default to a third of
// each side of the frame.
class NineSliceSprite : public Node {
public:
    static NineSliceSprite* createWithFrameName(std::string_view frameName);
    static NineSliceSprite* createWithFrame(SpriteFrame* frame);
    static NineSliceSprite* createWithFrame(SpriteFrame* frame, const Insets& insets);

    bool initWithFrame(SpriteFrame* frame);
    // Another frame; insets go back to thirds of it, the content size stays.
    void setSpriteFrame(SpriteFrame* frame);
    SpriteFrame* getSpriteFrame() const { return frame_.get(); }
    void setInsets(const Insets& insets) {
        insets_ = insets;
        markChanged();
    }
    const Insets& getInsets() const { return insets_; }
    static Insets defaultInsets(const SpriteFrame* frame);

    void draw(Renderer& renderer, const DrawState& state) override;
    // The frame's opaque rows (see SpriteFrame::opaqueRows) as they are stretched, the full width.
    Rect opaqueRect() const override;
    bool drawsInsideContent() const override { return true; }

protected:
    NineSliceSprite() = default;

private:
    RefPtr<SpriteFrame> frame_;
    Insets insets_;
};

// Draws `frame` nine-sliced over `size` at the node-space origin (shared by widgets).
void drawNineSlice(Renderer& renderer, const DrawState& state, const SpriteFrame& frame, const Insets& insets,
                   Size size, Color4B tint = {255, 255, 255, 255});

} // namespace engine
