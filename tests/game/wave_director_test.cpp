/*
 * Drives WaveDirector without a scene and checks how waves turn into levels, which extra enemy is
 * drawn and where words come from. The fixture seeds the shared random generator and parses a
 * small word list before a test runs. beginWave() moves the counter and the level, and drawExtra()
 * depends on that level because it remembers the kinds already used in it. The odds are passed in
 * as a function, so a test can force a draw or push it down to the floor.
 */
#include "gameplay/WaveDirector.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "model/GameRandom.h"

namespace vexbolt {
namespace {

// Odds that draw every kind (100 %) or none but the floor of 1 %.
float always(const char*, int) {
    return 5;
}

class WaveDirectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameRandom::startWaveStream(); // the waves draw from shared()
        GameRandom::shared().seed(20240601);
        // Word length picks the group: the three-letter words land in level1, while the 13 letters
        // of spaceshipyard are long enough for a mini-boss.
        director_.parseWords("cat\ncar\nhouse\nkeyboard\nspaceshipyard\n", {"#"});
    }
    // A successful draw uses up its kind for the current level, so repeated calls give different
    // answers.
    std::optional<kEnemyKind> extraKind(int index = 0) {
        const std::optional<WaveDirector::Extra> extra = director_.drawExtra(index);
        if (!extra) {
            return std::nullopt;
        }
        EXPECT_FALSE(extra->words->empty());
        return extra->kind;
    }
    WaveDirector director_{always};
};

TEST_F(WaveDirectorTest, EveryFifthWaveBeginsALevelAndTheTenthLevelIsTheBosses) {
    std::vector<int> newLevels;
    for (int wave = 1; wave <= 50; ++wave) {
        const WaveDirector::Wave w = director_.beginWave();
        ASSERT_TRUE(w.called);
        // previousLevel stays 0 unless this very wave opened a new level.
        if (w.previousLevel > 0) {
            EXPECT_EQ(w.previousLevel + 1, director_.getLevel());
            newLevels.push_back(director_.getLevel());
        }
        EXPECT_EQ(w.bossLevel, director_.getLevel() == 10) << "wave " << wave;
        if (director_.getLevel() <= 10) {
            EXPECT_EQ(w.index, director_.getLevel() - 1) << "levels 1 to 10 read rows 0 to 9";
        }
    }
    // Wave 5 opens level 2, wave 45 opens level 10 and wave 50 opens level 11, so level 1 lasts
    // four waves and the boss level covers waves 45 to 49.
    EXPECT_EQ(newLevels, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    const WaveDirector::Wave eleven = director_.beginWave();
    EXPECT_EQ(director_.getLevel(), 11);
    EXPECT_EQ(eleven.index, 0) << "level 11 reads the first row again";
    EXPECT_FALSE(eleven.bossLevel);
}

TEST_F(WaveDirectorTest, ASuperBossHoldsTheWavesUntilItIsGone) {
    director_.beginWave();
    director_.holdForSuperBoss();
    const WaveDirector::Wave held = director_.beginWave();
    EXPECT_FALSE(held.called);
    EXPECT_EQ(director_.getCounter(), 1) << "a refused wave is not counted";
    director_.superBossGone();
    EXPECT_TRUE(director_.isEnabled());
    // The level rises at once, after a single counted wave, instead of waiting for wave 5.
    EXPECT_EQ(director_.getLevel(), 2);
    EXPECT_TRUE(director_.beginWave().called);
}

// Each extra kind comes at most once a level, tried mini-boss, triple, double; a kind whose group
// is empty gives way to the next.
TEST_F(WaveDirectorTest, EachExtraKindComesOnceALevelInItsOrder) {
    director_.beginWave();
    EXPECT_EQ(extraKind(), kEnemyKindMiniBoss);
    EXPECT_EQ(extraKind(), kEnemyKindTriple);
    EXPECT_EQ(extraKind(), kEnemyKindDouble);
    EXPECT_EQ(extraKind(), std::nullopt);
    // One wave has been counted, so these are waves 2 to 6; wave 5 among them opens level 2.
    for (int i = 0; i < 5; ++i) {
        director_.beginWave();
    }
    EXPECT_EQ(extraKind(), kEnemyKindMiniBoss) << "a new level allows every kind again";

    WaveDirector noPhrases(always);
    noPhrases.parseWords("cat\nhouse\nkeyboard\n", {});
    ASSERT_TRUE(noPhrases.group("level4").empty());
    const std::optional<WaveDirector::Extra> extra = noPhrases.drawExtra(0);
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->kind, kEnemyKindTriple);
    // Comparing addresses shows that the extra points at the director's own list, so the director
    // must outlive it.
    EXPECT_EQ(extra->words, &noPhrases.group("level3"));
}

TEST_F(WaveDirectorTest, ALongPracticeWordCallsTheMiniBossWhateverTheDraw) {
    WaveDirector rare([](const char*, int) { return 0.0f; }); // the 1 % floor
    rare.parseWords("cat\nkeyboard\nspaceshipyard\n", {});
    rare.setPracticeWords({"a long phrase"});
    const std::optional<WaveDirector::Extra> extra = rare.drawExtra(0);
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->kind, kEnemyKindMiniBoss);
    EXPECT_EQ(rare.takeMiniBossText(*extra->words), "a long phrase");
    EXPECT_EQ(rare.takeMiniBossText(*extra->words), "spaceshipyard") << "then the list";
    // The practice word is used up: the floor's 1 % decides again.
    int miniBosses = 0;
    // Five waves cross exactly one level start, so every round may draw a mini-boss again. At 1 %
    // about 2 of 200 rounds should, which leaves a wide margin below 20.
    for (int level = 0; level < 200; ++level) {
        for (int i = 0; i < 5; ++i) {
            rare.beginWave();
        }
        const std::optional<WaveDirector::Extra> next = rare.drawExtra(0);
        miniBosses += next && next->kind == kEnemyKindMiniBoss;
    }
    EXPECT_LT(miniBosses, 20);
}

TEST_F(WaveDirectorTest, PracticeWordsComeBeforeTheListsAndEveryWordIsKept) {
    director_.setPracticeWords({"dog", "x"});
    const std::vector<std::string>& level1 = director_.group("level1");
    EXPECT_EQ(director_.takeWord(level1), "dog");
    const std::string listed = director_.takeWord(level1);
    EXPECT_TRUE(listed == "cat" || listed == "car") << listed << ": single letters are not practised";
    director_.brought("dog");
    director_.brought(listed);
    EXPECT_EQ(director_.getBroughtWords(), (std::vector<std::string>{"dog", listed}));
    director_.setPracticeWords({});
    // No list contains "dog", so it could come back only from leftover practice words.
    EXPECT_NE(director_.takeWord(level1), "dog");
}

} // namespace
} // namespace vexbolt
