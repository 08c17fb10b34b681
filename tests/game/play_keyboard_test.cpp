/*
 * Builds the on-screen keyboard on a bare layer and works it in two ways: by taps sent through the
 * stage's input and by the keyboard's own press() and release(). Character keys report to a
 * callback that records each touch and drives the preview, while shift and the number key switch
 * between the letter, capital and symbol panels and are not recorded. The recorded order of
 * touches is what proves that a held key is lifted before the next one goes down. The last test
 * places the same keys in areas of different width.
 */
#include "gameplay/PlayKeyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/node.h"
#include "engine/stage.h"
#include "gameplay_fixture.h"

namespace vexbolt {
namespace {

using engine::Button;
using engine::TouchPhase;

// A keyboard built on a bare layer over the whole visible area; its character keys report every
// touch and show and lift their preview as the play screen has them do.
class PlayKeyboardTest : public test::GameplayTest {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        layer_ = engine::Layer::create();
        scene()->addChild(layer_);
        const engine::Stage& stage = engine::Stage::instance();
        // The last argument is asked again as keys are used, so a test can set live_ to false
        // after the build and see the switch keys stop.
        keyboard_.build(
            layer_, engine::Rect(stage.getVisibleOrigin(), stage.getVisibleSize()),
            [this](Button* key, TouchPhase phase) {
                // Recorded before the preview is touched, so the list holds the phases in the
                // order they arrived.
                touches_.push_back({key->getName(), phase});
                if (phase == TouchPhase::Began) {
                    keyboard_.showPreview(key);
                } else if (phase == TouchPhase::Ended) {
                    keyboard_.keyLifted(key);
                }
            },
            [this] { return live_; });
    }
    void tap(const engine::Node* node) {
        const engine::Size size = node->getContentSize();
        // The centre is worked out in the node's own space and then converted, which gives the
        // right spot for nodes nested at any depth.
        stage().getInput().tap(node->convertToWorldSpace({size.width / 2, size.height / 2}));
    }
    bool showing(const engine::Node* panel) const { return panel->isVisible(); }

