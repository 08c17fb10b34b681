/*
 * Drives the strip of score, level, boss and life figures on a layer of a running scene. The
 * fixture builds the strip once over the visible area; the tests then call it, let time pass with
 * step or run where an animation is involved, and read the result from its labels or from the
 * layer's tagged children.
 */
#include "gameplay/PlayStatusStrip.h"

#include <gtest/gtest.h>

#include "engine/label.h"
#include "engine/node.h"
#include "engine/stage.h"
#include "gameplay/Enemy.h"
#include "gameplay_fixture.h"

namespace vexbolt {
namespace {

class PlayStatusStripTest : public test::GameplayTest {
protected:
    void SetUp() override {
        GameplayTest::SetUp();
        screen_ = engine::Layer::create();
        scene()->addChild(screen_);
        const engine::Stage& stage = engine::Stage::instance();
        strip_.build(screen_, engine::Rect(stage.getVisibleOrigin(), stage.getVisibleSize()));
    }
    // Looked up by tag at each call, because the strip removes and replaces the banner on its own
    // and a kept pointer would go stale. Null means that no banner is up.
    engine::Node* banner() const { return screen_->getChildByTag(PlayStatusStrip::kTagLevelBanner); }

    engine::Layer* screen_ = nullptr;
    PlayStatusStrip strip_;
};

// The label counts one point a step; counts that overlap share one target, the real score, and the
// label never shows more than it.
TEST_F(PlayStatusStripTest, TheScoreCountsUpToTheRealScoreAndNeverPastIt) {
    EXPECT_EQ(strip_.getScoreLabel()->getString(), "0");
    // The first number is the points to count, the second the real score to arrive at.
    strip_.countScore(104, 104);
    step(1.0f / 60.0f, 8); // past the label's pop
    const int partway = strip_.getShownScore();
    EXPECT_GT(partway, 0);
    EXPECT_LT(partway, 104) << "a point a step, not all at once";
    // Comes while the first count is still running: 104 + 208 = 312, so both counts together have
    // to end on the new target.
    strip_.countScore(208, 312);
    run(1.0);
    EXPECT_EQ(strip_.getShownScore(), 312);
    EXPECT_EQ(strip_.getScoreLabel()->getString(), "312");
    // More steps than points left (a caller's slip) still stop at the real score.
    strip_.countScore(50, 320);
    // Only 320 - 312 = 8 points were left for the 50 steps, so the other 42 must leave the label
    // alone.
    run(1.0);
    EXPECT_EQ(strip_.getShownScore(), 320);
    // With no steps, or a negative number of them, the label stays where it is.
    strip_.countScore(0, 320);
    strip_.countScore(-5, 320);
    run(0.5);
    EXPECT_EQ(strip_.getScoreLabel()->getString(), "320");
}

TEST_F(PlayStatusStripTest, ANewLevelAfterTheFirstShowsABannerThatGoesByItself) {
    strip_.showLevel(1);
    EXPECT_EQ(strip_.getLevelLabel()->getString(), "LEVEL 1");
    EXPECT_EQ(banner(), nullptr) << "the first level comes without a banner";
    strip_.showLevel(2);
    EXPECT_EQ(strip_.getLevelLabel()->getString(), "LEVEL 2");
    ASSERT_NE(banner(), nullptr);
    EXPECT_EQ(static_cast<engine::Label*>(banner())->getString(), "LEVEL 2");
    run(0.5);
    // The banner of half a second ago is still up here, so both calls have an old one to replace.
    // A banner left behind would make the count of children six or more.
    strip_.showLevel(2);
    strip_.showLevel(3);
    EXPECT_EQ(screen_->getChildren().size(), 5u)
        << "plate, three labels, one banner: the new replaces the old";
    // Counted from the last showLevel, the banner is gone within 1.6 seconds.
    run(1.6);
    EXPECT_EQ(banner(), nullptr);
}

TEST_F(PlayStatusStripTest, TheBossFigureShowsOnlyDuringTheSuperBossFight) {
    strip_.showBoss(nullptr);
    EXPECT_FALSE(strip_.getBossLabel()->isVisible());
    engine::RefPtr<Enemy> single(Enemy::createWithFile(kEnemyKindSingle));
    strip_.showBoss(single.get());
    EXPECT_FALSE(strip_.getBossLabel()->isVisible());

    engine::RefPtr<Enemy> boss(Enemy::createWithFile(kEnemyKindSuperBoss));
    strip_.showBoss(boss.get());
    EXPECT_FALSE(strip_.getBossLabel()->isVisible()) << "no children yet: no fight";
    // Six children less two dead ones gives the 4 in the label. showBoss is called again after the
    // deaths to bring the figure up to date.
    boss->setSuperBoss(6);
    boss->setChildBossDie();
    boss->setChildBossDie();
    strip_.showBoss(boss.get());
    EXPECT_TRUE(strip_.getBossLabel()->isVisible());
    EXPECT_EQ(strip_.getBossLabel()->getString(), "BOSS: 4 LEFT");
    strip_.showBoss(nullptr);
    EXPECT_FALSE(strip_.getBossLabel()->isVisible());
}

TEST_F(PlayStatusStripTest, LifeIconsStandInARowLeftOfThePauseButton) {
    engine::Node* pause = engine::Node::create();
    pause->setContentSize({60, 60});
    pause->setPosition(600, 1100);
    screen_->addChild(pause);
    strip_.createLifeIcons(3, pause);
    engine::Node* icons[3];
    // Icon i carries the tag kTagLifeIcon + i, so the tags after the base must stay free for the
    // row. Three icons use offsets 0 to 2, and offset 3 finds nothing.
    for (int i = 0; i < 3; ++i) {
        icons[i] = screen_->getChildByTag(PlayStatusStrip::kTagLifeIcon + i);
        ASSERT_NE(icons[i], nullptr);
        EXPECT_TRUE(icons[i]->isVisible());
        EXPECT_LE(icons[i]->getPositionX(), 600 - 60 - 20);
    }
    EXPECT_GT(icons[0]->getPositionX(), icons[1]->getPositionX()) << "icon 0 is the rightmost";
    EXPECT_GT(icons[1]->getPositionX(), icons[2]->getPositionX());
    EXPECT_EQ(screen_->getChildByTag(PlayStatusStrip::kTagLifeIcon + 3), nullptr);
    strip_.showLifeIcon(2, false);
    EXPECT_FALSE(icons[2]->isVisible());
    strip_.showLifeIcon(2, true);
    EXPECT_TRUE(icons[2]->isVisible());
    strip_.showLifeIcon(7, false); // no such icon: nothing

    // The pause button moved (a wider window): the row follows it.
    pause->setPositionX(900);
    strip_.placeLifeIcons(pause);
    // The pointer was taken before the move, so this also shows that the same icons are moved, not
    // made anew: 900 - 60 - 20 = 820.
    EXPECT_FLOAT_EQ(icons[0]->getPositionX(), 900 - 60 - 20);
}

TEST_F(PlayStatusStripTest, PlacingFitsThePlateAndItsFiguresToANewWidth) {
    // The area starts at x 40, so a figure placed without that offset would show up below: the
    // score belongs at 70, the boss figure at 1020 and the banner at 540.
    strip_.place(engine::Rect(40, 0, 1000, 900));
    EXPECT_FLOAT_EQ(strip_.getPlate()->getContentSize().width, 1000);
    EXPECT_FLOAT_EQ(strip_.getPlate()->getPositionY(), 900 - PlayStatusStrip::kHeight);
    EXPECT_FLOAT_EQ(strip_.getScoreLabel()->getPositionX(), 40 + 30);
    EXPECT_FLOAT_EQ(strip_.getBossLabel()->getPositionX(), 40 + 1000 - 20)
        << "the boss figure keeps to the right edge";
    strip_.showLevel(1);
    strip_.showLevel(2);
    ASSERT_NE(banner(), nullptr);
    EXPECT_FLOAT_EQ(banner()->getPositionX(), 40 + 500) << "the banner stands in the new middle";
}

} // namespace
} // namespace vexbolt
