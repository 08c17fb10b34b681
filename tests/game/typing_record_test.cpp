#include "model/TypingRecord.h"

#include <gtest/gtest.h>

#include "screens/Charts.h"

namespace vexbolt {
namespace {

constexpr double kGap = 0.2; // seconds from one key to the next
constexpr double kIdle = 10; // the game opens with 10 s of nothing to type

// Types `word` from `t`: with `slipAfter` >= 0, that many letters first, then (after `pause`
// seconds since the last key) a wrong key "x", which starts the word over, then the whole word.
// Returns the time of the next key.
double typeWord(TypingRecord& r, double t, const std::string& word, int slipAfter = -1, double pause = kGap) {
    int misses = 0;
    if (slipAfter >= 0) {
        for (int i = 0; i < slipAfter; ++i, t += kGap) {
            r.recordPress(t, std::string(1, word[i]), true);
        }
        t += pause - kGap;
        r.recordPress(t, "x", false, std::string(1, word[slipAfter]));
        misses = 1;
        t += kGap;
    }
    const double start = t;
    double last = t;
    for (char c : word) {
        r.recordPress(last = t, std::string(1, c), true);
        t += kGap;
    }
    r.recordWord(word, last - start, last, misses);
    return t;
}

// Ten words of five letters after the idle opening; the game ends a gap after the last key.
TypingRecord tenWords(int slipAfter, double pause) {
    TypingRecord r;
    r.setSomethingToType(0, false);
    r.setSomethingToType(kIdle, true);
    double t = kIdle + kGap / 2;
    for (int i = 0; i < 10; ++i) {
        t = typeWord(r, t, "steel", slipAfter, pause);
    }
    r.setPlaySeconds(t - kGap / 2);
    return r;
}

TEST(TypingRecordTest, FiguresOfASteadyASlippingAndARestartingTypist) {
    struct Case {
        const char* typist;
        TypingRecord record;
        double typingSeconds, raw, net, letters, accuracy;
        const char* missedKey;
    };
    const Case cases[] = {
        // 50 keys, 0.2 s apart: 300 letters a minute read 60 WPM, raw and net; the idle opening
        // does not count.
        {"steady", tenWords(-1, kGap), 10, 60, 60, 300, 1, nullptr},
        // A slip after "st" starts the word over: 80 keys, 70 of them right, in 16 s. Raw speed
        // counts every right key, net only the letters of the ten words.
        {"slips", tenWords(2, kGap), 16, 52.5, 37.5, 187.5, 70.0 / 80, "e"},
        // Types "ste", hesitates 2 s, slips and types the word again: 3.6 s a word.
        {"restarts", tenWords(3, 2.0), 36, 80 / 5.0 / 0.6, 50 / 5.0 / 0.6, 50 / 0.6, 80.0 / 90, "e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typist);
        const TypingRecord& r = c.record;
        EXPECT_NEAR(r.typingSeconds(), c.typingSeconds, 1e-6);
        EXPECT_NEAR(r.rawWordsPerMinute(), c.raw, 1e-6);
        EXPECT_NEAR(r.wordsPerMinute(), c.net, 1e-6);
        EXPECT_NEAR(r.lettersPerMinute(), c.letters, 1e-6);
        EXPECT_NEAR(r.lettersPerMinute(), 5 * r.wordsPerMinute(), 1e-9) << "letters and words a minute agree";
        EXPECT_NEAR(r.accuracy(), c.accuracy, 1e-9);
        // Every word's time is that of the attempt that completed it: four gaps.
        ASSERT_EQ(r.words().size(), 10u);
        EXPECT_NEAR(r.slowestWords(1).front().seconds, 4 * kGap, 1e-6);
        using Keys = std::vector<std::pair<std::string, int>>;
        if (c.missedKey == nullptr) {
            EXPECT_TRUE(r.missedKeys().empty());
        } else {
            EXPECT_EQ(r.missedKeys(), (Keys{{c.missedKey, 10}})) << "the key that should have been hit";
            EXPECT_EQ(r.wronglyPressedKeys(), (Keys{{"x", 10}}));
        }
    }

    const TypingRecord nothing;
    EXPECT_EQ(nothing.accuracy(), 0);
    EXPECT_EQ(nothing.wordsPerMinute(), 0);
    EXPECT_EQ(nothing.rawWordsPerMinute(), 0);
    EXPECT_TRUE(nothing.speedSeries().empty());
    EXPECT_FALSE(nothing.consistency());
    EXPECT_TRUE(nothing.practiceWords().empty());
}

TEST(TypingRecordTest, TheSpeedSeriesRunsOnTypingTimeAndFoldsAShortLastSlotIn) {
    struct Case {
        const char* name;
        double typingSeconds; // of steady typing at 60 WPM after the idle opening
        size_t points;
    };
    // 12 s: the last 2 s join the second slot; 13 s: 3 s make a slot of their own; 3 s: one slot.
    const Case cases[] = {
        {"whole slots", 10, 2}, {"sliver", 12, 2}, {"half a slot and more", 13, 3}, {"one short slot", 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypingRecord r;
        r.setSomethingToType(0, false);
        r.setSomethingToType(kIdle, true);
        for (double t = kIdle + kGap / 2; t < kIdle + c.typingSeconds; t += kGap) {
            r.recordPress(t, "a", true);
        }
        r.setPlaySeconds(kIdle + c.typingSeconds);
        const std::vector<double> series = r.speedSeries(5.0);
        ASSERT_EQ(series.size(), c.points);
        for (double v : series) {
            EXPECT_NEAR(v, 60, 1e-6) << "no spike and no drop at the end";
        }
        if (c.points > 1) {
            EXPECT_NEAR(*r.consistency(), 100, 1e-6);
        } else {
            EXPECT_FALSE(r.consistency()) << "one point tells nothing of steadiness";
        }
    }

    // 25 keys in the first 5 s (60 WPM), then 10 (24 WPM): mean 42, deviation 18.
    TypingRecord slowing;
    for (int i = 0; i < 25; ++i) {
        slowing.recordPress(0.1 + 0.2 * i, "a", true);
    }
    for (int i = 0; i < 10; ++i) {
        slowing.recordPress(5.2 + 0.5 * i, "a", true);
    }
    slowing.setPlaySeconds(10);
    EXPECT_NEAR(*slowing.consistency(), 100 * (1 - 18.0 / 42), 1e-6);
}

TEST(TypingRecordTest, PractiseLandedWordsFirstThenMissedThenSlow) {
    TypingRecord r;
    r.recordWord("quick", 1.0, 5, 0);
    r.recordWord("jumps", 0.5, 6, 2);
    r.recordWord("lazy", 0, 7, 0, true);
    r.recordWord("over", 0.4, 8, 1);
    r.recordWord("brown", 2.0, 9, 0);
    r.recordWord("jumps", 0.3, 10, 0);
    r.recordWord("extraordinary things", 0, 11, 1, true);
    EXPECT_EQ(r.practiceWords(),
              (std::vector<std::string>{"lazy", "extraordinary things", "jumps", "over", "brown", "quick"}));
    EXPECT_EQ(r.practiceWords(3), (std::vector<std::string>{"lazy", "extraordinary things", "jumps"}));
    EXPECT_EQ(r.slowestWords(1).front().word, "brown") << "a landed word was never typed";
    r.setPlaySeconds(60);
    EXPECT_NEAR(r.lettersPerMinute(), 5 + 5 + 4 + 5 + 5, 1e-9) << "landed letters are not typed letters";
}

TEST(TypingRecordTest, FingersFollowTheTouchTypingMapAndTheExpectedKey) {
    struct Case {
        const char* key;
        int finger;
    };
    const Case cases[] = {{"a", 0}, {"Q", 0}, {"s", 1}, {"e", 2}, {"g", 3}, {"b", 3},  {"y", 4},   {"m", 4},
                          {"k", 5}, {"o", 6}, {"p", 7}, {"1", 0}, {"0", 7}, {" ", -1}, {"ab", -1}, {"", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(TypingRecord::fingerOf(c.key), c.finger) << "\"" << c.key << "\"";
    }
    EXPECT_STREQ(TypingRecord::fingerName(3), "left index");
    EXPECT_STREQ(TypingRecord::fingerName(7), "right little");

    TypingRecord r;
    r.recordPress(1, "f", true);
    r.recordPress(2, "j", false, "f"); // the left index should have pressed it
    r.recordPress(3, "k", true);
    const std::vector<TypingRecord::FingerCount> fingers = r.fingerCounts();
    ASSERT_EQ(fingers.size(), static_cast<size_t>(TypingRecord::kFingers));
    EXPECT_EQ(fingers[3].hits, 1);
    EXPECT_EQ(fingers[3].misses, 1);
    EXPECT_EQ(fingers[4].misses, 0);
    EXPECT_EQ(fingers[5].hits, 1);
}

TEST(TypingRecordTest, FiguresRoundToTheNearestWholeNumber) {
    struct Case {
        double value;
        int shown;
    };
    const Case cases[] = {{62.98, 63}, {62.5, 63}, {62.49, 62}, {0.4, 0}, {0, 0}, {99.5, 100}};
    for (const Case& c : cases) {
        EXPECT_EQ(roundFigure(c.value), c.shown) << c.value;
    }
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
