#include "engine/nine_slice.h"

#include <algorithm>

namespace engine {

std::array<NineSlicePatch, 9> nineSliceLayout(const Rect& frameRect, const Insets& insets, Size size) {
    float fw = frameRect.size.width, fh = frameRect.size.height;
    float left = std::clamp(insets.left, 0.0f, fw), right = std::clamp(insets.right, 0.0f, fw - left);
    float top = std::clamp(insets.top, 0.0f, fh), bottom = std::clamp(insets.bottom, 0.0f, fh - top);
    // Destination borders: as in the frame, shrunk in proportion when the size cannot hold both.
    float dl = left, dr = right, dt = top, db = bottom;
    if (left + right > size.width && left + right > 0) {
        float k = size.width / (left + right);
        dl *= k;
        dr *= k;
    }
    if (top + bottom > size.height && top + bottom > 0) {
        float k = size.height / (top + bottom);
        dt *= k;
        db *= k;
    }
    // Columns and rows: source in texture pixels (top-down), dest in node space (bottom-up).
    float sx[4] = {frameRect.minX(), frameRect.minX() + left, frameRect.maxX() - right, frameRect.maxX()};
    float sy[4] = {frameRect.minY(), frameRect.minY() + top, frameRect.maxY() - bottom, frameRect.maxY()};
    float dx[4] = {0, dl, size.width - dr, size.width};
    float dy[4] = {size.height, size.height - dt, db, 0}; // top edge first
    std::array<NineSlicePatch, 9> patches;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            NineSlicePatch& p = patches[row * 3 + col];
            p.source = {sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]};
            p.dest = {dx[col], dy[row + 1], dx[col + 1] - dx[col], dy[row] - dy[row + 1]};
        }
    }
    return patches;
}

void drawNineSlice(Renderer& renderer, const DrawState& state, const SpriteFrame& frame, const Insets& insets,
                   Size size, Color4B tint) {
    for (const NineSlicePatch& patch : nineSliceLayout(frame.getRect(), insets, size)) {
        if (patch.source.size.width > 0 && patch.source.size.height > 0 && patch.dest.size.width > 0 &&
            patch.dest.size.height > 0) {
            renderer.drawQuad(frame.getTexture(), patch.source, patch.dest, state, tint);
        }
    }
}

NineSliceSprite* NineSliceSprite::createWithFrameName(std::string_view frameName) {
    return createWithFrame(Atlases::instance().getFrame(frameName));
}

NineSliceSprite* NineSliceSprite::createWithFrame(SpriteFrame* frame) {
    NineSliceSprite* sprite = new NineSliceSprite();
    return createWithInit(sprite, sprite->initWithFrame(frame));
}

NineSliceSprite* NineSliceSprite::createWithFrame(SpriteFrame* frame, const Insets& insets) {
    NineSliceSprite* sprite = createWithFrame(frame);
    if (sprite != nullptr) {
        sprite->setInsets(insets);
    }
    return sprite;
}

Insets NineSliceSprite::defaultInsets(const SpriteFrame* frame) {
    if (frame == nullptr) {
        return {};
    }
    float w = frame->getRect().size.width / 3, h = frame->getRect().size.height / 3;
    return {w, w, h, h};
}

bool NineSliceSprite::initWithFrame(SpriteFrame* frame) {
    if (frame == nullptr) {
        return false;
    }
    setAnchorPoint({0.5f, 0.5f});
    setSpriteFrame(frame);
    setContentSize(frame->getRect().size);
    return true;
}

void NineSliceSprite::setSpriteFrame(SpriteFrame* frame) {
    markChanged();
    frame_ = frame;
    insets_ = defaultInsets(frame);
}

Rect NineSliceSprite::opaqueRect() const {
    if (!frame_) {
        return {};
    }
    const SpriteFrame::RowBand band = frame_->opaqueRows();
    const Size size = getContentSize();
    if (band.end <= band.first || size.width <= 0 || size.height <= 0) {
        return {};
    }
    // Rows of the frame (from its top) to node space (y up), through the three rows of pieces.
    const std::array<NineSlicePatch, 9> patches = nineSliceLayout(frame_->getRect(), insets_, size);
    const float top = frame_->getRect().minY();
    auto toNode = [&](float row) {
        for (int i = 0; i < 3; ++i) {
            const NineSlicePatch& piece = patches[static_cast<size_t>(i) * 3];
            const float from = piece.source.minY() - top, height = piece.source.size.height;
            if (row <= from + height || i == 2) {
                const float share = height > 0 ? std::clamp((row - from) / height, 0.0f, 1.0f) : 0;
                return piece.dest.maxY() - share * piece.dest.size.height;
            }
        }
        return 0.0f;
    };
    const float y1 = toNode(static_cast<float>(band.first)), y0 = toNode(static_cast<float>(band.end));
    return y1 > y0 ? Rect(0, y0, size.width, y1 - y0) : Rect();
}

void NineSliceSprite::draw(Renderer& renderer, const DrawState& state) {
    if (frame_) {
        drawNineSlice(renderer, state, *frame_, insets_, getContentSize());
    }
}

} // namespace engine
