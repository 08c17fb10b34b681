/*
 * Drives the stage by hand: a test sets up scenes, timers, queued work or a resize, calls step()
 * with a frame time of its choice, and reads the stage's state back. Because the test picks the
 * frame times, fades and timers can be checked against exact values. Callbacks report through
 * local counters and lists that they capture by reference. Scene changes without a fade and
 * resizes are checked straight after the call, with no frame in between.
 */
#include "engine/stage.h"

#include <atomic>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/action.h"
#include "engine/input.h"
#include "stage_fixture.h"

namespace {

using vexbolt::test::StageTest;

class StageBehaviourTest : public StageTest {};

// The height stays 1136 and the width follows the frame's shape: 1136 * 1080 / 1920 = 639 and 1136
// * 768 / 1024 = 852. Frames of the same shape share a design size, so 450 x 800 gives 639 as
// well.
TEST_F(StageBehaviourTest, DesignWidthKeepsTheFixedHeight) {
    struct Case {
        engine::Size frame;
        float width;
    };
    const Case cases[] = {
        {{1080, 1920}, 639}, {{1080, 2160}, 568}, {{768, 1024}, 852}, {{640, 1136}, 640}, {{450, 800}, 639}};
    for (const Case& c : cases) {
        engine::Size design = engine::Stage::designSizeForFrame(c.frame);
        EXPECT_EQ(design.width, c.width) << c.frame.width << "x" << c.frame.height;
        EXPECT_EQ(design.height, 1136);
    }
    stage().setFrameSize({1080, 2160});
    EXPECT_EQ(stage().getVisibleSize(), engine::Size(568, 1136));
}

// The 0.5 s fade has two halves of 0.25 s: alpha climbs to 1 over the old scene, the scenes swap,
// and alpha falls back to 0 over the new one. After 0.125 s it is therefore 0.125 / 0.25 = 0.5.
TEST_F(StageBehaviourTest, ReplaceSceneFadesThroughBlackAndStopsTheOldScenesTimers) {
    engine::Scene* old = scene();
    int oldTicks = 0;
    old->schedule([&](float) { ++oldTicks; }, 0.0f, "tick");
    engine::RefPtr<engine::Scene> next = engine::Scene::create();
    stage().replaceScene(next, 0.5f);
    EXPECT_TRUE(stage().isInTransition());

    step(0.125f);
    EXPECT_FLOAT_EQ(stage().getFadeAlpha(), 0.5f);
    EXPECT_EQ(stage().getRunningScene(), old);
    step(0.125f); // half-way: the new scene takes over under full black
    EXPECT_EQ(stage().getRunningScene(), next.get());
    EXPECT_FLOAT_EQ(stage().getFadeAlpha(), 1.0f);
    // Sampled after the swap frame, so it makes no difference whether the old timer still ran in
    // that frame; only a later tick fails the test.
    int ticksAtSwap = oldTicks;
    step(0.25f);
    EXPECT_FALSE(stage().isInTransition());
    EXPECT_EQ(stage().getFadeAlpha(), 0.0f);
    EXPECT_EQ(oldTicks, ticksAtSwap);
    EXPECT_TRUE(next->isRunning());
}

// A node that outlives the reset (held elsewhere, as a leaked test object would be) keeps none of
// its timers, actions or listeners once it shows again, and the frame is back to its first size.
TEST_F(StageBehaviourTest, ResetForTestingForgetsTimersActionsListenersAndTheFrameSize) {
    engine::RefPtr<engine::Node> survivor(engine::Node::create()); // in no scene yet
    int ticks = 0;
    int keys = 0;
    survivor->schedule([&](float) { ++ticks; }, 0.0f, "tick");
    survivor->runAction(engine::DelayTime::create(10));
    stage().getInput().addKeyListener(survivor.get(), [&](engine::KeyCode) { ++keys; });
    stage().setFrameSize({1080, 2160});
    // The queued task adds to the same counter as the timer, so the final zero also shows that the
    // reset emptied the main-thread queue.
    stage().performInMainThread([&] { ++ticks; });

    engine::Stage::resetForTesting();
    EXPECT_EQ(stage().getScheduler().timerCount(), 0u);
    EXPECT_EQ(stage().getActionManager().runningActionCount(survivor.get()), 0u);
    EXPECT_EQ(stage().getFrameSize(), engine::Size(640, 1136));

    // The survivor has to enter a running scene, and a frame and a key have to follow, before the
    // zero counts mean anything: a timer or listener left over from before the reset would get its
    // chance to fire here.
    engine::RefPtr<engine::Scene> next(engine::Scene::create());
    stage().runWithScene(next.get());
    next->addChild(survivor.get());
    stage().step(0.1f);
    stage().getInput().keyReleased(engine::KeyCode::Back);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(keys, 0);
    // The fixture's scene_ is set to the scene that now runs, in place of the one from before the
    // reset.
    scene_ = next.get();
}

TEST_F(StageBehaviourTest, TouchesAreIgnoredDuringTheFade) {
    stage().replaceScene(engine::Scene::create(), 0.5f);
    EXPECT_FALSE(stage().getInput().isEnabled());
    step(0.5f);
    EXPECT_TRUE(stage().getInput().isEnabled());
}

TEST_F(StageBehaviourTest, MainThreadQueueRunsAtTheStartOfTheNextFrame) {
    std::atomic<int> ran{0};
    // Tasks are queued from a second thread while this one waits. The join makes sure that all 100
    // are in the queue before the first check, so a zero there means they wait for a frame.
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            stage().performInMainThread([&] { ++ran; });
        }
    });
    worker.join();
    EXPECT_EQ(ran, 0);
    step(0.016f);
    EXPECT_EQ(ran, 100);
}

