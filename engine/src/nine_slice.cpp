#include "engine/nine_slice.h"

#include <algorithm>
#include <cmath>

namespace engine {

std::array<NineSlicePatch, 9> nineSliceLayout(const Rect& frameRect, const Insets& insets, Size size) {
    float fw = frameRect.size.width, fh = frameRect.size.height;
    // Left is clamped first and right gets what remains: on a frame 30 wide, insets of 20 and 20
    // become 20 and 10. The source columns therefore never overlap.
    float left = std::clamp(insets.left, 0.0f, fw), right = std::clamp(insets.right, 0.0f, fw - left);
    float top = std::clamp(insets.top, 0.0f, fh), bottom = std::clamp(insets.bottom, 0.0f, fh - top);
    // Destination borders: as in the frame, shrunk in proportion when the size cannot hold both.
    float dl = left, dr = right, dt = top, db = bottom;
    if (left + right > size.width && left + right > 0) {
        // Borders of 20 and 20 drawn 20 wide give k = 0.5, so each shrinks to 10 and the middle
        // column to nothing.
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
            // Since dy falls from top to bottom, the cell's lower edge is dy[row + 1] and its
            // height is dy[row] - dy[row + 1].
            p.dest = {dx[col], dy[row + 1], dx[col + 1] - dx[col], dy[row] - dy[row + 1]};
        }
    }
    return patches;
}

namespace {

// The three bands along one axis (`source` and `dest` their sizes) as runs of bands that keep one
// scale, each [first, last]: a run maps the frame onto the node by one and the same stretch, so one
// piece covering it draws exactly what its bands would one by one. A band that is empty in the
// frame and on the node joins any run; one that stretches nothing over a width stands alone.
struct BandRuns {
    int band[3][2] = {};
    int count = 0;
};

BandRuns runsOfOneScale(const float source[3], const float dest[3]) {
    BandRuns runs;
    float scale = -1;   // of the open run; negative while it holds only empty bands
    bool alone = false; // the open run is a band that stretches nothing
    for (int i = 0; i < 3; ++i) {
        const bool empty = source[i] <= 0 && dest[i] <= 0;
        const bool nothing = source[i] <= 0 && dest[i] > 0;
        const float own = source[i] > 0 ? dest[i] / source[i] : -1;
        const bool fits =
            !nothing && !alone && (empty || scale < 0 || std::fabs(own - scale) <= 1e-4f * scale);
        alone = nothing;
        if (runs.count == 0 || !fits) {
            runs.band[runs.count][0] = i;
            ++runs.count;
            scale = -1;
        }
        runs.band[runs.count - 1][1] = i;
        if (!empty && scale < 0) {
            scale = own;
        }
    }
    return runs;
}

} // namespace

void drawNineSlice(Renderer& renderer, const DrawState& state, const SpriteFrame& frame, const Insets& insets,
                   Size size, Color4B tint) {
    Texture* texture = frame.getTexture();
    if (texture == nullptr || texture->width() == 0 || texture->height() == 0) {
        return;
    }
    const std::array<NineSlicePatch, 9> patches = nineSliceLayout(frame.getRect(), insets, size);
    // Bands that keep one scale are drawn as one piece: a plate stretched only in width is three
    // pieces, one drawn at its own size a single one.
    float sourceW[3], destW[3], sourceH[3], destH[3];
    for (int i = 0; i < 3; ++i) {
        sourceW[i] = patches[static_cast<size_t>(i)].source.size.width;
        destW[i] = patches[static_cast<size_t>(i)].dest.size.width;
        sourceH[i] = patches[static_cast<size_t>(i) * 3].source.size.height;
        destH[i] = patches[static_cast<size_t>(i) * 3].dest.size.height;
    }
    const BandRuns cols = runsOfOneScale(sourceW, destW), rows = runsOfOneScale(sourceH, destH);
    const float tw = static_cast<float>(texture->width()), th = static_cast<float>(texture->height());
    std::array<Vertex, 36> vertices;
    std::array<uint16_t, 54> indices;
    size_t vertexCount = 0, indexCount = 0;
    for (int r = 0; r < rows.count; ++r) {
        for (int c = 0; c < cols.count; ++c) {
            const NineSlicePatch& from = patches[static_cast<size_t>(rows.band[r][0] * 3 + cols.band[c][0])];
            const NineSlicePatch& to = patches[static_cast<size_t>(rows.band[r][1] * 3 + cols.band[c][1])];
            // Rows run from the top: `from` holds the top-left piece of the run, `to` its bottom-right.
            const Rect source(from.source.minX(), from.source.minY(), to.source.maxX() - from.source.minX(),
                              to.source.maxY() - from.source.minY());
            const Rect dest(from.dest.minX(), to.dest.minY(), to.dest.maxX() - from.dest.minX(),
                            from.dest.maxY() - to.dest.minY());
            if (source.size.width <= 0 || source.size.height <= 0 || dest.size.width <= 0 ||
                dest.size.height <= 0) {
                continue;
            }
            // Texture rows run top-down, node space bottom-up: the bottom edge takes the last row.
            const float u0 = source.minX() / tw, u1 = source.maxX() / tw;
            const float vTop = source.minY() / th, vBottom = source.maxY() / th;
            const auto first = static_cast<uint16_t>(vertexCount);
            vertices[vertexCount++] = {{dest.minX(), dest.minY()}, {u0, vBottom}, tint};
            vertices[vertexCount++] = {{dest.maxX(), dest.minY()}, {u1, vBottom}, tint};
            vertices[vertexCount++] = {{dest.maxX(), dest.maxY()}, {u1, vTop}, tint};
            vertices[vertexCount++] = {{dest.minX(), dest.maxY()}, {u0, vTop}, tint};
            for (uint16_t k : {0, 1, 2, 0, 2, 3}) {
                indices[indexCount++] = static_cast<uint16_t>(first + k);
            }
        }
    }
    if (indexCount > 0) {
        renderer.drawTriangles(texture, vertices.data(), vertexCount, indices.data(), indexCount, state);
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
        // Must follow creation, which fills in the default insets.
        sprite->setInsets(insets);
    }
    return sprite;
}

Insets NineSliceSprite::defaultInsets(const SpriteFrame* frame) {
    if (frame == nullptr) {
        return {};
    }
    // Each border takes a third: a 30 by 60 frame gets side insets of 10 and top and bottom insets
    // of 20.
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
