/*
 * Drives a three-page PageView inside a running scene with synthetic touches and fixed time steps,
 * and checks where it comes to rest and what it reports. Each test starts a scroll by a drag or by
 * scrollToPage, lets the stage run until the motion is over, then compares the current page with
 * the indices the page-turned callback collected.
 */
#include "engine/button.h"
#include "engine/page_view.h"

#include <gtest/gtest.h>

#include "draw_fixture.h"

using namespace engine;

namespace {

class PageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene_ = Scene::create();
        Stage::instance().runWithScene(scene_.get());
        view_ = PageView::create({400, 300});
        view_->setPosition(100, 100);
        for (int i = 0; i < 3; ++i) {
            view_->addPage(Node::create());
        }
        view_->setPageTurnedCallback(
            [this](PageView* sender) { turned_.push_back(sender->getCurrentPageIndex()); });
        scene_->addChild(view_);
    }

    // Moves in two steps, through the midpoint, before lifting at toX. The default y of 200 lies
    // inside the view, which spans 100 to 400 in height.
    void drag(float fromX, float toX, float y = 200) {
        InputDispatcher& input = Stage::instance().getInput();
        input.touchBegan({fromX, y});
        input.touchMoved({(fromX + toX) / 2, y});
        input.touchMoved({toX, y});
        input.touchEnded({toX, y});
    }
    // Thirty steps of 1/60 s give half a second, so a scroll has to finish within that time for
    // the checks after it to hold.
    void settle() {
        for (int i = 0; i < 30; ++i) {
            Stage::instance().step(1.0f / 60);
        }
    }

    RefPtr<Scene> scene_;
    // Non-owning: the view is a child of scene_, which keeps it alive.
    PageView* view_ = nullptr;
    std::vector<size_t> turned_;
};

TEST_F(PageViewTest, DragPastTheThresholdTurnsOtherwiseSpringsBack) {
    struct Case {
        float threshold;
        float dragDistance; // negative: to the left (next page)
        size_t expected;
    };
    // The threshold is a fraction of the 400-wide page: at 0.5 a drag must pass 200, so 150
    // springs back and 250 turns; at 0.25 the limit is 100, so 150 turns. The rightward drag stays
    // because page 0 has none before it.
    const Case cases[] = {
        {0.5f, -150, 0}, {0.5f, -250, 1}, {0.25f, -150, 1}, {0.25f, 150, 0}, {0.1f, -50, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        SCOPED_TRACE(c.dragDistance);
        view_->scrollToPage(0, false);
        // Cleared after the reset, since an unanimated scrollToPage reports its page at once.
        turned_.clear();
        view_->setDragThreshold(c.threshold);
        drag(300, 300 + c.dragDistance);
        EXPECT_TRUE(view_->isScrolling());
        settle();
        EXPECT_FALSE(view_->isScrolling());
        EXPECT_EQ(view_->getCurrentPageIndex(), c.expected);
        // One event per scroll, springing back included.
        EXPECT_EQ(turned_, std::vector<size_t>{c.expected});
        // The page at rest has its left edge on the view's own, at x = 100.
        EXPECT_FLOAT_EQ(view_->getPage(c.expected)->convertToWorldSpace({0, 0}).x, 100);
    }
}

TEST_F(PageViewTest, ProgrammaticScrollsRaiseThePageTurnedEvent) {
    view_->scrollToPage(2);
    EXPECT_TRUE(turned_.empty());
    settle();
    EXPECT_EQ(turned_, std::vector<size_t>{2});
    view_->scrollToPage(1, false);
    EXPECT_EQ(turned_, (std::vector<size_t>{2, 1}));
    view_->scrollToPage(99, false); // clamped to the last page
    EXPECT_EQ(view_->getCurrentPageIndex(), 2u);
    // No page past the last: a drag to the left on it stays.
    drag(400, 100);
    settle();
    EXPECT_EQ(view_->getCurrentPageIndex(), 2u);
}

TEST_F(PageViewTest, ADragThatStartsOnAButtonScrollsAndCancelsTheButton) {
    vexbolt::test::loadDrawAtlas();
    Button* button = Button::create("button normal.png");
    button->setPosition(200, 150);
    std::vector<TouchPhase> phases;
    button->setTouchHandler([&](Button*, TouchPhase phase) { phases.push_back(phase); });
    view_->getPage(0)->addChild(button);
    // World position of the button: view at (100,100) → (300, 250).
    drag(300, 50, 250);
    settle();
    EXPECT_EQ(view_->getCurrentPageIndex(), 1u);
    EXPECT_EQ(phases, (std::vector{TouchPhase::Began, TouchPhase::Cancelled}));
    EXPECT_TRUE(view_->clipsChildren());
}

} // namespace