TEST_F(StageBehaviourTest, StoppedLoopDoesNothingUntilStarted) {
    int ticks = 0;
    scene()->schedule([&](float) { ++ticks; }, 0.0f, "tick");
    stage().stopAnimation();
    // Three frames pass while the loop is stopped. They are not made up for later: the three
    // frames after the start give 3 ticks, not 6.
    step(0.1f, 3);
    EXPECT_EQ(ticks, 0);
    stage().startAnimation();
    step(0.1f, 3);
    EXPECT_EQ(ticks, 3);
}

TEST_F(StageBehaviourTest, AutoreleasedObjectsDieAfterTheFrame) {
    engine::RefPtr<engine::Node> watched;
    // One reference belongs to the autorelease pool and one to `watched`. The frame's end releases
    // the pool's, and `watched` keeps the node alive so that its count can still be read.
    engine::Node* node = engine::Node::create();
    watched = node;
    EXPECT_EQ(node->referenceCount(), 2u);
    step(0.016f);
    EXPECT_EQ(node->referenceCount(), 1u);
}

// The redraw flag: raised by a change to anything drawn, by input and by scene changes; left down
// by setters that change nothing and by frames in which nothing happened.
TEST_F(StageBehaviourTest, RedrawFlagFollowsChangesOnly) {
    engine::Node* node = engine::Node::create();
    scene()->addChild(node);
    // Lowers the flag and reports whether it went down, so that a raised flag afterwards can only
    // come from the change under test.
    auto settled = [&] {
        stage().markDrawn();
        return !stage().needsRedraw();
    };
    ASSERT_TRUE(settled());
    step(0.5f);
    EXPECT_FALSE(stage().needsRedraw()) << "a frame with nothing happening";

    // The order matters: the children removed were added by the entry before, and the scene change
    // comes last because it replaces the scene that holds `node`.
    const std::function<void()> changes[] = {
        [&] { node->setPosition(1, 2); },
        [&] { node->setScale(2); },
        [&] { node->setVisible(false); },
        [&] { node->setOpacity(10); },
        [&] { node->addChild(engine::Node::create()); },
        [&] { node->removeAllChildren(); },
        [&] { stage().getInput().keyPressed(engine::KeyCode::Enter); },
        [&] {
            stage().getInput().tap({5, 5});
        },
        [&] {
            node->runAction(engine::MoveBy::create(1, {5, 0}));
            step(0.1f);
        },
        [&] { stage().replaceScene(engine::Scene::create()); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        ASSERT_TRUE(settled());
        changes[i]();
        EXPECT_TRUE(stage().needsRedraw()) << "change " << i;
    }
    // The former node belonged to the replaced scene, so a new one goes into the running scene.
    // Its position is set once before the flag is lowered, which makes the second, equal call a
    // change of nothing.
    node = engine::Node::create();
    stage().getRunningScene()->addChild(node);
    node->setPosition(1, 2);
    ASSERT_TRUE(settled());
    node->setPosition(1, 2);
    node->setVisible(true);
    EXPECT_FALSE(stage().needsRedraw()) << "setters that change nothing";
    EXPECT_GT(stage().getFramesDrawn(), 0u);
}

// A resize gives the design area the frame's shape at once and lays out the running scene again:
// the scene and its full-screen layers take the new visible size, each node's rules run, parents'
// before-children rules first and after-children rules last, and a rule may add children.
TEST_F(StageBehaviourTest, ResizeLaysOutTheRunningSceneAtOnce) {
    // Starting at 639 wide means that the 1278 expected further down can only come from the
    // resize.
    stage().setFrameSize({450, 800}); // 639 x 1136
    engine::Scene* scene = engine::Scene::create();
    engine::Layer* layer = engine::Layer::create();
    engine::ColorLayer* strip = engine::ColorLayer::create({0, 0, 0, 255}, 100, 40);
    engine::Node* panel = engine::Node::create();
    scene->addChild(layer);
    layer->addChild(strip);
    layer->addChild(panel);
    std::vector<std::string> order;
    panel->addLayoutRule([&](engine::Node* node) {
        order.push_back("panel before, parent " +
                        std::to_string(static_cast<int>(node->getParent()->getContentSize().width)));
        node->setPositionX(0.5f * node->getParent()->getContentSize().width);
        // Adds the child on the first layout only. Since this rule runs before the children are
        // visited, the new child's own rule still runs in the same pass, between the panel's two
        // rules.
        if (node->getChildrenCount() == 0) {
            engine::Node* added = engine::Node::create();
            added->addLayoutRule([&](engine::Node*) { order.push_back("added"); });
            node->addChild(added);
        }
    });
    panel->addLayoutRule([&](engine::Node*) { order.push_back("panel after"); },
                         engine::Node::LayoutPass::AfterChildren);
    stage().replaceScene(scene);

    stage().resizeFrame({450, 800});
    EXPECT_TRUE(order.empty()) << "the same shape lays out nothing";
    stage().resizeFrame({900, 800}); // 1278 wide
    EXPECT_TRUE(stage().isFrameSizeAdopted());
    EXPECT_EQ(stage().getVisibleSize(), engine::Size(1278, 1136));
    EXPECT_EQ(scene->getContentSize(), engine::Size(1278, 1136));
    EXPECT_EQ(layer->getContentSize(), engine::Size(1278, 1136));
    EXPECT_EQ(strip->getContentSize(), engine::Size(100, 40)) << "a layer of its own size keeps it";
    EXPECT_FLOAT_EQ(panel->getPositionX(), 639);
    EXPECT_EQ(order, (std::vector<std::string>{"panel before, parent 1278", "added", "panel after"}));
    EXPECT_FLOAT_EQ(stage().designToFrame().a, 1);

    // 800 high and 300 wide gives 1136 * 300 / 800 = 426, and the panel moves to half of that,
    // 213. "added" appears once because the panel already has its child.
    order.clear();
    stage().resizeFrame({300, 800}); // 426 wide
    EXPECT_FLOAT_EQ(panel->getPositionX(), 213);
    EXPECT_EQ(order, (std::vector<std::string>{"panel before, parent 426", "added", "panel after"}));
}

} // namespace
