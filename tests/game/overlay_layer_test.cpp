/*
 * Sends taps through the stage's input to a minimal overlay and checks who hears them: its own
 * button, its backdrop or the screen beneath. Each test opens the overlay above the scene's other
 * nodes, then closes it at once, closes it with an animation or only marks it as closing. The
 * probe's counters show what the overlay received, and the input's modal node shows whether it
 * still blocks the screen. Those two can differ: an overlay that is closing ignores taps on its
 * button yet still covers what lies below.
 */
#include "screens/OverlayLayer.h"

#include <vector>

#include "screens/ScreenKit.h"
#include "screens_test_support.h"

namespace vexbolt {
namespace {

// The smallest overlay: a panel holding one button whose tap counts, and a record of what the
// backdrop heard.
class ProbeOverlay : public OverlayLayer {
public:
    static constexpr int kTagButton = 1;

    static ProbeOverlay* create() {
        auto* overlay = new ProbeOverlay();
        return engine::createWithInit(overlay, overlay->build());
    }

    using OverlayLayer::close;
    using OverlayLayer::startClosing;

    engine::Node* panel = nullptr;
    engine::Button* button = nullptr;
    int taps = 0;
    std::vector<engine::Vec2> backdropEnds;

protected:
    void onBackdropTouchEnded(const engine::Touch& touch) override { backdropEnds.push_back(touch.location); }

private:
    bool build() {
        if (!initOverlay({0, 0, 0, 150})) {
            return false;
        }
        panel = engine::Node::create();
        panel->setContentSize(getContentSize());
        addChild(panel);
        button = addButton(panel, "bt_ok.png", kTagButton, tapHandler([this](engine::Button*) { ++taps; }));
        if (button == nullptr) {
            return false;
        }
        button->setPosition(320, 568);
        return true;
    }
};

class OverlayLayerTest : public test::ScreenTest {
protected:
    // A button on the screen under the overlay, counting its taps.
    engine::Button* addScreenButton(int& pressed) {
        engine::Button* beneath =
            addButton(scene(), "bt_cancel.png", 7, [&pressed](engine::Button*, engine::TouchPhase phase) {
                // Adds 1 for Ended and 0 for the other phases, so a full tap counts once.
                pressed += phase == engine::TouchPhase::Ended;
            });
        beneath->setPosition(100, 100);
        return beneath;
    }
    ProbeOverlay* open() {
        ProbeOverlay* overlay = ProbeOverlay::create();
        // The z-order of 10 puts the overlay above the screen button, which is added without one.
        scene()->addChild(overlay, 10);
        return overlay;
    }
};

TEST_F(OverlayLayerTest, TakesEveryTouchBelowItAndIsTheKeyScopeUntilItGoes) {
    int pressed = 0;
    engine::Button* beneath = addScreenButton(pressed);
    tap(beneath);
    ASSERT_EQ(pressed, 1);

    ProbeOverlay* overlay = open();
    tap(beneath);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(overlay->backdropEnds.size(), 1u) << "the touch ended on the backdrop";
    EXPECT_EQ(stage().getInput().topModalNode(), overlay);
    EXPECT_TRUE(stage().getInput().isCovered(beneath));

    // A tap on the overlay's own button is the button's, not the backdrop's.
    tap(overlay->button);
    EXPECT_EQ(overlay->taps, 1);
    EXPECT_EQ(overlay->backdropEnds.size(), 1u);

    // Without arguments the close has no animation: the parent is gone on the next line, with no
    // frames run in between.
    overlay->close();
    EXPECT_EQ(overlay->getParent(), nullptr);
    EXPECT_EQ(stage().getInput().topModalNode(), nullptr);
    tap(beneath);
    EXPECT_EQ(pressed, 2);
}

TEST_F(OverlayLayerTest, ATapClicksOnceAndActsOnlyOnTouchEnded) {
    ProbeOverlay* overlay = open();
    const engine::Vec2 at = centreOf(overlay->button);
    stage().getInput().touchBegan(at);
    EXPECT_EQ(overlay->taps, 0);
    EXPECT_EQ(clicks(), 0u);
    stage().getInput().touchEnded(at);
    EXPECT_EQ(overlay->taps, 1);
    EXPECT_EQ(clicks(), 1u);
}

TEST_F(OverlayLayerTest, ClosesOnceAndIgnoresTapsWhileItLeaves) {
    ProbeOverlay* overlay = open();
    // Stands for an outside owner. The callback below clears it before the removal, so the raw
    // pointer is not read once the frames have run, and the last check counts the scene's children
    // instead.
    engine::RefPtr<ProbeOverlay> held(overlay);
    int told = 0;
    // The one telling the outside drops its reference: the overlay must live until it is detached.
    auto beforeRemove = [&] {
        ++told;
        EXPECT_NE(overlay->getParent(), nullptr);
        held = nullptr;
    };
    ASSERT_TRUE(overlay->close(overlay->panel, popOut, beforeRemove));
    EXPECT_TRUE(overlay->isClosing());
    // Refused because the first close is under way. The callback passed here is dropped too, which
    // is why told ends at 1 and not 2.
    EXPECT_FALSE(overlay->close(overlay->panel, popOut, beforeRemove));
    EXPECT_FALSE(overlay->startClosing());

    tap(overlay->button);
    EXPECT_EQ(overlay->taps, 0);
    EXPECT_EQ(clicks(), 0u);

    run(0.5); // the pop-out, then the removal
    EXPECT_EQ(told, 1);
    EXPECT_EQ(scene()->getChildrenCount(), 0u);
}

TEST_F(OverlayLayerTest, AnOverlayLeavingWithItsSceneStaysButTakesNoMoreTaps) {
    ProbeOverlay* overlay = open();
    // Only marks the overlay as closing. Nothing removes it afterwards, so its parent is still the
    // scene, as suits an overlay that goes away together with its scene.
    EXPECT_TRUE(overlay->startClosing());
    tap(overlay->button);
    EXPECT_EQ(overlay->taps, 0);
    EXPECT_EQ(overlay->getParent(), scene());
    // It still guards the screen while it stands.
    EXPECT_EQ(stage().getInput().topModalNode(), overlay);
}

} // namespace
} // namespace vexbolt
