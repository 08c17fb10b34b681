#include "engine/json_depth.h"

#include <gtest/gtest.h>
#include <string>

namespace engine {
namespace {

TEST(JsonDepth, CountsNestedArraysAndObjectsButNotBracketsInStrings) {
    struct Case {
        std::string text;
        size_t maxDepth;
        bool within;
    };
    const Case cases[] = {
        {"", 0, true},
        {"12", 0, true},
        {"[]", 0, false},
        {"[]", 1, true},
        {R"({"a": [1, {"b": []}]})", 4, true},
        {R"({"a": [1, {"b": []}]})", 3, false},
        {"[[],[],[]]", 2, true},                // siblings do not add up
        {R"(["[[[[", "{{{{"])", 1, true},       // brackets inside strings
        {R"(["\"[[[", "\\", [[]]])", 2, false}, // escaped quotes; an escaped backslash ends the string
        {R"(["\\\"[[["])", 1, true},
        {R"(["unterminated [[[[)", 1, true},
        {"]]]][", 1, true}, // stray closers never go below zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jsonDepthWithin(c.text, c.maxDepth), c.within) << c.text << " within " << c.maxDepth;
    }
    EXPECT_TRUE(jsonDepthWithin(std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']')));
    EXPECT_FALSE(jsonDepthWithin(std::string(200000, '[')));
}

} // namespace
} // namespace engine