    struct TouchSeen {
        std::string key;
        TouchPhase phase;
        // Lets gtest compare single records and whole vectors of them.
        bool operator==(const TouchSeen&) const = default;
    };
    engine::Layer* layer_ = nullptr;
    PlayKeyboard keyboard_;
    std::vector<TouchSeen> touches_;
    bool live_ = true;
};

TEST_F(PlayKeyboardTest, EveryCharacterHasOneKeyOnItsPanelAndOthersHaveNone) {
    struct Case {
        const char* character;
        engine::Node* panel;
    };
    for (const Case& c : {Case{"q", keyboard_.getLetterPanel()}, Case{"Q", keyboard_.getCapitalsPanel()},
                          Case{"@", keyboard_.getSymbolsPanel()}, Case{"7", keyboard_.getSymbolsPanel()}}) {
        Button* key = keyboard_.keyForCharacter(c.character);
        ASSERT_NE(key, nullptr) << c.character;
        EXPECT_EQ(key->getParent(), c.panel) << c.character;
    }
    // A percent sign, an empty string, two characters and a two-byte letter each have no key; the
    // lookup answers null and does not fall back to a near match.
    for (const char* missing : {"%", "", "qq", "\xc3\xa9"}) {
        EXPECT_EQ(keyboard_.keyForCharacter(missing), nullptr) << missing;
    }
    EXPECT_EQ(PlayKeyboard().keyForCharacter("q"), nullptr) << "nothing before the keyboard is built";
    EXPECT_EQ(keyboard_.getLetters().size() + keyboard_.getCapitals().size() + keyboard_.getSymbols().size(),
              26u + 26u + 27u);
}

// A held press of a capital taps shift first; lifting it returns the keyboard to letters. A second
// press lifts the first key before it touches the next one.
TEST_F(PlayKeyboardTest, AHeldPressShowsTheKeysPanelAndLiftsTheHeldKeyFirst) {
    ASSERT_TRUE(keyboard_.press("Q"));
    EXPECT_TRUE(keyboard_.isHolding());
    EXPECT_TRUE(showing(keyboard_.getCapitalsPanel()));
    Button* q = keyboard_.keyForCharacter("Q");
    EXPECT_NE(q->getChildByTag(PlayKeyboard::kTagPreview), nullptr);
    // Shift is dimmed while the capitals are shown and turns white again once the letters return.
    EXPECT_EQ(keyboard_.getShiftKey()->getColor(), (engine::Color3B{166, 166, 166}));
    // The order matters here: lifting "Q" first brings back the letter panel, and only then is "a"
    // on a visible panel and able to take the touch.
    ASSERT_TRUE(keyboard_.press("a"));
    EXPECT_EQ(q->getChildByTag(PlayKeyboard::kTagPreview), nullptr);
    EXPECT_TRUE(showing(keyboard_.getLetterPanel())) << "one capital, then letters again";
    EXPECT_EQ(keyboard_.getShiftKey()->getColor(), engine::Color3B::white());
    // The shift tap that opened the capitals is missing from the list, because only character keys
    // report their touches.
    const std::vector<TouchSeen> seen{
        {"Q", TouchPhase::Began}, {"Q", TouchPhase::Ended}, {"a", TouchPhase::Began}};
    EXPECT_EQ(touches_, seen);
    keyboard_.release();
    EXPECT_FALSE(keyboard_.isHolding());
    EXPECT_EQ(touches_.back(), (TouchSeen{"a", TouchPhase::Ended}));
    keyboard_.release(); // nothing held: nothing touched
    // Three touches from the two presses plus the one that lifted "a"; the second release added
    // none.
    EXPECT_EQ(touches_.size(), 4u);
}

TEST_F(PlayKeyboardTest, SwitchKeysWorkOnlyWhileTheKeyboardIsLive) {
    tap(keyboard_.getNumberKey());
    EXPECT_TRUE(showing(keyboard_.getSymbolsPanel()));
    // The label names where the next tap leads, not what is shown now: "abc" over the symbols and
    // "123" over the letters.
    EXPECT_EQ(keyboard_.getNumberKey()->getChildByTag<engine::Label>(1)->getString(), "abc");
    tap(keyboard_.getShiftKey());
    EXPECT_TRUE(showing(keyboard_.getLetterPanel())) << "shift leads back from the symbols";
    EXPECT_EQ(keyboard_.getNumberKey()->getChildByTag<engine::Label>(1)->getString(), "123");
    live_ = false;
    // With the keyboard live, shift on the letter panel would bring up the capitals, so staying on
    // the letters shows that the tap was ignored.
    tap(keyboard_.getShiftKey());
    EXPECT_TRUE(showing(keyboard_.getLetterPanel()));
}

TEST_F(PlayKeyboardTest, ACoveredOrDisabledKeyCannotBePressed) {
    keyboard_.keyForCharacter("w")->setEnabled(false);
    // A disabled key and a character without a key are both refused before any touch is sent, so
    // nothing is recorded.
    EXPECT_FALSE(keyboard_.press("w"));
    EXPECT_FALSE(keyboard_.press("%"));
    EXPECT_TRUE(touches_.empty());

    // An overlay's guard over everything.
    engine::Layer* overlay = engine::Layer::create();
    engine::TouchListener* guard = engine::TouchListener::create();
    // Claims each touch that reaches it. Together with the modal flag this makes the keys below
    // count as covered, so pressableKeyFor() finds none.
    guard->onTouchBegan = [](const engine::Touch&) { return true; };
    guard->swallowTouches = true;
    guard->modal = true;
    stage().getInput().addTouchListener(guard, overlay);
    scene()->addChild(overlay, 100);
    EXPECT_EQ(keyboard_.pressableKeyFor("q"), nullptr);
    EXPECT_FALSE(keyboard_.press("q"));
    EXPECT_FALSE(keyboard_.isHolding());
    overlay->removeFromParent();
    // The guard was registered for the overlay and goes with it. The press also works because the
    // refused one left no key held.
    EXPECT_TRUE(keyboard_.press("q"));
}

// A new visible area (a resized window) fits the same keys to it: the keyboard as wide as the
// screen up to a tablet's width and centred, its top row spanning the panel, the switch keys at
// its ends.
TEST_F(PlayKeyboardTest, PlacingFitsTheSameKeysToANewWidth) {
    Button* q = keyboard_.keyForCharacter("q");
    // One width below the limit of 900 and one above it. At 2000 the panel is 900 wide and centred
    // on 1050, so it runs from 600 to 1500, with shift starting at 608 and the number key ending
    // at 1492.
    for (float width : {400.0f, 2000.0f}) {
        keyboard_.place(engine::Rect(50, 0, width, 1136));
        SCOPED_TRACE(width);
        const engine::Rect panel = keyboard_.getLetterPanel()->getBoundingBox();
        EXPECT_FLOAT_EQ(panel.size.width, std::min(width, 900.0f));
        EXPECT_FLOAT_EQ(panel.midX(), 50 + width / 2);
        EXPECT_EQ(keyboard_.keyForCharacter("q"), q) << "the keys are kept, not made again";
        // A bounding box is given in the space of the node's parent. The letter keys are therefore
        // measured from the panel's left edge, while shift and the number key below are compared
        // with the panel's own box.
        const engine::Rect first = q->getBoundingBox();
        const engine::Rect last = keyboard_.keyForCharacter("p")->getBoundingBox();
        EXPECT_NEAR(first.minX(), 0, 0.01f) << "in the panel's space";
        EXPECT_NEAR(last.maxX(), panel.size.width, 0.01f);
        EXPECT_NEAR(keyboard_.getShiftKey()->getBoundingBox().minX(), panel.minX() + 8, 0.01f);
        EXPECT_NEAR(keyboard_.getNumberKey()->getBoundingBox().maxX(), panel.maxX() - 8, 0.01f);
        // The height is a share of the area's height alone, so it is the same for both widths.
        EXPECT_FLOAT_EQ(keyboard_.top(), 1136 * PlayKeyboard::kPanelHeightShare);
    }
}

} // namespace
} // namespace vexbolt
