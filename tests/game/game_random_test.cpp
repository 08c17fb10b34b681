/*
 * Checks that the random numbers of a game depend on the seed alone, so a game can be repeated,
 * and that a reduced draw spreads evenly over its range.
 */
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "model/GameRandom.h"

namespace vexbolt {
namespace {

std::vector<uint32_t> draws(GameRandom& random, int count) {
    std::vector<uint32_t> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(random.next());
    }
    return values;
}

TEST(GameRandomTest, TheSameSeedGivesTheSameDrawsAndReseedingRestarts) {
    GameRandom a(7);
    GameRandom b(7);
    GameRandom c(8);
    std::vector<uint32_t> first = draws(a, 64);
    EXPECT_EQ(first, draws(b, 64));
    EXPECT_NE(first, draws(c, 64));
    a.seed(7);
    EXPECT_EQ(first, draws(a, 64));
    // A set drops duplicates, so equal sizes mean that the 64 draws are all different.
    EXPECT_EQ(std::set<uint32_t>(first.begin(), first.end()).size(), first.size());
}

TEST(GameRandomTest, ReducedDrawsCoverTheRangeAndAZeroRangeGivesZero) {
    GameRandom random(1);
    std::vector<int> seen(10, 0);
    for (int i = 0; i < 10000; ++i) {
        uint32_t value = random.nextBelow(10);
        ASSERT_LT(value, 10u);
        ++seen[value];
    }
    for (int count : seen) {
        // The seed is fixed, so these bounds of 15 % give the same verdict on each run.
        EXPECT_GT(count, 850); // about 1000 each
        EXPECT_LT(count, 1150);
    }
    EXPECT_EQ(random.nextBelow(0), 0u);
}

} // namespace
} // namespace vexbolt
