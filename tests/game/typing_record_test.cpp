#include "gameplay/TypingRecord.h"

#include <gtest/gtest.h>

#include "screens/Charts.h"

namespace vexbolt {
namespace {

// 30 s of play: "cat" typed cleanly, "dog" with two misses on "x" and one on "q", then "fish".
TypingRecord scriptedGame() {
    TypingRecord r;
    double t = 1;
    auto press = [&](char c, bool hit) { r.recordPress(t += 0.5, std::string(1, c), hit); };
    press('c', true), press('a', true), press('t', true);
    r.recordWord("cat", 1.0, t);
    const double dogStart = t + 0.5;
    press('d', true), press('x', false), press('d', true), press('x', false), press('q', false);
    press('d', true), press('o', true), press('g', true);
    r.recordWord("dog", t - dogStart, t);
    t = 24;
    const double fishStart = t + 0.5;
    press('f', true), press('i', true), press('s', true), press('h', true);
    r.recordWord("fish", t - fishStart, t);
    r.setPlaySeconds(30);
    return r;
}

TEST(TypingRecordTest, AccuracySpeedAndMissedKeysOfAScriptedGame) {
    const TypingRecord r = scriptedGame();
    EXPECT_EQ(r.presses().size(), 15u);
    EXPECT_EQ(r.hits(), 12);
    EXPECT_EQ(r.misses(), 3);
    EXPECT_NEAR(r.accuracy(), 12.0 / 15.0, 1e-9);
    // 12 correct characters are 2.4 words, in half a minute.
    EXPECT_NEAR(r.wordsPerMinute(), 4.8, 1e-9);
    // 10 letters of completed words in half a minute.
    EXPECT_NEAR(r.lettersPerMinute(), 20.0, 1e-9);
    using Missed = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(r.mostMissedKeys(), (Missed{{"x", 2}, {"q", 1}}));
    EXPECT_EQ(r.mostMissedKeys(1), (Missed{{"x", 2}}));
    ASSERT_EQ(r.words().size(), 3u);
    EXPECT_EQ(r.words()[1].misses, 3);
    EXPECT_EQ(r.slowestWords(1).front().word, "dog");
    EXPECT_EQ(r.practiceWords(), (std::vector<std::string>{"dog", "fish", "cat"}))
        << "missed words first, then by time taken";

    const TypingRecord nothing;
    EXPECT_EQ(nothing.accuracy(), 0);
    EXPECT_EQ(nothing.wordsPerMinute(), 0);
    EXPECT_TRUE(nothing.speedSeries().empty());
    EXPECT_TRUE(nothing.practiceWords().empty());
}

TEST(TypingRecordTest, SpeedSeriesHasOnePointPerFiveSecondsOfPlay) {
    const TypingRecord r = scriptedGame();
    const std::vector<double> series = r.speedSeries(5.0);
    ASSERT_EQ(series.size(), 6u);
    // Presses come every 0.5 s from 1.5 s: cat's three and dog's first two hits before 5 s, dog's
    // last three hits from 5.5 s, fish's "f" at 24.5 s and the rest from 25 s. A hit a minute in
    // 5 s counts 12 times, and five hits make a word.
    const std::vector<double> expected = {5 * 12 / 5.0, 3 * 12 / 5.0, 0, 0, 1 * 12 / 5.0, 3 * 12 / 5.0};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(series[i], expected[i], 1e-9) << "point " << i;
    }
    // A last interval shorter than 5 s counts by its own length.
    TypingRecord shortEnd;
    shortEnd.recordPress(6, "a", true);
    shortEnd.setPlaySeconds(7.5);
    const std::vector<double> two = shortEnd.speedSeries(5.0);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NEAR(two[1], 1 / 5.0 / (2.5 / 60), 1e-9);
}

TEST(TypingRecordTest, MissedKeysAreShadedFromWhiteToFullRed) {
    struct Case {
        int count;
        int most;
        engine::Color4B shade;
    };
    const Case cases[] = {
        {0, 5, {255, 255, 255, 255}}, {5, 5, {255, 40, 40, 255}},   {9, 5, {255, 40, 40, 255}},
        {1, 1, {255, 40, 40, 255}},   {1, 0, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(missShade(c.count, c.most), c.shade) << c.count << " of " << c.most;
    }
    // Fewer misses, a lighter red.
    EXPECT_GT(missShade(1, 4).g, missShade(3, 4).g);
}

} // namespace
} // namespace vexbolt
