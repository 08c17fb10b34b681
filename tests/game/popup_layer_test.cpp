/*
 * Tests the message dialog's layout, its animations, and how it answers taps and blocks input
 * beneath it. Each dialog is built by show(), which wires it to a RecordingDelegate and adds it to
 * the test scene; tests then step stage time and read the panel's position or the recorded calls.
 * A tapped button reports only when the closing animation ends, between 0.35 and 0.45 seconds
 * later, and the dialog leaves the scene right after.
 */
#include "screens/PopupLayer.h"

#include <string>
#include <vector>

#include "engine/label.h"
#include "engine/nine_slice.h"
#include "screens_test_support.h"

namespace vexbolt {
namespace {

// Cancel arrives as "exit" and OK as "ok". Each call appends one entry to all three vectors, so
// equal indexes belong to the same call.
struct RecordingDelegate : PopupLayerDelegate {
    void popupLayerDidExit(PopupLayer* popup) override { record("exit", popup); }
    void popupLayerDidOKClick(PopupLayer* popup) override { record("ok", popup); }
    void record(const char* what, PopupLayer* popup) {
        calls.push_back(what);
        // The dialog is still attached during the call.
        attached.push_back(popup->getParent() != nullptr);
        // Tag and parent are copied during the call, because the dialog may no longer exist when
        // the test compares them.
        tags.push_back(popup->getTag());
    }
    std::vector<std::string> calls;
    std::vector<bool> attached;
    std::vector<int> tags;
};

class PopupLayerTest : public test::ScreenTest {
protected:
    PopupLayer* show(const std::string& message, bool okOnly, int tag = 7) {
        PopupLayer* popup = PopupLayer::createWithMessage(message, 1, okOnly);
        // Without art there is no dialog; null goes back to the caller and the scene stays as it
        // was.
        if (popup != nullptr) {
            popup->setTag(tag);
            popup->setDelegate(&delegate_);
            scene()->addChild(popup, PopupLayer::kZOrder);
        }
        return popup;
    }
    RecordingDelegate delegate_;
};

TEST_F(PopupLayerTest, ButtonsStandEitherSideOfTheCentreOrOkAloneInTheMiddle) {
    for (bool okOnly : {false, true}) {
        SCOPED_TRACE(okOnly ? "ok only" : "ok and cancel");
        PopupLayer* popup = show("Sure?", okOnly);
        ASSERT_NE(popup, nullptr);
        engine::NineSliceSprite* panel = popup->getPanel();
        // Button boxes are measured in the panel's own coordinates. With a panel 480 wide the
        // centre is 240, so OK starts at 270 and Cancel ends at 210, a gap of 60.
        const float centre = 0.5f * panel->getContentSize().width;
        auto* ok = find<engine::Button>(panel, PopupLayer::kTagOK);
        auto* cancel = find<engine::Button>(panel, PopupLayer::kTagCancel);
        ASSERT_NE(ok, nullptr);
        EXPECT_FLOAT_EQ(ok->getBoundingBox().minY(), 40);
        if (okOnly) {
            EXPECT_EQ(cancel, nullptr);
            EXPECT_FLOAT_EQ(ok->getBoundingBox().midX(), centre);
        } else {
            ASSERT_NE(cancel, nullptr);
            EXPECT_FLOAT_EQ(ok->getBoundingBox().minX(), centre + 30);
            EXPECT_FLOAT_EQ(cancel->getBoundingBox().maxX(), centre - 30);
            EXPECT_FLOAT_EQ(cancel->getBoundingBox().minY(), 40);
        }
        // Clears the scene so that the second layout is measured alone.
        popup->removeFromParent();
    }
}

// The panel's height is 0.3 of the visible height plus one line height for each line of the
// message as written. Wrapping comes afterwards and does not enlarge it further.
TEST_F(PopupLayerTest, PanelGrowsByTheUnwrappedTextThenTheTextWraps) {
    const float base = 0.3f * stage().getVisibleSize().height;
    const std::string longLine(200, 'w');
    const std::string words = "a message long enough to need more than one line inside the dialog panel here";
    struct Case {
        std::string message;
        // Counts explicit line breaks only: the three-line message adds three line heights, while
        // the long sentence adds one although it wraps.
        int grownLines;
    } cases[] = {{"one line", 1}, {"three\nexplicit\nlines", 3}, {words, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        PopupLayer* popup = show(c.message, true);
        ASSERT_NE(popup, nullptr);
        engine::Label* label = popup->getMessageLabel();
        const engine::Size panel = popup->getPanel()->getContentSize();
        EXPECT_FLOAT_EQ(panel.width, 480);
        EXPECT_NEAR(panel.height - base, c.grownLines * label->getLineHeight(), 0.5f);
        // For the 480 wide panel this is 432, which leaves a margin of 24 on either side of
        // centred text.
        EXPECT_FLOAT_EQ(label->getWrapWidth(), 0.9f * panel.width);
        EXPECT_FLOAT_EQ(label->getPositionY(), 0.6f * panel.height);
        popup->removeFromParent();
    }
    // The long line that did not fit wraps inside the panel.
    PopupLayer* popup = show(words, true);
    EXPECT_GT(popup->getMessageLabel()->getLines().size(), 1u);
}

TEST_F(PopupLayerTest, PanelDropsInFromAboveOvershootsAndSettles) {
    // No time is run here, so the first check sees the panel at its starting place, half its own
    // height above the top edge.
    PopupLayer* popup = show("Hello", true);
    const engine::Size visible = stage().getVisibleSize();
    engine::NineSliceSprite* panel = popup->getPanel();
    EXPECT_FLOAT_EQ(panel->getPositionY(), visible.height + 0.5f * panel->getContentSize().height);
    // At 0.25 s the panel has dropped past the middle to 0.4 of the height; by 0.4 s it has come
    // back up to 0.5.
    run(0.25);
    EXPECT_NEAR(panel->getPositionY(), 0.4f * visible.height, 0.5f);
    run(0.15);
    EXPECT_NEAR(panel->getPositionY(), 0.5f * visible.height, 0.5f);
    EXPECT_FLOAT_EQ(panel->getPositionX(), 0.5f * visible.width);
}

TEST_F(PopupLayerTest, ButtonsReportAfterTheClosingAnimationThenTheDialogGoes) {
    struct Case {
        int tag;
        const char* call;
    } cases[] = {{PopupLayer::kTagOK, "ok"}, {PopupLayer::kTagCancel, "exit"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Forgets the calls of the previous button, so the exact comparisons below see one call
        // each.
        delegate_ = {};
        // Clicks add up over the whole test, so each round compares with its own starting count.
        const size_t clicksBefore = clicks();
        PopupLayer* popup = show("Sure?", false, 42);
        run(0.5);
        tapButton(popup, c.tag);
        EXPECT_EQ(clicks(), clicksBefore + 1);
        // Tapping again while the panel slides out changes nothing.
        tapButton(popup, c.tag);
        run(0.35);
        // At 0.35 s the panel is still on its way out: no report yet and the dialog still in the
        // scene. The next 0.1 s brings both the report and the removal.
        EXPECT_TRUE(delegate_.calls.empty());
        EXPECT_EQ(popup->getParent(), scene());
        run(0.1);
        EXPECT_EQ(delegate_.calls, std::vector<std::string>{c.call});
        EXPECT_EQ(delegate_.attached, std::vector<bool>{true});
        EXPECT_EQ(delegate_.tags, std::vector<int>{42});
        EXPECT_EQ(scene()->getChildByTag(42), nullptr);
        EXPECT_EQ(clicks(), clicksBefore + 1);
    }
}

TEST_F(PopupLayerTest, TouchesAndKeysBeneathTheDialogAreSwallowed) {
    int pressed = 0;
    engine::Button* beneath = engine::Button::create("bt_back.png");
    beneath->setPosition(60, 60); // outside the panel
    beneath->setTouchHandler(
        [&](engine::Button*, engine::TouchPhase phase) { pressed += phase == engine::TouchPhase::Ended; });
    scene()->addChild(beneath);
    tap(beneath);
    // Proves that the button works uncovered; otherwise an unchanged count under the dialog would
    // mean nothing.
    ASSERT_EQ(pressed, 1);

    PopupLayer* popup = show("Sure?", false);
    run(0.5);
    tap(beneath);
    stage().getInput().tap(centreOf(popup->getPanel())); // the panel outside its buttons
    stage().getInput().keyPressed(engine::KeyCode::Back);
    stage().getInput().keyReleased(engine::KeyCode::Back);
    // Well beyond the 0.45 s a closing takes, so a dialog wrongly dismissed by the taps or the
    // Back key would be gone by now.
    run(1.0);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(popup->getParent(), scene());
    EXPECT_TRUE(delegate_.calls.empty());

    // Once the dialog is gone the screen beneath works again.
    tapButton(popup, PopupLayer::kTagOK);
    // Waits out the closing, since the dialog keeps blocking touches as long as it is in the
    // scene.
    run(0.5);
    tap(beneath);
    EXPECT_EQ(pressed, 2);
}

class PopupLayerWithoutArtTest : public PopupLayerTest {
protected:
    // SetUp runs after the constructor and before the test body, so this is where the atlas can
    // still be turned off.
    PopupLayerWithoutArtTest() { withAtlas_ = false; }
};

// Both button layouts are tried, because a dialog without button art could not be dismissed in
// either.
TEST_F(PopupLayerWithoutArtTest, MissingFramesGiveNoDialog) {
    EXPECT_EQ(PopupLayer::createWithMessage("Sure?", 1, false), nullptr);
    EXPECT_EQ(PopupLayer::createWithMessage("Sure?", 1, true), nullptr);
}

} // namespace
} // namespace vexbolt
