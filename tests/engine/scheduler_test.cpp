/*
 * Checks node timers, per-frame updates and their pausing by stepping the stage with fixed time
 * steps, so no real time is involved. Tests attach nodes to the running scene, schedule callbacks
 * under a string key, advance with step(dt, frames) and count the calls. The later tests change
 * the schedule or the tree from inside a callback, or pause and detach nodes, to pin down what
 * happens to time already counted.
 */
#include "engine/scheduler.h"

#include "engine/action.h"

#include <vector>

#include "stage_fixture.h"

namespace {

using vexbolt::test::StageTest;

class SchedulerTest : public StageTest {
protected:
    // The scene owns the node, so the returned pointer is good while the node stays attached,
    // unless the caller holds its own reference.
    engine::Node* addNode() {
        engine::Node* node = engine::Node::create();
        scene()->addChild(node);
        return node;
    }
    std::vector<double> calls_;
    void record() { calls_.push_back(stage().getTotalTime()); }
};

TEST_F(SchedulerTest, OnceTimerFiresOnceAfterItsDelay) {
    engine::Node* node = addNode();
    node->scheduleOnce([this](float) { record(); }, 0.5f, "once");
    EXPECT_TRUE(node->isScheduled("once"));
    // 4 frames of 0.1 s stop short of the 0.5 s delay. The next 10 go well past it, where a timer
    // that wrongly repeated would show a second call.
    step(0.1f, 4);
    EXPECT_TRUE(calls_.empty());
    step(0.1f, 10);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_FALSE(node->isScheduled("once"));
}

// The repeat count is the number of calls after the first, so 2 gives 3 calls: at 0.5, 0.75 and
// 1.0 s in the first case.
TEST_F(SchedulerTest, RepeatingTimerHonoursDelayIntervalAndRepeatCount) {
    struct Case {
        float interval;
        unsigned repeat;
        float delay;
        float dt;
        int frames;
        size_t expectedCalls;
    };
    const Case cases[] = {
        {0.25f, 2, 0.5f, 0.05f, 40, 3},                             // delay, then 2 more: 3 calls in 2 s
        {0.25f, engine::Node::kRepeatForever, 0.25f, 0.05f, 20, 4}, // every 0.25 s for 1 s
        {0.1f, 5, 0.0f, 1.0f, 1, 6},                                // one long frame makes up every call
        {0.0f, engine::Node::kRepeatForever, 0.0f, 0.1f, 5, 5},     // interval 0: once a frame
    };
    for (const Case& c : cases) {
        calls_.clear();
        engine::Node* node = addNode();
        node->schedule([this](float) { record(); }, c.interval, c.repeat, c.delay, "tick");
        step(c.dt, c.frames);
        EXPECT_EQ(calls_.size(), c.expectedCalls) << "interval " << c.interval << " repeat " << c.repeat;
        // Ends this case's timers; the endless ones would otherwise add calls to the next case.
        node->removeFromParent();
    }
}

TEST_F(SchedulerTest, RearmingAKeyReplacesTheTimerAndCancelStopsIt) {
    engine::Node* node = addNode();
    int first = 0, second = 0;
    node->schedule([&](float) { ++first; }, 0.1f, "key");
    node->schedule([&](float) { ++second; }, 0.1f, "key");
    step(0.1f, 3);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 3);
    node->unschedule("key");
    step(0.1f, 3);
    EXPECT_EQ(second, 3);
    EXPECT_FALSE(node->isScheduled("key"));
}

TEST_F(SchedulerTest, CallbackMayRearmOrCancelItsOwnKey) {
    engine::Node* node = addNode();
    int calls = 0;
    // A named std::function, so the lambda can pass itself on. It re-arms its key while that key's
    // timer is firing, and clearing away the finished timer must not take the new one with it.
    std::function<void(float)> again = [&](float) {
        ++calls;
        if (calls < 3) {
            node->scheduleOnce(again, 0.1f, "chain");
        }
    };
    node->scheduleOnce(again, 0.1f, "chain");
    step(0.1f, 10);
    EXPECT_EQ(calls, 3);
}

