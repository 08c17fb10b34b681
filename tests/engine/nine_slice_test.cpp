/*
 * Checks how a frame is cut into nine pieces, stretched to a size and drawn. The layout is first
 * compared with edges worked out by hand, then serves as the reference for drawNineSlice, whose
 * joined quads must show the same texel at every sampled point. Texture y grows downwards and node
 * y upwards, so the checks flip rows and v coordinates between the two.
 */
#include "engine/nine_slice.h"

#include <gtest/gtest.h>

#include "draw_fixture.h"

using namespace engine;

namespace {

struct NineSliceCase {
    const char* name;
    // Given as left, right, top, bottom: {4, 8, 6, 2} in a 50 by 40 box puts the columns at 0, 4,
    // 50 - 8 = 42 and 50, and the rows at 0, 2, 40 - 6 = 34 and 40.
    Insets insets;
    Size size;
    // Expected destination column edges (x) and row edges (y, bottom to top).
    float xs[4];
    float ys[4];
};

TEST(NineSliceTest, CornersKeepTheirSizeAndEdgesStretch) {
    const Rect frame(10, 20, 30, 30); // in a texture, origin top-left
    // When the borders need more room than there is, they shrink in proportion and the middle
    // vanishes: 10 + 10 in a width of 10 become 5 and 5, with an empty column at 5.
    const NineSliceCase cases[] = {
        {"thirds grown", {10, 10, 10, 10}, {100, 60}, {0, 10, 90, 100}, {0, 10, 50, 60}},
        {"uneven", {4, 8, 6, 2}, {50, 40}, {0, 4, 42, 50}, {0, 2, 34, 40}},
        {"narrower than borders", {10, 10, 10, 10}, {10, 60}, {0, 5, 5, 10}, {0, 10, 50, 60}},
        {"zero insets", {0, 0, 0, 0}, {40, 40}, {0, 0, 40, 40}, {0, 0, 40, 40}},
    };
    for (const NineSliceCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto patches = nineSliceLayout(frame, c.insets, c.size);
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                const NineSlicePatch& p = patches[row * 3 + col];
                // Rows run from the top: row 0 is the top band.
                EXPECT_FLOAT_EQ(p.dest.minX(), c.xs[col]);
                EXPECT_FLOAT_EQ(p.dest.maxX(), c.xs[col + 1]);
                // The patch rows count down while ys counts up, so row 0 lies between ys[2] and
                // ys[3] and row 2 between ys[0] and ys[1].
                EXPECT_FLOAT_EQ(p.dest.maxY(), c.ys[3 - row]);
                EXPECT_FLOAT_EQ(p.dest.minY(), c.ys[2 - row]);
            }
        }
        // Sources tile the frame exactly.
        EXPECT_FLOAT_EQ(patches[0].source.minX(), 10);
        EXPECT_FLOAT_EQ(patches[0].source.minY(), 20);
        // The source keeps its full inset even where the destination is squeezed: in the narrow
        // case 10 texels are shown in 5 units.
        EXPECT_FLOAT_EQ(patches[0].source.size.width, c.insets.left);
        EXPECT_FLOAT_EQ(patches[0].source.size.height, c.insets.top);
        EXPECT_FLOAT_EQ(patches[8].source.maxX(), 40);
        EXPECT_FLOAT_EQ(patches[8].source.maxY(), 50);
        EXPECT_FLOAT_EQ(patches[8].source.size.height, c.insets.bottom);
    }
}

TEST(NineSliceTest, DefaultInsetsAreThirds) {
    vexbolt::test::loadDrawAtlas();
    NineSliceSprite* panel = NineSliceSprite::createWithFrameName("panel.png");
    ASSERT_NE(panel, nullptr);
    // The panel frame is 24 by 24, so a third is 8 on each side.
    EXPECT_EQ(panel->getInsets(), (Insets{8, 8, 8, 8}));
    panel->setInsets({2, 2, 2, 2});
    EXPECT_EQ(panel->getInsets(), (Insets{2, 2, 2, 2}));
}

