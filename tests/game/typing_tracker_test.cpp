#include "gameplay/TypingTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gameplay/EnemyDelegate.h"
#include "gameplay_fixture.h"

namespace vexbolt {
namespace {

using engine::RefPtr;

// Enemies on a bare layer, with the test standing in for the screen: a completed enemy's word is
// booked at the current second.
class TypingTrackerTest : public test::GameplayTest, public EnemyDelegate {
protected:
    void enemyDidFall(Enemy* enemy, bool) override { tracker_.recordWord(enemy, false, now_); }

    Enemy* enemy(const std::string& word, float y) {
        Enemy* e = Enemy::createWithFile(kEnemyKindSingle);
        e->setText(word);
        e->setDelegate(this);
        e->setPosition(300, y);
        scene()->addChild(e);
        enemies_.emplace_back(e);
        return e;
    }
    TypingTracker::Press press(char c) { return tracker_.offer(enemies_, std::string(1, c), now_); }

    TypingTracker tracker_;
    std::vector<RefPtr<Enemy>> enemies_;
    double now_ = 10;
};

TEST_F(TypingTrackerTest, APressIsMeantForTheWordTypedFurthestElseTheLowest) {
    EXPECT_EQ(TypingTracker::target(enemies_), nullptr);
    Enemy* high = enemy("cow", 800);
    Enemy* low = enemy("dog", 500);
    EXPECT_EQ(TypingTracker::target(enemies_), low) << "among equals the lowest";
    press('c');
    EXPECT_EQ(TypingTracker::target(enemies_), high) << "typed furthest";
    enemy("", 100);
    low->setAnimationLand();
    EXPECT_EQ(TypingTracker::target(enemies_), high) << "landed and wordless enemies take nothing";
    const TypingTracker::Press missed = press('x');
    EXPECT_EQ(missed.target, high);
    EXPECT_FALSE(missed.hit);
    const std::vector<TypingRecord::Press>& presses = tracker_.record().presses();
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[1].expected, "o") << "the key that should have been pressed";
}

TEST_F(TypingTrackerTest, AWordTakesTheTimeOfTheAttemptThatCompletedItAndItsMisses) {
    const TypingTracker::Press idle = press('q');
    EXPECT_EQ(idle.target, nullptr);
    EXPECT_TRUE(tracker_.record().presses().empty()) << "nothing to type: the press is not booked";

    enemy("kit", 500);
    press('k');
    now_ = 11;
    press('z'); // a miss: kit starts over
    now_ = 12;
    press('k');
    now_ = 12.5;
    press('i');
    now_ = 13.5;
    press('t');
    ASSERT_EQ(tracker_.record().words().size(), 1u);
    const TypingRecord::Word& kit = tracker_.record().words()[0];
    EXPECT_EQ(kit.word, "kit");
    EXPECT_DOUBLE_EQ(kit.seconds, 1.5) << "from the k of the last attempt";
    EXPECT_EQ(kit.misses, 1);
    EXPECT_EQ(tracker_.record().hits(), 4);

    Enemy* dog = enemy("dog", 400);
    press('x');
    tracker_.recordWord(dog, true, 20);
    EXPECT_TRUE(tracker_.record().words().back().landed);
    EXPECT_DOUBLE_EQ(tracker_.record().words().back().seconds, 0) << "a landed word took no typing time";
    EXPECT_EQ(tracker_.record().words().back().misses, 1);

    Enemy* cat = enemy("cat", 300);
    press('x');
    tracker_.forget(cat);
    tracker_.recordWord(cat, true, 21);
    EXPECT_EQ(tracker_.record().words().back().misses, 0) << "forgotten progress is not booked";
}

} // namespace
} // namespace vexbolt
