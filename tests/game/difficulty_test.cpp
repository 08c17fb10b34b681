#include "model/Difficulty.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexbolt {
namespace {

constexpr float kNormal = 60; // the game config's normal fall speed

// Seconds a player of `wpm` needs for one of the boss's short words (four letters and a look).
double childWordSeconds(double wpm) {
    return 4 * 12 / wpm + 0.5;
}

// The adaptive game asks more level by level, of every player in step with the player's speed:
// faster enemies and closer waves for a faster player.
TEST(DifficultyTest, TheAdaptiveCurveRisesWithTheLevelAndThePlayersSpeed) {
    double before = 0;
    for (int level = 1; level <= 60; ++level) {
        const double p = adaptive::pressure(level);
        EXPECT_GT(p, before) << "level " << level;
        before = p;
    }
    EXPECT_NEAR(adaptive::pressure(1), 0.75, 1e-9);
    EXPECT_NEAR(adaptive::pressure(9), 0.99, 1e-9);
    EXPECT_LT(adaptive::pressure(30), 1.4);

    const double speeds[] = {10, 20, 30, 40, 60, 80, 120, 150};
    for (int level : {1, 5, 9, 15, 30}) {
        SCOPED_TRACE(level);
        float slower = 0;
        float line = 0;
        for (double wpm : speeds) {
            const float small = adaptive::smallSpeed(wpm, level, kNormal);
            EXPECT_GT(small, slower) << wpm << " WPM";
            EXPECT_GE(adaptive::waveLine(wpm, level), line) << wpm << " WPM: waves come closer, never wider";
            EXPECT_LT(adaptive::bigSpeed(wpm, level, kNormal), small * 1.0001f) << "big kinds fall slower";
            slower = small;
            line = adaptive::waveLine(wpm, level);
            EXPECT_GE(line, 0.6f);
            EXPECT_LE(line, 0.95f);
        }
    }
    // Standard's first level is what a player of 10 to 20 words a minute gets: slower players a
    // gentler one, faster players a harder one.
    EXPECT_LT(adaptive::smallSpeed(10, 1, kNormal), kNormal);
    EXPECT_GT(adaptive::smallSpeed(20, 1, kNormal), kNormal);
    EXPECT_LT(adaptive::waveLine(10, 1), 0.86f);
    EXPECT_GT(adaptive::waveLine(20, 1), 0.86f);
    // Speeds past the ends get the end's game.
    EXPECT_FLOAT_EQ(adaptive::smallSpeed(400, 9, kNormal), adaptive::smallSpeed(150, 9, kNormal));
    EXPECT_FLOAT_EQ(adaptive::smallSpeed(1, 9, kNormal), adaptive::smallSpeed(10, 9, kNormal));
}

// The super boss asks for a share of the player's speed on its short words: well within it at
// level 10 (a 30-WPM player beats it), near all of it by level 30, never more.
TEST(DifficultyTest, TheAdaptiveSuperBossIsBeatableAtLevelTenAndATestByLevelThirty) {
    struct Case {
        int level;
        double least, most; // share of the player's word rate the boss asks for
    };
    const Case cases[] = {{10, 0.55, 0.65}, {20, 0.7, 0.85}, {30, 0.9, 0.96}, {60, 0.9, 0.96}};
    for (const Case& c : cases) {
        for (double wpm : {20.0, 30.0, 40.0, 60.0, 80.0, 120.0}) {
            SCOPED_TRACE(testing::Message() << "level " << c.level << ", " << wpm << " WPM");
            const BossCadence boss = adaptive::bossCadence(wpm, c.level);
            EXPECT_GE(boss.childrenPerRelease, 1);
            EXPECT_LE(boss.childrenPerRelease, 4);
            const double asked = boss.childrenPerRelease * childWordSeconds(wpm) / boss.secondsBetween;
            EXPECT_GE(asked, c.least);
            EXPECT_LE(asked, c.most);
            EXPECT_EQ(boss.children, standardBossCadence(c.level).children);
        }
    }
    EXPECT_EQ(adaptive::bossCadence(30, 10).childrenPerRelease, 1) << "one at a time for a slow player";
    EXPECT_EQ(adaptive::bossCadence(100, 10).childrenPerRelease, 4);
    EXPECT_EQ(standardBossCadence(10), (BossCadence{4, 4.0f, 21}));
    EXPECT_EQ(standardBossCadence(30), (BossCadence{4, 4.0f, 23}));
}

TEST(DifficultyTest, ThePlayersSpeedBlendsTheRecentGamesWithThisOne) {
    struct Case {
        const char* name;
        std::vector<double> recent;
        double game, typingSeconds, speed;
    };
    const Case cases[] = {
        {"nothing known", {}, 0, 0, adaptive::kFirstGuessWpm},
        {"history only: its median", {30, 100, 40}, 0, 0, 40},
        {"even history: the middle two", {30, 40, 50, 100}, 0, 0, 45},
        {"a first game soon outweighs the guess", {}, 50, 60, (20 * 0.1 + 50) / 1.1},
        {"half a minute weighs half the history", {40}, 60, 30, (40 + 60 * 0.5) / 1.5},
        {"four minutes weigh four times the history", {40}, 60, 600, (40 + 60 * 4) / 5.0},
        {"a game without speed yet", {40}, 0, 30, 40},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(adaptive::playerSpeed(c.recent, c.game, c.typingSeconds), c.speed, 1e-9) << c.name;
    }
}

} // namespace
} // namespace vexbolt
