/*
 * Drives the action system on a stage that moves in steps chosen by each test, then compares the
 * node's state with values worked out by hand. The expected values follow from the sum of the
 * steps made so far. Composite actions are checked mostly at their joints, where one child ends
 * and the next has to take over within the same step. Callbacks write to locals of the test by
 * reference, so those locals show whether a callback ran.
 */
#include "engine/action.h"

#include "stage_fixture.h"

namespace {

using vexbolt::test::StageTest;

class ActionTest : public StageTest {
protected:
    // The scene holds the node once it is added; the caller gets a plain pointer, which matters in
    // the tests that remove the node again.
    engine::Node* addNode() {
        engine::Node* node = engine::Node::create();
        scene()->addChild(node);
        return node;
    }
};

TEST_F(ActionTest, SequenceHandsLeftoverTimeToTheNextAction) {
    // 0.25 s then 0.15 s must end at exactly 0.4 s whatever the frame length.
    for (float dt : {1.0f / 60.0f, 0.1f, 0.3f, 0.07f}) {
        engine::Node* node = addNode();
        // -1 means "not called yet". The callback stores the node's x here, not a time, so a later
        // 100 proves that it ran after the first move was complete.
        double doneAt = -1;
        node->runAction(engine::Sequence::create(
            {engine::MoveBy::create(0.25f, {100, 0}), engine::MoveBy::create(0.15f, {0, 60}),
             engine::CallFunc::create([&] { doneAt = node->getPositionX(); })}));
        // Step exact frames and check the position at 0.3 s (inside the second move).
        double t = 0;
        // 0.1f is slightly more than 0.1, so three such frames overshoot 0.3 by more than the
        // tolerance: the loop makes two and the remainder step covers the last 0.1 s. With 0.3f
        // the loop makes none, and one remainder step has to cross from the first move into the
        // second.
        while (t + dt <= 0.3 + 1e-9) {
            stage().step(dt);
            t += dt;
        }
        float remaining = static_cast<float>(0.3 - t);
        if (remaining > 1e-6f) {
            stage().step(remaining);
        }
        EXPECT_FLOAT_EQ(node->getPositionX(), 100) << "dt " << dt;
        // At 0.3 s the second move is 0.05 s into its 0.15 s, a third of the way, so y is 60 / 3 =
        // 20.
        EXPECT_NEAR(node->getPositionY(), 20, 1e-3) << "dt " << dt;
        // This reaches 0.4 s, the end of both moves. The callback takes no time of its own and
        // must run in this same step, leaving no action behind.
        stage().step(0.1f);
        EXPECT_NEAR(node->getPositionY(), 60, 1e-4);
        EXPECT_EQ(doneAt, 100);
        EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
        node->removeFromParent();
    }
}

TEST_F(ActionTest, RepeatRunsItsActionNTimesAndRepeatForeverKeepsGoing) {
    engine::Node* node = addNode();
    int calls = 0;
    node->runAction(
        engine::Repeat::create(engine::Sequence::create({engine::DelayTime::create(0.1f),
                                                         engine::CallFunc::create([&] { ++calls; })}),
                               3));
    // Three rounds need 0.3 s. The first step has to fit two rounds and carry 0.05 s over, the
    // second completes the third round, and the last two must add nothing.
    step(0.25f, 4);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);

    int ticks = 0;
    node->runAction(engine::RepeatForever::create(engine::Sequence::create(
        {engine::DelayTime::create(0.2f), engine::CallFunc::create([&] { ++ticks; })})));
    // 1 / 0.2 = 5 ticks: two in the first step with 0.1 s carried over, then three in the second,
    // the last falling exactly on its end.
    step(0.5f, 2); // 1 s
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    // An endless action has to be stopped by hand, and its callback refers to the local `ticks`,
    // which is gone once the test returns.
    node->stopAllActions();
    step(0.5f, 2);
    EXPECT_EQ(ticks, 5);
}

