/*
 * Drives buttons with simulated touches and checks both the phases they report and the quads they
 * draw. addButton() places a button whose handler appends to phases_, input_ passes touches to the
 * running scene, and a RecordingRenderer takes the place of the screen. Touches are in scene
 * coordinates, while the drawn vertices are relative to the button's lower-left corner. phases_
 * keeps growing during a test and is cleared between gestures where the exact list matters.
 */
#include "engine/button.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "draw_fixture.h"

using namespace engine;

namespace {

class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        vexbolt::test::loadDrawAtlas();
        scene_ = Scene::create();
        Stage::instance().runWithScene(scene_.get());
    }

    // A 32x16 button centred at (100, 100) that records its phases.
    Button* addButton(std::string_view pressed = "button pressed.png", std::string_view disabled = {}) {
        Button* button = Button::create("button normal.png", pressed, disabled);
        button->setPosition(100, 100);
        // The handler writes to the fixture, which outlives the touches a test sends. It also
        // expects tag 7, so the tag must be set before the first touch.
        button->setTouchHandler([this](Button* sender, TouchPhase phase) {
            EXPECT_EQ(sender->getTag(), 7);
            phases_.push_back(phase);
        });
        button->setTag(7);
        scene_->addChild(button);
        return button;
    }

    // The texture rect the button draws now (top-left pixel of its quad's uv).
    Vec2 drawnUv(Button* button) {
        vexbolt::test::RecordingRenderer recorder;
        DrawState state;
        button->draw(recorder, state);
        EXPECT_EQ(recorder.calls.size(), 1u);
        const Vertex& topLeft = recorder.calls[0].vertices[3];
        // Texture coordinates run from 0 to 1 across the page; times 64, the page's size, they
        // become pixel positions that can be compared with the atlas.
        return {topLeft.uv.x * 64, topLeft.uv.y * 64};
    }

    RefPtr<Scene> scene_;
    std::vector<TouchPhase> phases_;
    InputDispatcher& input_ = Stage::instance().getInput();
};

TEST_F(ButtonTest, PhasesOfATapAndADragOff) {
    Button* button = addButton();
    EXPECT_EQ(button->getContentSize(), Size(32, 16));
    input_.touchBegan({90, 95});
    EXPECT_TRUE(button->isHighlighted());
    input_.touchMoved({92, 96});
    input_.touchEnded({92, 96});
    EXPECT_EQ(phases_, (std::vector{TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended}));
    EXPECT_FALSE(button->isHighlighted());

    phases_.clear();
    input_.touchBegan({100, 100});
    input_.touchMoved({200, 100});
    EXPECT_FALSE(button->isHighlighted());
    // Letting go outside turns the end into Cancelled, so a drag off the button does not count as
    // a press; the move itself is still reported.
    input_.touchEnded({200, 100});
    EXPECT_EQ(phases_, (std::vector{TouchPhase::Began, TouchPhase::Moved, TouchPhase::Cancelled}));

    // Cleared before the tap outside, so the list below also shows that this tap reported nothing.
    phases_.clear();
    input_.tap({117, 100}); // just outside the 32-wide box
    input_.touchBegan({100, 100});
    input_.touchCancelled();
    EXPECT_EQ(phases_, (std::vector{TouchPhase::Began, TouchPhase::Cancelled}));
}

TEST_F(ButtonTest, DisabledButtonsTakeNoTouchesAndShowTheirDisabledFrame) {
    Button* button = addButton("button pressed.png", "button disabled.png");
    button->setEnabled(false);
    input_.tap({100, 100});
    EXPECT_TRUE(phases_.empty());
    EXPECT_EQ(drawnUv(button), Vec2(32, 40));
    button->setEnabled(true);
    input_.tap({100, 100});
    EXPECT_EQ(phases_.size(), 2u);
    // The frame follows brightness too: setBright(false) shows the disabled look on a button that
    // is still enabled.
    button->setBright(false);
    EXPECT_EQ(drawnUv(button), Vec2(32, 40));
}

