#include <cmath>

#include <gtest/gtest.h>

#include "engine/action.h"
#include "gameplay_fixture.h"
#include "model/Hero.h"

namespace vexbolt {
namespace {

class HeroTest : public test::GameplayTest {
protected:
    Hero* addHero(float x) {
        Hero* hero = Hero::createWithFile("Hero_test", "Hero_test");
        EXPECT_NE(hero, nullptr);
        hero->setScale(0.6f);
        hero->setPosition(x, 300);
        scene()->addChild(hero, 1);
        return hero;
    }
};

TEST_F(HeroTest, LoadsItsSkeletonAndKnowsTheScreenWidth) {
    Hero* hero = addHero(320);
    EXPECT_TRUE(hero->isLoaded());
    EXPECT_FLOAT_EQ(hero->getScreenWidth(), stage().getVisibleSize().width);
    EXPECT_FALSE(hero->isScheduled(Hero::kHeroMove)) << "no wandering before setAnimationIdle";
}

TEST_F(HeroTest, FacingRightMirrorsTheSkeleton) {
    Hero* hero = addHero(320);
    hero->setDirection(kDirectionRight);
    // The skeleton faces left at a positive scale, so facing right flips the sign of the x scale
    // and keeps its size of 0.6.
    EXPECT_FLOAT_EQ(hero->getScaleX(), -0.6f);
    EXPECT_FLOAT_EQ(hero->getScaleY(), 0.6f);
    EXPECT_EQ(hero->getDirection(), kDirectionRight);
    hero->setDirection(kDirectionLeft);
    EXPECT_FLOAT_EQ(hero->getScaleX(), 0.6f);
    EXPECT_EQ(hero->getDirection(), kDirectionLeft);
}

// Every 2 s the hero walks 100 points either way in 1.9 s, facing where it goes,
// and never leaves [0, screen width], starting from either edge.
TEST_F(HeroTest, WanderStepsStayOnScreen) {
    // From 40 a step to the left would end at -60, so the hero has to turn right there. Forty
    // steps give it time to come near the edges from the other starts too.
    for (float start : {600.0f, 40.0f, 320.0f}) {
        SCOPED_TRACE(start);
        Hero* hero = addHero(start);
        hero->setAnimationIdle();
        EXPECT_EQ(hero->getCurrentAnimationName(), "Walk");
        float width = hero->getScreenWidth();
        float x = start;
        run(1.95); // between steps: each one runs from 2k to 2k + 1.9 s
        for (int stepIndex = 0; stepIndex < 40; ++stepIndex) {
            run(2.0);
            float moved = hero->getPositionX() - x;
            EXPECT_NEAR(std::fabs(moved), 100, 0.01) << "step " << stepIndex;
            EXPECT_EQ(hero->getDirection(), moved > 0 ? kDirectionRight : kDirectionLeft);
            x = hero->getPositionX();
            EXPECT_GE(x, 0);
            EXPECT_LE(x, width);
        }
        hero->removeFromParent();
    }
}

// A narrower window leaves a hero past the new right edge: the wander takes the new width and walks
// it back in, then keeps inside.
TEST_F(HeroTest, WanderFollowsAWindowResize) {
    stage().setFrameSize({1280, 720}); // 2020 wide
    Hero* hero = addHero(1900);
    hero->setAnimationIdle();
    stage().resizeFrame({360, 780}); // 525 wide
    EXPECT_FLOAT_EQ(hero->getScreenWidth(), stage().getVisibleSize().width);
    run(2.0 * 16 + 1.95); // 1375 units back at 100 a step
    for (int stepIndex = 0; stepIndex < 10; ++stepIndex) {
        run(2.0);
        EXPECT_GE(hero->getPositionX(), 0) << "step " << stepIndex;
        EXPECT_LE(hero->getPositionX(), 525) << "step " << stepIndex;
    }
}

TEST_F(HeroTest, AShotStopsTheStepWhereItIsAndTheNextStepStartsFromThere) {
    Hero* hero = addHero(320);
    hero->setAnimationIdle();
    run(3.0); // the first step runs from 2.0 s to 3.9 s
    float interrupted = hero->getPositionX();
    // One second into a step of 1.9 s the hero has covered about 100 * 1.0 / 1.9 = 52.6 points,
    // which lies between the two bounds.
    EXPECT_GT(std::fabs(interrupted - 320), 30);
    EXPECT_LT(std::fabs(interrupted - 320), 70);

    hero->setAnimationShot();
    EXPECT_EQ(hero->getCurrentAnimationName(), "Firing");
    // The shot stops the move but leaves the wander timer running, which is why the next step
    // still begins at 4.0 s.
    EXPECT_TRUE(hero->isScheduled(Hero::kHeroMove));
    run(0.9);
    EXPECT_FLOAT_EQ(hero->getPositionX(), interrupted);
    EXPECT_EQ(hero->getCurrentAnimationName(), "Walk") << "Walk follows the shot";

    run(2.0); // the next step, from 4.0 s to 5.9 s
    EXPECT_NEAR(std::fabs(hero->getPositionX() - interrupted), 100, 0.01);
}

TEST_F(HeroTest, ALandingFlinchesOnceAndTheLostGameStopsEverything) {
    Hero* hero = addHero(320);
    hero->setAnimationIdle();
    hero->runAction(engine::MoveBy::create(5.0f, {0, -200})); // as the entrance drop
    hero->setAnimationLand();
    EXPECT_EQ(hero->getCurrentAnimationName(), "Lose");
    EXPECT_EQ(hero->getNumberOfRunningActions(), 0u);
    run(1.1);
    EXPECT_EQ(hero->getCurrentAnimationName(), "Walk");
    // Landing cancelled the drop before any time had passed, so none of its 200 points were
    // applied.
    EXPECT_FLOAT_EQ(hero->getPositionY(), 300);

    hero->setAnimationFail();
    EXPECT_FALSE(hero->isScheduled(Hero::kHeroMove));
    float x = hero->getPositionX();
    // Six seconds would hold three wander periods, so a timer left running would show up as a
    // changed x.
    run(6.0);
    EXPECT_EQ(hero->getCurrentAnimationName(), "Lose") << "looping";
    EXPECT_FLOAT_EQ(hero->getPositionX(), x);
}

TEST_F(HeroTest, IdleAgainRestartsTheWanderClock) {
    Hero* hero = addHero(320);
    hero->setAnimationIdle();
    run(1.5);
    hero->setAnimationIdle();
    run(1.0); // 2.5 s after the first call, 1.0 s after the second
    EXPECT_FLOAT_EQ(hero->getPositionX(), 320);
    // Now 2.1 s after the second call, the hero is 0.1 s into its first step and about 5 points
    // away from 320.
    run(1.1);
    EXPECT_NE(hero->getPositionX(), 320);
}

} // namespace
} // namespace vexbolt
