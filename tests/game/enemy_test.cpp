/*
 * Checks how an enemy takes typed letters, falls, lands and releases children, with the stage
 * clock moved by hand. The fixture creates an enemy, gives it a word and a recording delegate, and
 * puts it in the scene at a fixed point. A test then sends it characters or calls it directly,
 * lets stage time pass with run, and reads its labels, plate, animation, timers and position. What
 * the enemy reports outward is read back from the delegate, which keeps the order and the stage
 * time of the calls. Many expected numbers build on that fixed point and on the times already run
 * in the same test, so a changed wait shifts the checks after it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "contrast.h"
#include "engine/label.h"
#include "gameplay/Enemy.h"
#include "gameplay/GameObject.h"
#include "gameplay_fixture.h"
#include "recording_renderer.h"

namespace vexbolt {
namespace {

using engine::Label;

// Taken from Enemy itself, so a change of the colour there needs no change in these tests. How
// well it reads on the plate is checked apart from them, in the contrast test below.
constexpr engine::Color4B kTyped = Enemy::kTypedColor;
// What a letter that has not been typed, or was undone by a mismatch, is expected to look like.
constexpr engine::Color4B kWhite{255, 255, 255, 255};

// Records what the enemies report, with the stage time of each call.
struct RecordingDelegate : EnemyDelegate {
    // One call that asked for new children. The time is read inside the call, so it is the stage
    // time of the release and not of the later check.
    struct Release {
        double time;
        int count;
    };
    // Plain pointers compared by identity. A word reported twice would appear twice, which is why
    // tests check the whole list or its size.
    std::vector<Enemy*> fallen;
    std::vector<Release> releases;
    int bossDeaths = 0;

    void enemyDidFall(Enemy* enemy, bool remove) override {
        // Stands in the callback so that each reported fall in this fixture also checks the flag,
        // without the tests having to mention it.
        EXPECT_TRUE(remove);
        fallen.push_back(enemy);
    }
    void enemyBossCreateNewChild(int count) override {
        releases.push_back({engine::Stage::instance().getTotalTime(), count});
    }
    void enemySuperBossDie() override { ++bossDeaths; }
};

// Googletest builds a new fixture object for each test, so the delegate's lists and its counter
// start empty every time.
class EnemyTest : public test::GameplayTest {
protected:
    // With an empty text setText is not called at all, which leaves the enemy with no letters and
    // a hidden plate. The position (300, 900) is the origin of the movement checks: a super boss
    // expected at 900 - 360 has come down 360 points from here.
    Enemy* addEnemy(kEnemyKind kind, const std::string& text = "") {
        Enemy* enemy = Enemy::createWithFile(kind);
        // A fatal ASSERT needs a function that returns void, so a helper that returns the enemy
        // has to use EXPECT.
        EXPECT_NE(enemy, nullptr);
        if (!text.empty()) {
            enemy->setText(text);
        }
        enemy->setDelegate(&delegate_);
        enemy->setPosition(300, 900);
        scene()->addChild(enemy, 1);
        return enemy;
    }
    // Sends the keys to this one enemy with no stage time between them, so timers and actions
    // stand still while a word is typed. Each byte goes as a string of its own, which fits the
    // plain ASCII words used here.
    void type(Enemy* enemy, const std::string& keys) {
        for (char key : keys) {
            enemy->checkNewLetter(std::string(1, key));
        }
    }
    // Gives one entry per letter label, true where the label has the typed colour. The length is
    // the letter count, so comparing the result with a list of three also proves that there are
    // three letters.
    static std::vector<bool> typedLetters(const Enemy* enemy) {
        std::vector<bool> red;
        for (int i = 0; i < enemy->getLetterCount(); ++i) {
            red.push_back(enemy->getLetterLabel(i)->getTextColor() == kTyped);
        }
        return red;
    }

    RecordingDelegate delegate_;
};

TEST_F(EnemyTest, EveryKindLoadsItsSkeletonIdleWithTheTextBarHiddenUnderIt) {
    const std::vector<std::pair<kEnemyKind, std::string>> kinds = {
        {kEnemyKindSingle, "Mob_single"},   {kEnemyKindDouble, "Mob_double"},
        {kEnemyKindTriple, "Mob_tripple"},  {kEnemyKindMiniBoss, "Miniboss"},
        {kEnemyKindSuperBoss, "Superboss"},
    };
    for (const auto& [kind, base] : kinds) {
        SCOPED_TRACE(base);
        // The names are file names and must match to the letter, so "Mob_tripple" keeps its double
        // p.
        EXPECT_EQ(Enemy::skeletonBaseName(kind), base);
        Enemy* enemy = addEnemy(kind);
        ASSERT_TRUE(enemy->isLoaded());
        EXPECT_EQ(enemy->getKind(), kind);
        EXPECT_EQ(enemy->getCurrentAnimationName(), "Idle");
        // A new enemy carries the invalid tag as its spawn mark. The play screen's tests set the
        // tag to 0 when an enemy must not bring on a further wave.
        EXPECT_EQ(enemy->getTag(), engine::Node::kInvalidTag) << "the spawn mark starts set";
        EXPECT_FALSE(enemy->getIsLanded());
        EXPECT_EQ(enemy->getLetterCount(), 0);

        // The plate hangs from 30 points above the skeleton's bottom, as wide as the skeleton.
        engine::NineSliceSprite* bar = enemy->getTextBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_FALSE(bar->isVisible());
        EXPECT_EQ(bar->getParent(), enemy);
        EXPECT_EQ(bar->getLocalZOrder(), 2);
        EXPECT_EQ(bar->getContentSize(), engine::Size(80, 45));
        // The anchor is the middle of the plate's top edge and the skeleton is 80 wide, so the
        // position (40, 30) centres the plate. It covers x from 0 to 80 and hangs from y = 30 down
        // to 30 - 45 = -15.
        EXPECT_EQ(bar->getAnchorPoint(), engine::Vec2(0.5f, 1.0f));
        EXPECT_EQ(bar->getPosition(), engine::Vec2(40, 30));
    }
}

// With both sides equally likely, forty draws that all fall on one side have a chance of 2 in
// 2^40, so a failure here points at the draw and not at bad luck.
TEST_F(EnemyTest, DirectionIsDrawnEitherWay) {
    bool left = false;
    bool right = false;
    for (int i = 0; i < 40; ++i) {
        int direction = addEnemy(kEnemyKindMiniBoss)->getDirection();
        ASSERT_TRUE(direction == -1 || direction == 1);
        left = left || direction < 0;
        right = right || direction > 0;
    }
    EXPECT_TRUE(left && right);
}

// The same eight letters are laid out with and without a blank, and the joined word serves as the
// ruler for the spaced one. That keeps the test free of the font's real glyph widths.
TEST_F(EnemyTest, WordPlateLaysOutOneLabelPerLetterWithGapsForBlanks) {
    Enemy* joined = addEnemy(kEnemyKindSingle, "catdogsy");
    Enemy* spaced = addEnemy(kEnemyKindSingle, "cat dogsy");
    ASSERT_EQ(joined->getLetterCount(), 8);
    ASSERT_EQ(spaced->getLetterCount(), 8);
    // The blank leaves no label and is not typed: "cat dogsy" has nine characters but is finished
    // by the eight keys of "catdogsy".
    EXPECT_EQ(spaced->getLetters(), "catdogsy");
    EXPECT_TRUE(spaced->getTextBar()->isVisible());

    float widths = 0;
    // The left margin of the plate. Each letter begins where the one before it ends, and the same
    // 15 points follow the last letter, which makes the plate as wide as its letters plus 30.
    float x = 15;
    for (int i = 0; i < 8; ++i) {
        Label* label = joined->getLetterLabel(i);
        EXPECT_EQ(label->getString(), std::string(1, "catdogsy"[i]));
        EXPECT_EQ(label->getFontSize(), 26);
        EXPECT_EQ(label->getAnchorPoint(), engine::Vec2(0, 0.5f));
        EXPECT_FLOAT_EQ(label->getPositionX(), x);
        // Half of the plate's height of 45, for labels anchored at the middle of their left edge.
        EXPECT_FLOAT_EQ(label->getPositionY(), 22.5f);
        EXPECT_EQ(label->getParent(), joined->getTextBar());
        widths += label->getContentSize().width;
        x += label->getContentSize().width;
    }
    EXPECT_FLOAT_EQ(joined->getTextBar()->getContentSize().width, widths + 30);
    EXPECT_FLOAT_EQ(joined->getTextBar()->getContentSize().height, 45);

    for (int i = 0; i < 8; ++i) {
        // The blank stands before the letter with index 3, the d. That letter and those after it
        // move right by 6, and the plate grows by the same amount: 30 + 6 = 36 beyond the letters.
        float shift = i >= 3 ? 6.0f : 0.0f;
        EXPECT_FLOAT_EQ(spaced->getLetterLabel(i)->getPositionX(),
                        joined->getLetterLabel(i)->getPositionX() + shift)
            << "letter " << i;
    }
    EXPECT_FLOAT_EQ(spaced->getTextBar()->getContentSize().width, widths + 36);
}

TEST_F(EnemyTest, PlateEdgeIsDecoratedWithWholeCopiesCentred) {
    Enemy* enemy = addEnemy(kEnemyKindSingle, "cat");
    engine::NineSliceSprite* bar = enemy->getTextBar();
    // The row of pieces along the plate's top, and the left edges (plate space) of the pieces it draws.
    auto decoration = [bar](float& rowX) {
        // Draws the row into a recorder and reads the vertices, because the pieces are not nodes
        // that could be asked for their position.
        std::vector<float> lefts;
        int rows = 0;
        for (engine::Node* child : bar->getChildren()) {
            // The letter labels are children of the plate as well; the name tells the decoration
            // row from them.
            if (child->getName() != "narrow") {
                continue;
            }
            ++rows;
            EXPECT_EQ(child->getLocalZOrder(), -1);
            EXPECT_EQ(child->getAnchorPoint(), engine::Vec2(0, 1));
            EXPECT_FLOAT_EQ(child->getPositionY(), 3);
            rowX = child->getPositionX();
            vexbolt::test::RecordingRenderer recorder;
            child->draw(recorder, engine::DrawState{});
            for (const auto& call : recorder.calls) {
                // Each piece is a quad of four vertices, of which the first two differ in x by the
                // piece's width. A width of exactly 16 shows that no piece is cut or stretched.
                for (size_t i = 0; i < call.vertices.size(); i += 4) {
                    // Vertices are in the row's own space; adding the row's x brings them into
                    // plate space, where the start is computed.
                    lefts.push_back(rowX + call.vertices[i].position.x);
                    EXPECT_FLOAT_EQ(call.vertices[i + 1].position.x - call.vertices[i].position.x, 16);
                }
            }
        }
        // One row and no more: a row left over from an earlier word would be counted here when the
        // lambda runs again after setText.
        EXPECT_EQ(rows, 1);
        return lefts;
    };
    float barWidth = bar->getContentSize().width;
    // The division is cut to whole pieces and the rest is split between both ends. A plate 70 wide
    // would take 4 pieces covering 64, and the first would start at (70 - 64) / 2 = 3.
    int expected = static_cast<int>(barWidth / 16); // narrow.png is 16 wide
    float rowX = 0;
    std::vector<float> xs = decoration(rowX);
    // Fatal, because the loop below indexes the list up to the expected count.
    ASSERT_EQ(static_cast<int>(xs.size()), expected);
    float start = (barWidth - static_cast<float>(expected) * 16) * 0.5f;
    for (int j = 0; j < expected; ++j) {
        EXPECT_FLOAT_EQ(xs[j], start + 16.0f * static_cast<float>(j));
    }

    // A new word replaces both the letters and the decoration.
    enemy->setText("ab");
    EXPECT_EQ(enemy->getLetterCount(), 2);
    int labels = 0;
    for (engine::Node* child : bar->getChildren()) {
        labels += child->getName() == "narrow" ? 0 : 1;
    }
    // The three labels of "cat" have to be gone from the plate, not just from the enemy's list of
    // letters; otherwise five would be counted.
    EXPECT_EQ(labels, 2);
    EXPECT_EQ(static_cast<int>(decoration(rowX).size()), static_cast<int>(bar->getContentSize().width / 16));
}

// Each case types into an enemy of its own. A mismatch puts the word back to its first letter, and
// it shakes the plate just when there was progress to lose.
TEST_F(EnemyTest, TypedLettersTurnGreenUnderAnOutlineAndAMismatchShakesTheWordAndStartsItOver) {
    struct Case {
        const char* keys;
        int typed;
        std::vector<bool> typedLetters;
        bool shaken;
    };
    const std::vector<Case> cases = {
        {"ca", 2, {true, true, false}, false},
        {"cax", 0, {false, false, false}, true},
        {"caxt", 0, {false, false, false}, true}, // the word starts again at c
        {"caxc", 1, {true, false, false}, true},
        {"C", 0, {false, false, false}, false}, // case-sensitive; nothing was undone, nothing shakes
        {"cc", 0, {false, false, false}, true}, // a mismatch is not retried against the first letter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Enemy* enemy = addEnemy(kEnemyKindSingle, "cat");
        type(enemy, c.keys);
        EXPECT_EQ(enemy->getTypedCount(), c.typed);
        EXPECT_EQ(typedLetters(enemy), c.typedLetters);
        // No case gets past the second letter, so the third label stays white in all of them.
        EXPECT_EQ(enemy->getLetterLabel(2)->getTextColor(), kWhite);
        EXPECT_EQ(enemy->isTargeted(), c.typed > 0) << "the word being typed is outlined";
        EXPECT_EQ(enemy->getTextBar()->getNumberOfRunningActions() > 0, c.shaken);
        // Read before any stage time passes, so a shake that has been started has not moved the
        // plate yet. Half a second is then enough for it to end, and the plate must be back at
        // this x.
        const float x = enemy->getTextBar()->getPositionX();
        run(0.5);
        EXPECT_FLOAT_EQ(enemy->getTextBar()->getPositionX(), x) << "a shake ends where it began";
    }
    EXPECT_TRUE(delegate_.fallen.empty());
}

// Typed letters read on the plate (#2e3a70 at its lighter end) at 4.5:1 or better.
TEST(EnemyColours, TypedLettersStandOutFromThePlate) {
    // Compares two constants and needs no stage, hence a plain test without the fixture.
    EXPECT_GE(test::contrastRatio(Enemy::kTypedColor, {0x2e, 0x3a, 0x70, 255}), 4.5);
}

// Both words take c and a. The t completes cat and is a mismatch for car, which drops from two
// typed letters to none.
TEST_F(EnemyTest, TwoEnemiesAdvanceTogetherUntilTheirWordsPart) {
    Enemy* cat = addEnemy(kEnemyKindSingle, "cat");
    Enemy* car = addEnemy(kEnemyKindDouble, "car");
    for (const char* key : {"c", "a", "t"}) {
        cat->checkNewLetter(key);
        car->checkNewLetter(key);
    }
    EXPECT_EQ(delegate_.fallen, std::vector<Enemy*>{cat});
    EXPECT_EQ(car->getTypedCount(), 0);
    EXPECT_EQ(typedLetters(car), (std::vector<bool>{false, false, false}));
    // The r would have completed car before the t; now car waits for c again, so r is one more
    // mismatch and the count stays 0.
    car->checkNewLetter("r");
    EXPECT_EQ(car->getTypedCount(), 0);
    cat->checkNewLetter("c"); // a completed word takes no more letters
    EXPECT_EQ(cat->getTypedCount(), 3);
    EXPECT_EQ(delegate_.fallen.size(), 1u);
}

TEST_F(EnemyTest, ACompletedWordIsReportedThenTheEnemyExplodesAndLeaves) {
    Enemy* enemy = addEnemy(kEnemyKindTriple, "go on");
    // The blank is not typed, so four keys finish the word and "goo" is one short.
    type(enemy, "goo");
    EXPECT_TRUE(delegate_.fallen.empty());
    type(enemy, "n");
    ASSERT_EQ(delegate_.fallen, std::vector<Enemy*>{enemy});
    EXPECT_TRUE(enemy->isScheduled(Enemy::kKeyRemoveEnemy));

    run(0.45);
    EXPECT_EQ(enemy->getCurrentAnimationName(), "Idle");
    EXPECT_TRUE(enemy->getTextBar()->isVisible());
    run(0.1); // 0.5 s after the last letter
    EXPECT_EQ(enemy->getCurrentAnimationName(), "Lose");
    EXPECT_FALSE(enemy->getTextBar()->isVisible());
    EXPECT_EQ(effectsStarted(), std::vector<std::string>{"sfx_mob_lose.mp3"});
    GameObject* explosion = nullptr;
    // The explosion is not handed out by the enemy, so it is looked up among the children by its
    // type.
    for (engine::Node* child : enemy->getChildren()) {
        if (auto* object = dynamic_cast<GameObject*>(child)) {
            explosion = object;
        }
    }
    ASSERT_NE(explosion, nullptr);
    EXPECT_EQ(explosion->getObjectName(), "Effect");
    EXPECT_EQ(explosion->getLocalZOrder(), 99);
    EXPECT_FLOAT_EQ(explosion->getScale(), 1.6f);
    EXPECT_EQ(explosion->getPosition(), engine::Vec2(40, 30));
    EXPECT_EQ(explosion->getNumberOfRunningActions(), 1u) << "playing \"exploit\"";

    // Removing the enemy may drop the scene's hold on it; this reference keeps the object alive
    // for the getParent check at the end.
    engine::RefPtr<Enemy> watch(enemy);
    run(0.65);
    EXPECT_EQ(enemy->getParent(), scene());
    run(0.1); // 0.72 s after the explosion
    EXPECT_EQ(enemy->getParent(), nullptr);
}

TEST_F(EnemyTest, WithoutADelegateACompletedWordIsOnlyPainted) {
    Enemy* enemy = addEnemy(kEnemyKindSingle, "hi");
    // Has to come after addEnemy, which sets the recording delegate.
    enemy->setDelegate(nullptr);
    type(enemy, "hi");
    EXPECT_EQ(typedLetters(enemy), (std::vector<bool>{true, true}));
    EXPECT_FALSE(enemy->isScheduled(Enemy::kKeyRemoveEnemy));
    // Longer than the 1.22 s in which a reported enemy would have exploded and left.
    run(2.0);
    EXPECT_EQ(enemy->getParent(), scene());
    EXPECT_EQ(enemy->getCurrentAnimationName(), "Idle");
}

// No setText is called: setting the list is enough to lay out its first entry, without the blank.
// Both entries stay in the list.
TEST_F(EnemyTest, AMiniBossShowsTheFirstWordOfItsList) {
    Enemy* boss = addEnemy(kEnemyKindMiniBoss);
    boss->setListText({"first phrase", "second phrase"});
    EXPECT_EQ(boss->getLetters(), "firstphrase");
    EXPECT_EQ(boss->getListText().size(), 2u);
}

TEST_F(EnemyTest, LandingMarksTheEnemyHidesItsWordAndPlaysItsWin) {
    Enemy* enemy = addEnemy(kEnemyKindDouble, "land");
    enemy->setAnimationLand();
    EXPECT_TRUE(enemy->getIsLanded());
    EXPECT_FALSE(enemy->getTextBar()->isVisible());
    EXPECT_EQ(enemy->getCurrentAnimationName(), "Win");
    EXPECT_EQ(effectsStarted(), std::vector<std::string>{"sfx_mob_win.mp3"});
    // Gives the animation time to run out. Drop_mob in the next test does fall back to Idle, so
    // the two ways of playing must not be mixed up.
    run(1.0);
    EXPECT_EQ(enemy->getCurrentAnimationName(), "Win") << "played once, not followed by Idle";
}

TEST_F(EnemyTest, ReleasingChildrenPlaysDropMobThenIdle) {
    Enemy* boss = addEnemy(kEnemyKindSuperBoss);
    boss->setAnimationCreateChild();
    EXPECT_EQ(boss->getCurrentAnimationName(), "Drop_mob");
    run(0.9);
    EXPECT_EQ(boss->getCurrentAnimationName(), "Drop_mob");
    run(0.2); // Drop_mob lasts 1 s in the fixture
    EXPECT_EQ(boss->getCurrentAnimationName(), "Idle");
}

TEST_F(EnemyTest, TheSuperBossCannotBeTypedOut) {
    Enemy* boss = addEnemy(kEnemyKindSuperBoss);
    EXPECT_EQ(boss->getLetterCount(), 0);
    boss->checkNewLetter("a");
    EXPECT_EQ(boss->getTypedCount(), 0);
    // Giving the boss letters rules out the simple reason for the result above, an empty plate:
    // even with both letters sent, nothing is reported and no removal is scheduled.
    boss->setText("ab");
    type(boss, "ab");
    EXPECT_TRUE(delegate_.fallen.empty());
    EXPECT_FALSE(boss->isScheduled(Enemy::kKeyRemoveEnemy));
}

// The boss comes down 360 points in 0.35 s and is back up by 150 at 1.5 s, at 900 - 210. From
// there a release is due every 4 s: 21 children make five groups of 4 and one of 1, at 5.5, 9.5,
// 13.5, 17.5, 21.5 and 25.5 s.
TEST_F(EnemyTest, SuperBossEntersThenReleasesItsChildrenFourAtATime) {
    Enemy* boss = addEnemy(kEnemyKindSuperBoss);
    boss->setSuperBoss(21);
    EXPECT_EQ(boss->getChildrenTotal(), 21);
    EXPECT_EQ(boss->getChildrenToRelease(), 21);

    run(0.35);
    EXPECT_FLOAT_EQ(boss->getPositionY(), 900 - 360);
    run(1.15); // the entrance ends 1.5 s in, 150 points back up
    EXPECT_FLOAT_EQ(boss->getPositionY(), 900 - 210);
    EXPECT_TRUE(boss->isScheduled(Enemy::kKeyCreateChild));
    EXPECT_TRUE(delegate_.releases.empty());

    // Brings the clock to 0.35 + 1.15 + 24.1 = 25.6 s, just after the sixth release.
    run(24.1);
    ASSERT_EQ(delegate_.releases.size(), 6u);
    const int counts[] = {4, 4, 4, 4, 4, 1};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(delegate_.releases[i].count, counts[i]);
        // The tolerance of 0.02 s leaves room for one frame at 60 per second, about 0.0167 s.
        EXPECT_NEAR(delegate_.releases[i].time, 5.5 + 4.0 * static_cast<double>(i), 0.02);
    }
    EXPECT_FALSE(boss->getIsStillReleasing());
    EXPECT_EQ(boss->getChildrenToRelease(), 0);
    run(0.4);
    EXPECT_FLOAT_EQ(boss->getPositionY(), 900 - 360) << "drops 150 in 0.35 s after the last release";

    // Covers the two ticks that would follow at 29.5 and 33.5 s.
    run(8.0); // the timer keeps ticking but releases nothing more
    EXPECT_EQ(delegate_.releases.size(), 6u);
    EXPECT_TRUE(boss->isScheduled(Enemy::kKeyCreateChild));
}

// Deaths are counted against the total given to setSuperBoss, whether or not the children were
// released yet. The third call reaches the total and reports; the fourth must not report again.
TEST_F(EnemyTest, SuperBossReportsItsDeathOnceWhenTheLastChildDies) {
    Enemy* boss = addEnemy(kEnemyKindSuperBoss);
    boss->setSuperBoss(3);
    boss->setChildBossDie();
    boss->setChildBossDie();
    EXPECT_EQ(delegate_.bossDeaths, 0);
    EXPECT_FALSE(boss->getIsAllChildrenKilled());
    boss->setChildBossDie();
    EXPECT_EQ(delegate_.bossDeaths, 1);
    EXPECT_TRUE(boss->getIsAllChildrenKilled());
    boss->setChildBossDie();
    EXPECT_EQ(delegate_.bossDeaths, 1);
}

TEST_F(EnemyTest, OnlyTheSuperBossKindTakesChildren) {
    Enemy* single = addEnemy(kEnemyKindSingle);
    single->setSuperBoss(21);
    EXPECT_EQ(single->getChildrenTotal(), 0);
    // Past 5.5 s, when a super boss would have made its entrance and its first release.
    run(6.0);
    EXPECT_FLOAT_EQ(single->getPositionY(), 900);
    EXPECT_TRUE(delegate_.releases.empty());
}

TEST_F(EnemyTest, AMissingSkeletonGivesAnEmptyEnemyThatStillTakesLetters) {
    // Replaces the search paths before the enemy is created, so that its skeleton is not found.
    // Typing and reporting have to work without one.
    engine::Files::instance().setSearchPaths({test::fixturePath("gameplay")});
    Enemy* enemy = addEnemy(kEnemyKindSingle, "ok");
    ASSERT_NE(enemy, nullptr);
    EXPECT_FALSE(enemy->isLoaded());
    EXPECT_EQ(enemy->getLetterCount(), 2);
    type(enemy, "ok");
    EXPECT_EQ(delegate_.fallen.size(), 1u);
}

} // namespace
} // namespace vexbolt