TEST_F(ButtonTest, PressedFrameShowsWhileHeldInside) {
    Button* button = addButton();
    EXPECT_EQ(drawnUv(button), Vec2(0, 48));
    input_.touchBegan({100, 100});
    EXPECT_EQ(drawnUv(button), Vec2(32, 48));
    // The finger is still down but outside, so the normal frame returns before the touch ends.
    input_.touchMoved({300, 300});
    EXPECT_EQ(drawnUv(button), Vec2(0, 48));
    input_.touchEnded({300, 300});

    // Without a pressed frame the normal one stays.
    Button* plain = addButton("");
    // Moved off the first button, which still sits at (100, 100), so the touch can only reach this
    // one.
    plain->setPosition(300, 300);
    input_.touchBegan({300, 300});
    EXPECT_EQ(drawnUv(plain), Vec2(0, 48));
    input_.touchEnded({300, 300});

    // Images change at run time; a missing frame changes nothing.
    EXPECT_TRUE(button->loadTextures("green.png"));
    EXPECT_EQ(button->getContentSize(), Size(16, 16));
    // A failed load must leave the green frame in place; its pixels start at (32, 0).
    EXPECT_FALSE(button->loadTextures("missing.png"));
    EXPECT_EQ(drawnUv(button), Vec2(32, 0));
}

TEST_F(ButtonTest, NineSliceButtonKeepsItsSizeAndHitArea) {
    Button* button = addButton();
    button->setNineSlice(true);
    button->setContentSize({200, 60});
    vexbolt::test::RecordingRenderer recorder;
    button->draw(recorder, DrawState{});
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].vertices.size(), 9u * 4); // stretched both ways: nine pieces
    // At its natural 32x16 size the button would end at x 116, so this tap lands only because the
    // hit area follows the content size.
    input_.tap({190, 125});                               // inside 0..200 x 70..130 around the centre
    EXPECT_EQ(phases_.size(), 2u);
    EXPECT_TRUE(button->hitTest({10, 75}));
    EXPECT_FALSE(button->hitTest({10, 65}));
}

// Without a pressed frame of its own a held button draws darker and smaller about its centre; a
// focused one draws a ring round its shape first.
TEST_F(ButtonTest, PressedLookAndFocusRingWithoutFrames) {
    Button* plain = addButton("");
    auto drawn = [&] {
        vexbolt::test::RecordingRenderer recorder;
        plain->draw(recorder, DrawState{});
        return recorder.calls;
    };
    const auto normal = drawn();
    ASSERT_EQ(normal.size(), 1u);
    input_.touchBegan({100, 100});
    const auto held = drawn();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_LT(held[0].vertices[0].color.r, normal[0].vertices[0].color.r) << "darker";
    auto span = [](const vexbolt::test::RecordingRenderer::Call& call) {
        auto [low, high] =
            std::minmax_element(call.vertices.begin(), call.vertices.end(),
                                [](const Vertex& a, const Vertex& b) { return a.position.x < b.position.x; });
        return std::pair{low->position.x, high->position.x};
    };
    const auto [normalLow, normalHigh] = span(normal[0]);
    const auto [heldLow, heldHigh] = span(held[0]);
    EXPECT_LT(heldHigh - heldLow, normalHigh - normalLow) << "smaller";
    // Equal sums of left and right edge mean the same midpoint: for the 32-wide bar both add up to
    // 32.
    EXPECT_FLOAT_EQ(heldLow + heldHigh, normalLow + normalHigh) << "about the centre";
    input_.touchEnded({100, 100});
    EXPECT_EQ(drawn()[0].vertices[0].color.r, normal[0].vertices[0].color.r);

    plain->setFocused(true);
    const auto focused = drawn();
    ASSERT_EQ(focused.size(), 2u) << "the ring, then the button";
    // The ring runs round the 32x16 bar, 4 units off it and 5 thick, with rounded corners.
    const auto [ringLow, ringHigh] = span(focused[0]);
    // Gap 4 plus thickness 5 puts the outer edge 9 units out: 0 - 9 = -9 and 32 + 9 = 41.
    EXPECT_FLOAT_EQ(ringLow, -9);
    EXPECT_FLOAT_EQ(ringHigh, 41);
    for (const Vertex& v : focused[0].vertices) {
        const bool insideBar = v.position.x > 0 && v.position.x < 32 && v.position.y > 0 && v.position.y < 16;
        EXPECT_FALSE(insideBar) << v.position.x << "," << v.position.y;
        // A square ring would have a vertex right on its outer corner (-9, -9), at distance 0;
        // rounding keeps the vertices more than 2 units away from it.
        EXPECT_GT(std::hypot(v.position.x + 9, v.position.y + 9), 2.0f) << "the corner is rounded off";
    }
    plain->setFocused(false);
    EXPECT_EQ(drawn().size(), 1u);
}

} // namespace
