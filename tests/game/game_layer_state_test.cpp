#include "gameplay/GameLayerState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexbolt {
namespace {

WordTable table() {
    WordTable words;
    words.groups = {{"level1", {"cat", "dog"}}, {"level2", {"horse"}}, {"level3", {}}, {"level4", {}}};
    return words;
}

// Practice words wait in the order given: up to 10 letters for the enemies of every group,
// longer words and phrases for the mini-bosses' list; single letters are not practised.
TEST(WordTableTest, PracticeWordsAreServedInOrderToEveryGroup) {
    WordTable words = table();
    for (const char* word : {"ant", "a", "zebra", "", "extraordinary", "bee", "keyboards", "ab cd"}) {
        words.addPractice(word);
    }
    struct Case {
        const char* group;
        const char* served; // "": none waits
    };
    const Case cases[] = {{"level2", "ant"},           {"level1", "zebra"},     {"level3", "bee"},
                          {"level4", "extraordinary"}, {"level1", "keyboards"}, {"level1", ""},
                          {"level4", "ab cd"},         {"level4", ""}};
    EXPECT_TRUE(words.longPracticeWaits());
    for (const Case& c : cases) {
        EXPECT_EQ(words.takePractice(words.group(c.group)), c.served) << c.group;
    }
    EXPECT_FALSE(words.longPracticeWaits());

    // Groups are told apart by the list itself: an equal copy belongs to no group.
    words.addPractice("owl");
    const std::vector<std::string>& short1 = words.group("level1");
    const std::vector<std::string> copy = short1;
    EXPECT_EQ(words.nameOf(copy), "?");
    EXPECT_EQ(words.takePractice(copy), "");
    EXPECT_EQ(words.nameOf(short1), "level1");
    EXPECT_EQ(words.takePractice(short1), "owl");
    EXPECT_TRUE(words.group("level9").empty());
}

TEST(WordTableTest, AnEmptyGroupIsReportedOnceEach) {
    WordTable words = table();
    EXPECT_TRUE(words.firstEmptyReport("level3"));
    EXPECT_FALSE(words.firstEmptyReport("level3"));
    EXPECT_TRUE(words.firstEmptyReport("level4"));
}

} // namespace
} // namespace vexbolt
