/*
 * Checks the table of game rules and the functions that choose from it. A kind of play leads to
 * one row, by kind or by name, while playKindOf() reduces a mode and two flags to a kind. The mode
 * in a row, together with the difficulty, then decides which ranking a result goes to. Variants
 * are compared with their base rows instead of fixed numbers, so a base value can be tuned without
 * touching these tests as long as its variant follows.
 */
#include "model/GameModes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "profile/GameResultBook.h"

namespace vexbolt {
namespace {

// Kept by hand: a kind missing from this list is not covered by the loop over the rows.
constexpr PlayKind kKinds[] = {PlayKind::Normal, PlayKind::TimeAttack, PlayKind::Practice, PlayKind::Daily};

TEST(GameModesTest, EveryKindHasOneRowFoundByKindAndByName) {
    std::set<std::string> names;
    for (PlayKind kind : kKinds) {
        const GameModeRules& rules = gameModeRules(kind);
        EXPECT_EQ(rules.kind, kind);
        ASSERT_NE(rules.name, nullptr);
        EXPECT_TRUE(names.insert(rules.name).second) << "two rows named " << rules.name;
        // Addresses are compared, so both lookups must lead to the same row and not to equal
        // copies.
        EXPECT_EQ(gameModeNamed(rules.name), &rules);
        // A clock game has no lives and gives seconds back; a game of lives has no clock.
        EXPECT_EQ(rules.clockSeconds > 0, !rules.lives) << rules.name;
        EXPECT_EQ(rules.timeRewardSeconds > 0, rules.clockSeconds > 0) << rules.name;
    }
    EXPECT_EQ(gameModeNamed("home"), nullptr);
    EXPECT_EQ(gameModeNamed(""), nullptr);
    // The plain game of each mode.
    EXPECT_EQ(gameModeRules(kGameModeNormal).kind, PlayKind::Normal);
    EXPECT_EQ(gameModeRules(kGameModeTimeAttack).kind, PlayKind::TimeAttack);
}

TEST(GameModesTest, PracticeAndDailyPlayByTheRulesOfTheirModeWithTheirOwnWordsAndBoards) {
    struct Variant {
        PlayKind kind;
        PlayKind base;
    };
    for (const Variant& v :
         {Variant{PlayKind::Practice, PlayKind::Normal}, Variant{PlayKind::Daily, PlayKind::TimeAttack}}) {
        const GameModeRules& rules = gameModeRules(v.kind);
        const GameModeRules& base = gameModeRules(v.base);
        SCOPED_TRACE(rules.name);
        EXPECT_EQ(rules.mode, base.mode);
        EXPECT_EQ(rules.clockSeconds, base.clockSeconds);
        EXPECT_EQ(rules.lives, base.lives);
        EXPECT_EQ(rules.lifeRewards, base.lifeRewards);
        EXPECT_EQ(rules.superBoss, base.superBoss);
        EXPECT_EQ(rules.levelTuning, base.levelTuning);
        EXPECT_EQ(rules.startSpeed, base.startSpeed);
        EXPECT_EQ(rules.board, base.board);
        // Compared as text, since equal file names may sit at different addresses.
        EXPECT_STREQ(rules.music, base.music);
        EXPECT_STREQ(rules.background, base.background);
        // In this loop the waves are the one field that must differ from the base.
        EXPECT_NE(rules.waves, base.waves);
    }
    // Daily has the flag for a daily board although its board field equals that of TimeAttack, and
    // it is free while Practice costs energy.
    EXPECT_TRUE(gameModeRules(PlayKind::Daily).dailyBoard);
    EXPECT_FALSE(gameModeRules(PlayKind::Daily).costsEnergy);
    EXPECT_TRUE(gameModeRules(PlayKind::Practice).costsEnergy);
}

TEST(GameModesTest, AGameIsOfTheKindItsModeWordsAndSeedMake) {
    struct Case {
        KGameMode mode;
        bool practice;
        bool daily;
        PlayKind kind;
    };
    // A flag counts only with its own mode: practice with Normal, daily with TimeAttack. Setting
    // both selects neither variant, so TimeAttack with both flags is plain TimeAttack.
    const Case cases[] = {
        {kGameModeNormal, false, false, PlayKind::Normal},
        {kGameModeNormal, true, false, PlayKind::Practice},
        {kGameModeTimeAttack, false, false, PlayKind::TimeAttack},
        {kGameModeTimeAttack, false, true, PlayKind::Daily},
        // No row: the plain game of the mode.
        {kGameModeTimeAttack, true, false, PlayKind::TimeAttack},
        {kGameModeNormal, false, true, PlayKind::Normal},
        {kGameModeTimeAttack, true, true, PlayKind::TimeAttack},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(playKindOf(c.mode, c.practice, c.daily), c.kind)
            << c.mode << " practice " << c.practice << " daily " << c.daily;
    }
}

TEST(GameModesTest, EachKindIsBookedOnItsModesBoard) {
    struct Case {
        PlayKind kind;
        Difficulty difficulty;
        kTypeRanking type;
    };
    // Difficulty moves only the Normal mode to another ranking; TimeAttack gives the same one for
    // Standard and Adaptive.
    const Case cases[] = {
        {PlayKind::Normal, Difficulty::Standard, kTypeRankingSurvey},
        {PlayKind::Normal, Difficulty::Adaptive, kTypeRankingAdaptive},
        {PlayKind::Practice, Difficulty::Standard, kTypeRankingSurvey},
        {PlayKind::TimeAttack, Difficulty::Standard, kTypeRankingTimeAttack},
        {PlayKind::TimeAttack, Difficulty::Adaptive, kTypeRankingTimeAttack},
        {PlayKind::Daily, Difficulty::Standard, kTypeRankingTimeAttack},
    };
    for (const Case& c : cases) {
        // The kind is turned into its row's mode first, which is why Practice lands with Normal
        // and Daily with TimeAttack.
        EXPECT_EQ(rankingTypeOf(gameModeRules(c.kind).mode, c.difficulty), c.type)
            << gameModeRules(c.kind).name;
    }
}

} // namespace
} // namespace vexbolt
