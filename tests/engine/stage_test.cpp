#include "engine/stage.h"

#include <atomic>
#include <thread>

#include "stage_fixture.h"

namespace {

using vexbolt::test::StageTest;

class StageBehaviourTest : public StageTest {};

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
    int ticksAtSwap = oldTicks;
    step(0.25f);
    EXPECT_FALSE(stage().isInTransition());
    EXPECT_EQ(stage().getFadeAlpha(), 0.0f);
    EXPECT_EQ(oldTicks, ticksAtSwap);
    EXPECT_TRUE(next->isRunning());
}

TEST_F(StageBehaviourTest, TouchesAreIgnoredDuringTheFade) {
    stage().replaceScene(engine::Scene::create(), 0.5f);
    EXPECT_FALSE(stage().getInput().isEnabled());
    step(0.5f);
    EXPECT_TRUE(stage().getInput().isEnabled());
}

TEST_F(StageBehaviourTest, MainThreadQueueRunsAtTheStartOfTheNextFrame) {
    std::atomic<int> ran{0};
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
    step(0.1f, 3);
    EXPECT_EQ(ticks, 0);
    stage().startAnimation();
    step(0.1f, 3);
    EXPECT_EQ(ticks, 3);
}

TEST_F(StageBehaviourTest, AutoreleasedObjectsDieAfterTheFrame) {
    engine::RefPtr<engine::Node> watched;
    engine::Node* node = engine::Node::create();
    watched = node;
    EXPECT_EQ(node->referenceCount(), 2u);
    step(0.016f);
    EXPECT_EQ(node->referenceCount(), 1u);
}

} // namespace
