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
        {"--bogus"},    {"--seconds"},  {"--seconds", "abc"},   {"--seconds", "-1"},
        {"--fps", "0"}, {"--data-dir"}, {"--scene", "nowhere"}, {"--resources"}};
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

// The program copied away from the build tree has no resources beside it: it says where it looked
// and exits 1, and runs once `--resources` names the build's resource root.
TEST(Program, FindsItsResourcesBesideItselfOrWhereTheFlagSays) {
    vexbolt::test::TempDir dir;
    const std::string copy = dir.file("bin/vexbolt");
    ASSERT_EQ(std::system(
                  ("mkdir -p " + dir.file("bin") + " && cp " + VEXBOLT_BINARY_DIR "/desktop/vexbolt " + copy)
                      .c_str()),
              0);
    const std::string log = dir.file("log.txt");
    const std::string run = copy + " --headless --scene empty --seconds 1 --data-dir " + dir.file("data");
    EXPECT_NE(std::system((run + " >" + log + " 2>&1").c_str()), 0);
    EXPECT_NE(vexbolt::test::readFile(log).find("no resources beside the program"), std::string::npos)
        << vexbolt::test::readFile(log);
    EXPECT_EQ(std::system((run + " --resources " VEXBOLT_RESOURCE_DIR " >" + log + " 2>&1").c_str()), 0)
        << vexbolt::test::readFile(log);
    EXPECT_NE(std::system((run + " --resources " + dir.file("nowhere") + " >" + log + " 2>&1").c_str()), 0);
    EXPECT_NE(vexbolt::test::readFile(log).find("no config/game.json"), std::string::npos);
}

} // namespace