TEST_F(ActionTest, SpawnRunsTogetherAndEndsWithTheLongest) {
    engine::Node* node = addNode();
    bool after = false;
    node->runAction(engine::Sequence::create(
        {engine::Spawn::create({engine::ScaleTo::create(0.2f, 2.0f), engine::FadeOut::create(0.4f)}),
         engine::CallFunc::create([&] { after = true; })}));
    // At 0.2 s the scaling is finished but the fade is only half done, so the sequence must still
    // wait before its callback.
    step(0.1f, 2);
    EXPECT_FLOAT_EQ(node->getScale(), 2.0f);
    EXPECT_FALSE(after);
    step(0.1f, 2);
    EXPECT_EQ(node->getOpacity(), 0);
    EXPECT_TRUE(after);
}

TEST_F(ActionTest, InterpolatingActionsReachTheirEndValues) {
    engine::Node* node = addNode();
    node->setPosition(10, 10);
    node->runAction(
        engine::Spawn::create({engine::MoveTo::create(0.5f, {50, 90}), engine::RotateBy::create(0.5f, 90),
                               engine::ScaleBy::create(0.5f, 3, 2), engine::FadeTo::create(0.5f, 128)}));
    step(0.25f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 30);
    EXPECT_FLOAT_EQ(node->getRotation(), 45);
    // The total is now 0.55 s, past the 0.5 s duration; the surplus must not push any value beyond
    // its end.
    step(0.3f);
    EXPECT_EQ(node->getPosition(), engine::Vec2(50, 90));
    EXPECT_FLOAT_EQ(node->getRotation(), 90);
    EXPECT_FLOAT_EQ(node->getScaleX(), 3);
    EXPECT_FLOAT_EQ(node->getScaleY(), 2);
    EXPECT_EQ(node->getOpacity(), 128);
}

TEST_F(ActionTest, ShowHideAndRemoveSelf) {
    engine::Node* node = addNode();
    node->runAction(engine::Sequence::create(
        {engine::Hide::create(), engine::DelayTime::create(0.1f), engine::Show::create()}));
    step(0.05f);
    EXPECT_FALSE(node->isVisible());
    step(0.05f);
    EXPECT_TRUE(node->isVisible());
    node->runAction(
        engine::Sequence::create({engine::DelayTime::create(0.1f), engine::RemoveSelf::create()}));
    step(0.1f);
    EXPECT_EQ(scene()->getChildrenCount(), 0u);
}

TEST_F(ActionTest, StopByTagAndActionsPauseOffScene) {
    engine::Node* node = addNode();
    engine::Action* move = engine::MoveBy::create(1.0f, {100, 0});
    move->setTag(7);
    node->runAction(move);
    node->runAction(engine::RotateBy::create(1.0f, 90));
    EXPECT_EQ(node->getActionByTag(7), move);
    step(0.5f);
    node->stopActionByTag(7);
    EXPECT_EQ(node->getActionByTag(7), nullptr);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);

    // Removal drops the scene's hold on the node, so this reference keeps it alive for the checks
    // that follow.
    engine::RefPtr<engine::Node> keep = node;
    node->removeFromParentAndCleanup(false);
    step(0.5f);
    EXPECT_FLOAT_EQ(node->getRotation(), 45); // paused while off the running scene
    EXPECT_FLOAT_EQ(node->getPositionX(), 50);
}

TEST_F(ActionTest, CallbackMayStopEverythingOnItsNode) {
    engine::Node* node = addNode();
    bool later = false;
    // The first callback stops the very sequence that is running it. The second takes no time and
    // would follow in the same step if the sequence did not notice the stop.
    node->runAction(engine::Sequence::create({engine::CallFunc::create([&] { node->stopAllActions(); }),
                                              engine::CallFunc::create([&] { later = true; })}));
    node->runAction(engine::Sequence::create(
        {engine::DelayTime::create(0.1f), engine::CallFunc::create([&] { node->removeFromParent(); })}));
    step(0.1f, 3);
    EXPECT_FALSE(later);
}

} // namespace
