/*
 * Checks how a frame is cut into nine patches and where each lands when the sprite is resized,
 * first on the bare layout function and then through a drawn sprite. Source rectangles have y
 * growing downwards and destinations have y growing upwards, so rows are mirrored between the two.
 */
#include "engine/nine_slice.h"

#include <gtest/gtest.h>

#include "draw_fixture.h"

using namespace engine;

namespace {

struct NineSliceCase {
    const char* name;
    Insets insets;
    Size size;
    // Expected destination column edges (x) and row edges (y, bottom to top).
    float xs[4];
    float ys[4];
};

TEST(NineSliceTest, CornersKeepTheirSizeAndEdgesStretch) {
    const Rect frame(10, 20, 30, 30); // in a texture, origin top-left
    // In "uneven" the insets are left 4, right 8, top 6 and bottom 2: at 50 by 40 the columns
    // break at 4 and 50 - 8 = 42, the rows at 2 and 40 - 6 = 34. A width of 10 cannot hold borders
    // of 10 + 10, so each shrinks to 5 and the middle column is empty.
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
                EXPECT_FLOAT_EQ(p.dest.maxY(), c.ys[3 - row]);
                EXPECT_FLOAT_EQ(p.dest.minY(), c.ys[2 - row]);
            }
        }
        // Sources tile the frame exactly.
        EXPECT_FLOAT_EQ(patches[0].source.minX(), 10);
        EXPECT_FLOAT_EQ(patches[0].source.minY(), 20);
        // The source keeps the full inset even where the destination border had to shrink.
        EXPECT_FLOAT_EQ(patches[0].source.size.width, c.insets.left);
        EXPECT_FLOAT_EQ(patches[0].source.size.height, c.insets.top);
        EXPECT_FLOAT_EQ(patches[8].source.maxX(), 40);
        EXPECT_FLOAT_EQ(patches[8].source.maxY(), 50);
        EXPECT_FLOAT_EQ(patches[8].source.size.height, c.insets.bottom);
    }
}

TEST(NineSliceTest, DefaultInsetsAreThirdsAndDrawNineQuads) {
    vexbolt::test::loadDrawAtlas();
    NineSliceSprite* panel = NineSliceSprite::createWithFrameName("panel.png");
    ASSERT_NE(panel, nullptr);
    // 8 is a third of 24.
    EXPECT_EQ(panel->getInsets(), (Insets{8, 8, 8, 8}));
    panel->setContentSize({100, 50});
    vexbolt::test::RecordingRenderer recorder;
    DrawState state;
    panel->draw(recorder, state);
    // One draw call for each patch.
    EXPECT_EQ(recorder.calls.size(), 9u);
    panel->setInsets({2, 2, 2, 2});
    EXPECT_EQ(panel->getInsets(), (Insets{2, 2, 2, 2}));
}

} // namespace
