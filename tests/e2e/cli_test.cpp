#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "options.h"
#include "test_paths.h"

namespace {

using vexbolt::desktop::parseOptions;

TEST(CommandLine, ParsesTheHeadlessRunFlags) {
    auto parsed = parseOptions({"--headless", "--seconds", "2.5", "--fps=30", "--data-dir", "/tmp/x"});
    ASSERT_TRUE(parsed.options);
    EXPECT_TRUE(parsed.options->headless);
    EXPECT_DOUBLE_EQ(parsed.options->seconds, 2.5);
    EXPECT_DOUBLE_EQ(parsed.options->fps, 30);
    EXPECT_EQ(parsed.options->dataDir, "/tmp/x");
}

TEST(CommandLine, RejectsBadInputWithUsageAndCodeTwo) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},    {"--seconds"},  {"--seconds", "abc"},  {"--seconds", "-1"},
        {"--fps", "0"}, {"--data-dir"}, {"--scene", "nowhere"}};
    for (const auto& args : bad) {
        auto parsed = parseOptions(args);
        EXPECT_FALSE(parsed.options) << args[0];
        EXPECT_EQ(parsed.exitCode, 2) << args[0];
        EXPECT_NE(parsed.message.find("usage: vexbolt"), std::string::npos);
    }
}

TEST(Program, RunsVirtualSecondsHeadlessAndRejectsUnknownFlags) {
    vexbolt::test::TempDir data;
    EXPECT_EQ(
        vexbolt::test::runVexbolt("--headless --scene empty --seconds 3 --fps 30 --data-dir " + data.path()),
        0);
    EXPECT_EQ(vexbolt::test::runVexbolt("--headless --frobnicate"), 2);
}

} // namespace