// Bands that keep one scale are drawn as one piece, in one call; every point of the node still
// shows the texel the nine pieces would show it, and what no piece covers stays undrawn.
TEST(NineSliceTest, BandsOfOneScaleAreJoinedAndMapEveryPointAsTheNinePiecesDo) {
    vexbolt::test::loadDrawAtlas();
    struct Case {
        const char* name;
        Insets insets;
        Size size;
        size_t pieces;
    };
    // The number of pieces is the columns left after joining times the rows left. At 100 by 24 the
    // rows all keep scale 1 and become one, while the middle column grows from 8 to 84 and stays
    // apart: 3 by 1. At a width of 12 the borders are 6 each, but the texels between them are
    // skipped, so the two cannot be joined.
    const Case cases[] = {
        {"stretched both ways", {8, 8, 8, 8}, {100, 50}, 9},
        {"stretched in width only", {8, 8, 8, 8}, {100, 24}, 3},
        {"stretched in height only", {8, 8, 8, 8}, {24, 60}, 3},
        {"at its own size", {8, 8, 8, 8}, {24, 24}, 1},
        {"uneven borders at their own size", {4, 12, 2, 9}, {24, 24}, 1},
        {"no left border", {0, 8, 8, 8}, {100, 24}, 2},
        {"narrower than its borders", {8, 8, 8, 8}, {12, 24}, 2},
        {"no middle to stretch", {12, 12, 8, 8}, {60, 24}, 2},
    };
    SpriteFrame* frame = Atlases::instance().getFrame("panel.png");
    ASSERT_NE(frame, nullptr);
    const float tw = static_cast<float>(frame->getTexture()->width()),
                th = static_cast<float>(frame->getTexture()->height());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vexbolt::test::RecordingRenderer recorder;
        drawNineSlice(recorder, DrawState{}, *frame, c.insets, c.size);
        ASSERT_EQ(recorder.calls.size(), 1u);
        const auto& call = recorder.calls[0];
        EXPECT_EQ(call.texture, frame->getTexture());
        ASSERT_EQ(call.vertices.size(), 4 * c.pieces);
        ASSERT_EQ(call.indices.size(), 6 * c.pieces);
        const auto patches = nineSliceLayout(frame->getRect(), c.insets, c.size);
        // In these cases the piece edges lie on whole numbers, so samples at 0.37, 1.37 and so on
        // never fall on an edge shared by two pieces.
        for (float y = 0.37f; y < c.size.height; y += 1.0f) {
            for (float x = 0.37f; x < c.size.width; x += 1.0f) {
                // Where the nine pieces put this point in the texture (none: undrawn).
                bool expected = false;
                Vec2 uv;
                for (const NineSlicePatch& p : patches) {
                    // A piece with an empty source has nothing to show even if its destination has
                    // room: with borders of 12 and 12 at width 60, the 36 units between them stay
                    // undrawn.
                    if (p.source.size.width > 0 && p.source.size.height > 0 && p.dest.containsPoint({x, y})) {
                        expected = true;
                        // The bottom of the piece is its source's maxY, so v falls as y rises.
                        uv = {(p.source.minX() +
                               (x - p.dest.minX()) / p.dest.size.width * p.source.size.width) /
                                  tw,
                              (p.source.maxY() -
                               (y - p.dest.minY()) / p.dest.size.height * p.source.size.height) /
                                  th};
                    }
                }
                // Where the drawn pieces put it: corners 0..3 of a piece are bottom-left, bottom-right,
                // top-right, top-left.
                int covering = 0;
                Vec2 drawn;
                for (size_t q = 0; q < c.pieces; ++q) {
                    const Vertex* v = &call.vertices[4 * q];
                    if (x < v[0].position.x || x > v[1].position.x || y < v[0].position.y ||
                        y > v[3].position.y) {
                        continue;
                    }
                    ++covering;
                    const float sx = (x - v[0].position.x) / (v[1].position.x - v[0].position.x);
                    const float sy = (y - v[0].position.y) / (v[3].position.y - v[0].position.y);
                    drawn = {v[0].uv.x + sx * (v[1].uv.x - v[0].uv.x),
                             v[0].uv.y + sy * (v[3].uv.y - v[0].uv.y)};
                }
                // Exactly one quad may cover a shown point; a second one would draw it twice,
                // which shows with translucent texels.
                ASSERT_EQ(covering, expected ? 1 : 0) << "at " << x << ", " << y;
                if (expected) {
                    ASSERT_NEAR(drawn.x, uv.x, 1e-5f) << "at " << x << ", " << y;
                    ASSERT_NEAR(drawn.y, uv.y, 1e-5f) << "at " << x << ", " << y;
                }
            }
        }
    }
}

} // namespace
