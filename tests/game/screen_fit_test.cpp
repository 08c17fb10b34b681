#include "screens/ScreenFit.h"

#include <gtest/gtest.h>

#include "engine/node.h"
#include "engine/page_view.h"
#include "screens/ScreenKit.h"
#include "stage_fixture.h"

// How far a group is scaled down to fit: by its own box and what stands on it, about its anchor,
// limited by the side it would cross; never up; what a clipping child hides does not count.

namespace vexbolt {
namespace {

using test::StageTest;

class ScreenFitTest : public StageTest {
protected:
    // A group of `size` with its anchor at `anchor`, standing at `at`.
    static engine::Node* group(engine::Size size, engine::Vec2 anchor, engine::Vec2 at) {
        engine::Node* node = engine::Node::create();
        node->setContentSize(size);
        node->setAnchorPoint(anchor);
        node->setPosition(at);
        return node;
    }
    static engine::Node* child(engine::Node* parent, engine::Rect box) {
        engine::Node* node = engine::Node::create();
        node->setAnchorPoint({0, 0});
        node->setContentSize(box.size);
        node->setPosition(box.origin);
        parent->addChild(node);
        return node;
    }
};

TEST_F(ScreenFitTest, AGroupIsScaledByTheSideItWouldCrossAndNeverUp) {
    const engine::Rect area{0, 0, 500, 1000};
    struct Case {
        const char* what;
        engine::Size size;
        engine::Vec2 anchor;
        engine::Vec2 at;
        engine::Rect child; // empty: none
        float scale;
    };
    const Case cases[] = {
        {"fits", {400, 300}, {0.5f, 0.5f}, {250, 500}, {}, 1.0f},
        {"small on a big area is not enlarged", {10, 10}, {0.5f, 0.5f}, {250, 500}, {}, 1.0f},
        {"too wide, centred", {625, 300}, {0.5f, 0.5f}, {250, 500}, {}, 0.8f},
        {"too tall, centred", {100, 2000}, {0.5f, 0.5f}, {250, 500}, {}, 0.5f},
        // Anchored at its bottom centre: only the top can cross.
        {"tall bar on the bottom edge", {100, 1250}, {0.5f, 0}, {250, 0}, {}, 0.8f},
        // A child standing out 100 past the right side of a centred 400 box: it reaches 300 right of
        // the anchor, which has 250 to the edge; the left side alone would fit.
        {"a child reaching out on one side",
         {400, 100},
         {0.5f, 0.5f},
         {250, 500},
         {400, 0, 100, 100},
         250.0f / 300.0f},
        {"an anchor outside the area is left alone", {400, 100}, {0.5f, 0.5f}, {-50, 500}, {}, 1.0f},
    };
    for (const Case& c : cases) {
        engine::Node* node = group(c.size, c.anchor, c.at);
        if (c.child.size.width > 0) {
            child(node, c.child);
        }
        EXPECT_NEAR(fitScale(node, area), c.scale, 1e-4f) << c.what;
    }
}

TEST_F(ScreenFitTest, HiddenChildrenAndPagesBehindAClipDoNotCount) {
    engine::Node* panel = group({500, 1000}, {0.5f, 0.5f}, {250, 500});
    child(panel, {-300, 0, 100, 100})->setVisible(false);
    engine::PageView* pages = engine::PageView::create({500, 400});
    panel->addChild(pages);
    for (int i = 0; i < 3; ++i) { // pages two and three stand beyond the right edge
        engine::Node* page = engine::Node::create();
        page->setContentSize({500, 400});
        pages->addPage(page);
    }
    EXPECT_FLOAT_EQ(fitScale(panel, {0, 0, 500, 1000}), 1.0f);
    EXPECT_FLOAT_EQ(fitScale(engine::Size{1000, 0}, engine::Size{500, 10}), 0.5f)
        << "a zero side binds nothing";
}

TEST_F(ScreenFitTest, APoppingPanelSettlesAtTheScaleThatFitsTheVisibleArea) {
    const engine::Rect visible = visibleArea();
    engine::Node* panel =
        group({visible.size.width * 1.25f, 300}, {0.5f, 0.5f}, {visible.midX(), visible.midY()});
    scene()->addChild(panel);
    panel->setScale(0.1f);
    popIn(panel, 0.1f);
    run(0.5);
    EXPECT_NEAR(panel->getScale(), 0.8f, 1e-4f);
}

// A resize while a panel pops or drops in: the panel keeps the place and scale its rules give it,
// once its animation is over, and what is kept centred on a panel spanning the screen follows it.
TEST_F(ScreenFitTest, PanelsFollowAResizeThatComesWhileTheyAnimate) {
    stage().setFrameSize({1280, 720}); // 2020 wide
    scene()->relayout();
    engine::Node* wide = group({800, 300}, {0.5f, 0.5f}, {1010, 568});
    scene()->addChild(wide);
    keepX(wide, 0.5f);
    wide->setScale(0.1f);
    popIn(wide, 0.1f);
    keepFitting(wide, 0, false);

    engine::Node* spanning = group({0, 1136}, {0.5f, 0.5f}, {0, 568});
    scene()->addChild(spanning);
    engine::Node* onIt = child(spanning, {1010 - 50 - 40, 100, 80, 80}); // 50 left of the middle
    spanVisibleWidth(spanning);
    keepChildrenCentred(spanning);
    dropIn(spanning);

    run(0.1);
    stage().resizeFrame({360, 780}); // 525 wide
    run(0.8);
    EXPECT_FLOAT_EQ(wide->getPositionX(), 262.5f);
    EXPECT_NEAR(wide->getScale(), 525.0f / 800, 1e-4f) << "settled at the scale that fits the new width";
    EXPECT_FLOAT_EQ(spanning->getContentSize().width, 525);
    EXPECT_FLOAT_EQ(spanning->getPositionX(), 262.5f) << "the drop ended where the old width put it";
    EXPECT_FLOAT_EQ(onIt->getPositionX(), 262.5f - 50 - 40);
}

} // namespace
} // namespace vexbolt
