/*
 * Checks that whole numbers become text with commas between groups of three digits.
 */
#include <gtest/gtest.h>

#include "content/GameUtils.h"

using vexbolt::GameUtils;

TEST(GameUtils, FormatThousandSeparator) {
    struct Case {
        int n;
        const char* text;
    };
    // -123 guards the sign: counting the minus as a digit would give "-,123".
    for (Case c : {Case{0, "0"}, Case{7, "7"}, Case{999, "999"}, Case{1000, "1,000"}, Case{12345, "12,345"},
                   Case{100000, "100,000"}, Case{1234567, "1,234,567"}, Case{2147483647, "2,147,483,647"},
                   Case{-1234, "-1,234"}, Case{-123, "-123"}}) {
        EXPECT_EQ(GameUtils::formatThousandSeparator(c.n), c.text) << c.n;
    }
}