TEST_F(SchedulerTest, TimersPauseOffTheRunningSceneAndDieWithRemoval) {
    // Holds a reference, because the scene gives up its own when the node is detached.
    engine::RefPtr<engine::Node> node = addNode();
    int calls = 0;
    node->schedule([&](float) { ++calls; }, 0.1f, "tick");
    step(0.1f, 2);
    EXPECT_EQ(calls, 2);

    // Detached without cleanup: paused, and no time accumulates.
    node->removeFromParentAndCleanup(false);
    step(0.1f, 5);
    EXPECT_EQ(calls, 2);
    scene()->addChild(node);
    // The last call came at a full interval, so 0.05 s is half of the next one and the second half
    // step fires it. The 0.5 s spent detached earns nothing.
    step(0.05f);
    EXPECT_EQ(calls, 2);
    step(0.05f);
    EXPECT_EQ(calls, 3);

    // Removed with cleanup: gone.
    node->removeFromParent();
    EXPECT_FALSE(node->isScheduled("tick"));
    scene()->addChild(node);
    step(0.1f, 3);
    EXPECT_EQ(calls, 3);
}

TEST_F(SchedulerTest, PausedNodeStandsStillAndResumesWhereItStood) {
    engine::Node* node = addNode();
    int updates = 0;
    struct Counting : engine::Node {
        int* count = nullptr;
        void update(float) override { ++*count; }
    };
    auto* ticking = new Counting();
    ticking->count = &updates;
    scene()->addChild(engine::autoreleased(ticking));
    ticking->scheduleUpdate();
    node->scheduleOnce([this](float) { record(); }, 1.0f, "once");
    int clockTicks = 0;
    node->schedule([&](float) { ++clockTicks; }, 0.5f, "clock");
    node->setTimerIgnoresPause("clock", true);
    node->runAction(engine::MoveBy::create(1.0f, {100, 0}));

    // 0.6 s of running: the move stands at 60 of 100 and the 1 s timer has 0.4 s to go.
    step(0.1f, 6);
    node->pause();
    ticking->pause();
    const int updatesBefore = updates;
    step(0.1f, 30);
    EXPECT_TRUE(calls_.empty());
    EXPECT_NEAR(node->getPositionX(), 60, 1e-3);
    EXPECT_EQ(updates, updatesBefore);
    // 0.6 s plus 3 s of pause is 3.6 s, which holds seven full intervals of 0.5 s.
    EXPECT_EQ(clockTicks, 7) << "a timer that ignores the pause runs on: 3.6 s of ticks";

    node->resume();
    ticking->resume();
    // 0.6 + 0.3 = 0.9 s, just short of the timer; the single step after it reaches 1.0 s and fires
    // it. Together that makes the 4 updates expected below.
    step(0.1f, 3);
    EXPECT_TRUE(calls_.empty()) << "the timer goes on from 0.6 s, not from scratch or 3.6 s";
    EXPECT_NEAR(node->getPositionX(), 90, 1e-3);
    step(0.1f, 1);
    EXPECT_EQ(calls_.size(), 1u);
    EXPECT_EQ(updates, updatesBefore + 4);
}

TEST_F(SchedulerTest, TimerMayRemoveItsOwnNode) {
    engine::Node* node = addNode();
    int calls = 0;
    // The callback destroys the node that owns its timer, so the scheduler has to keep what it is
    // running alive until the call returns.
    node->schedule(
        [&](float) {
            ++calls;
            node->removeFromParent(); // the last reference goes away here
        },
        0.1f, "suicide");
    step(0.1f, 3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(scene()->getChildrenCount(), 0u);
}

// Sums the frame times, which shows both that update ran and that it was given the right dt.
struct Updater : engine::Node {
    static Updater* create() { return engine::autoreleased(new Updater()); }
    void update(float dt) override { total += dt; }
    float total = 0;
};

TEST_F(SchedulerTest, UpdateRunsEveryFrameWhileRunning) {
    Updater* node = Updater::create();
    scene()->addChild(node);
    node->scheduleUpdate();
    step(0.25f, 4);
    EXPECT_FLOAT_EQ(node->total, 1.0f);
    node->unscheduleUpdate();
    step(0.25f, 4);
    EXPECT_FLOAT_EQ(node->total, 1.0f);
}

} // namespace
