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

// Practice words go to the group their length belongs to, as the word lists are split; phrases and
// other lengths are not practised.
TEST(WordTableTest, PracticeWordsJoinTheGroupOfTheirLength) {
    struct Case {
        const char* word;
        const char* group; // null: not practised
    };
    const Case cases[] = {{"ab", "level1"},     {"abcd", "level1"},       {"abcde", "level2"},
                          {"abcdef", "level2"}, {"abcdefg", "level3"},    {"abcdefghij", "level3"},
                          {"a", nullptr},       {"abcdefghijk", nullptr}, {"ab cd", nullptr},
                          {"", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        WordTable words = table();
        words.addPractice(c.word);
        size_t queued = 0;
        for (const auto& [name, queue] : words.practice) {
            queued += queue.size();
            if (!queue.empty()) {
                EXPECT_STREQ(name.c_str(), c.group);
            }
        }
        EXPECT_EQ(queued, c.group != nullptr ? 1u : 0u);
    }
}

// A practice word is served once, in the order given, and only to enemies of its own group.
TEST(WordTableTest, PracticeWordsAreTakenInOrderOnlyByTheirGroup) {
    WordTable words = table();
    for (const char* word : {"ant", "zebra", "bee"}) {
        words.addPractice(word);
    }
    const std::vector<std::string>& short1 = words.group("level1");
    const std::vector<std::string>& short2 = words.group("level2");
    EXPECT_EQ(words.takePractice(short2), "zebra");
    EXPECT_EQ(words.takePractice(short2), "");
    EXPECT_EQ(words.takePractice(short1), "ant");
    EXPECT_EQ(words.takePractice(short1), "bee");
    EXPECT_EQ(words.takePractice(short1), "");

    // Groups are told apart by the list itself: an equal copy belongs to no group.
    words.addPractice("owl");
    const std::vector<std::string> copy = short1;
    EXPECT_EQ(words.nameOf(copy), "?");
    EXPECT_EQ(words.takePractice(copy), "");
    EXPECT_EQ(words.nameOf(short1), "level1");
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
