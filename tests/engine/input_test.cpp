/*
 * Feeds touches and keys straight into the stage's input dispatcher and checks which listeners
 * hear them and in what order. Touch targets append a line per phase to one shared log, so
 * comparing the log shows both who was called and when. Nodes with a higher z are drawn later and
 * asked first. Other tests hide, remove or cover nodes to see which of them drop out.
 */
#include "engine/input.h"

#include <string>
#include <vector>

#include "stage_fixture.h"

namespace {

using vexbolt::test::StageTest;

class InputTest : public StageTest {
protected:
    engine::InputDispatcher& input() { return stage().getInput(); }

    // A 100x100 node at (x, y) whose listener logs its phases under `name`.
    engine::Node* addTarget(engine::Node* parent, const std::string& name, float x, float y, int z,
                            bool swallow, bool claim = true) {
        engine::Node* node = engine::Node::create();
        node->setContentSize({100, 100});
        node->setPosition(x, y);
        parent->addChild(node, z);
        engine::TouchListener* listener = engine::TouchListener::create();
        listener->swallowTouches = swallow;
        listener->onTouchBegan = [this, name, node, claim](const engine::Touch& touch) {
            // Converting first lets one fixed rectangle serve every position: a touch at (60, 60)
            // on a node at (50, 50) becomes (10, 10).
            engine::Vec2 local = node->convertToNodeSpace(touch.location);
            bool inside = engine::Rect(0, 0, 100, 100).containsPoint(local);
            if (inside) {
                log_.push_back(name + " began");
            }
            // The result is the claim, and only claimers hear the later phases. "began" is logged
            // before a refusal, so a listener that was asked and declined still shows up.
            return inside && claim;
        };
        // The later phases do not test the position, because a claimed touch stays with its
        // listener even outside the node.
        listener->onTouchMoved = [this, name](const engine::Touch&) { log_.push_back(name + " moved"); };
        listener->onTouchEnded = [this, name](const engine::Touch&) { log_.push_back(name + " ended"); };
        listener->onTouchCancelled = [this, name](const engine::Touch&) {
            log_.push_back(name + " cancelled");
        };
        input().addTouchListener(listener, node);
        return node;
    }
    std::vector<std::string> log_;
};

TEST_F(InputTest, TopmostSwallowingListenerTakesTheTouch) {
    addTarget(scene(), "bottom", 0, 0, 0, true);
    addTarget(scene(), "top", 50, 50, 1, true);
    // (60, 60) lies in both squares. The bottom node must not even log "began", because a
    // swallowed touch is not offered further down.
    input().touchBegan({60, 60});
    input().touchMoved({70, 70});
    input().touchEnded({70, 70});
    EXPECT_EQ(log_, (std::vector<std::string>{"top began", "top moved", "top ended"}));

    log_.clear();
    input().tap({10, 10}); // only the bottom node is there
    EXPECT_EQ(log_, (std::vector<std::string>{"bottom began", "bottom ended"}));
}

TEST_F(InputTest, NonSwallowingClaimLetsTheTouchThroughAndRefusalPassesIt) {
    addTarget(scene(), "bottom", 0, 0, 0, true);
    addTarget(scene(), "middle", 0, 0, 1, false);
    addTarget(scene(), "top", 0, 0, 2, true, /*claim=*/false);
    // The top listener refuses, so its swallow flag has no effect. The middle one claims without
    // swallowing, the bottom one claims as well, and both hear the end in the order they were
    // asked.
    input().tap({50, 50});
    EXPECT_EQ(log_, (std::vector<std::string>{"top began", "middle began", "bottom began", "middle ended",
                                              "bottom ended"}));
}

TEST_F(InputTest, InvisibleAncestorOrNodeOffSceneGetsNothing) {
    engine::Node* hidden = engine::Node::create();
    scene()->addChild(hidden, 5);
    addTarget(hidden, "hidden child", 0, 0, 0, true);
    addTarget(scene(), "visible", 0, 0, 0, true);
    // Only the parent is hidden. The child would otherwise lie above "visible" and swallow the
    // tap, so the dispatcher has to look at ancestors too.
    hidden->setVisible(false);
    input().tap({50, 50});
    EXPECT_EQ(log_, (std::vector<std::string>{"visible began", "visible ended"}));

    log_.clear();
    engine::Node* offScene = engine::Node::create();
    addTarget(offScene, "orphan", 0, 0, 0, true);
    // Takes "visible" out as well; otherwise it would answer the tap and the log could not stay
    // empty.
    scene()->removeAllChildren();
    input().tap({50, 50});
    EXPECT_TRUE(log_.empty());
}

TEST_F(InputTest, RemovingTheClaimerMidTouchIsSafe) {
    engine::Node* node = addTarget(scene(), "target", 0, 0, 0, true);
    input().touchBegan({50, 50});
    // Leaving the scene drops the listener in mid-touch: neither "ended" nor "cancelled" follows,
    // and the listener count falls to zero.
    node->removeFromParent();
    input().touchEnded({50, 50});
    EXPECT_EQ(log_, (std::vector<std::string>{"target began"}));
    EXPECT_EQ(input().touchListenerCount(), 0u);
}

TEST_F(InputTest, KeyListenersHearReleasesWhileTheirNodeRuns) {
    engine::Node* node = engine::Node::create();
    scene()->addChild(node);
    std::vector<engine::KeyCode> released;
    input().addKeyListener(node, [&](engine::KeyCode key) { released.push_back(key); });
    // The press must leave no entry, so three key events give only two in the list.
    input().keyPressed(engine::KeyCode::Back);
    input().keyReleased(engine::KeyCode::Back);
    input().keyReleased(engine::keyForChar('a'));
    EXPECT_EQ(released, (std::vector<engine::KeyCode>{engine::KeyCode::Back, engine::keyForChar('a')}));
    node->removeFromParent();
    input().keyReleased(engine::KeyCode::Back);
    EXPECT_EQ(released.size(), 2u);
}

// The topmost overlay guard (a modal listener) covers everything drawn under it, but not its own
// children; a hidden or disabled guard covers nothing.
TEST_F(InputTest, ModalNodesCoverWhatIsDrawnUnderThem) {
    engine::Node* screen = addTarget(scene(), "screen", 0, 0, 0, true);
    engine::Node* key = engine::Node::create();
    screen->addChild(key);
    EXPECT_EQ(input().topModalNode(), nullptr);
    EXPECT_FALSE(input().isCovered(key));

    engine::Node* overlay = engine::Node::create();
    screen->addChild(overlay, 5);
    engine::TouchListener* guard = engine::TouchListener::create();
    guard->modal = true;
    input().addTouchListener(guard, overlay);
    engine::Node* button = engine::Node::create();
    overlay->addChild(button);
    // The dialog is a sibling of screen with z 9 against 0, so it is drawn over the whole screen
    // subtree, including the overlay, whose z of 5 counts only among screen's children.
    engine::Node* dialog = engine::Node::create();
    scene()->addChild(dialog, 9);
    engine::TouchListener* dialogGuard = engine::TouchListener::create();
    dialogGuard->modal = true;
    input().addTouchListener(dialogGuard, dialog);

    EXPECT_EQ(input().topModalNode(), dialog);
    EXPECT_TRUE(input().isCovered(button)) << "the dialog stands over the overlay";
    dialog->setVisible(false);
    EXPECT_EQ(input().topModalNode(), overlay);
    EXPECT_FALSE(input().isCovered(button));
    // With the dialog hidden, the overlay's guard covers key, its sibling drawn below, but not
    // button, which is its own child.
    EXPECT_TRUE(input().isCovered(key));
    // The dialog is still hidden, so disabling this guard leaves no active one.
    guard->enabled = false;
    EXPECT_FALSE(input().isCovered(key));
}

} // namespace
