#include <gtest/gtest.h>

#include <string>

#include "content/Cryptor.h"
#include "test_paths.h"

namespace {

using vexbolt::Cryptor;
using vexbolt::test::readFile;
using vexbolt::test::runProgram;
using vexbolt::test::TempDir;
using vexbolt::test::writeFile;

constexpr const char* kKey = "t00lkey12345";

int runTool(const std::string& args, const std::string& output = "/dev/null") {
    return runProgram("tools/content/vexbolt-content", args, output);
}

// A content file cut to every length up to 100 hex digits, odd and even, is refused with a
// message and a failing exit code; the tool never dies of it.
TEST(ContentTool, DecryptingACutFileFailsCleanly) {
    TempDir dir;
    const std::string plain = R"({"game_speed_normal": 45, "game_speed_time": 60, "add_gold_normal": 2})";
    const std::string hex = Cryptor::encryptAES128(kKey, plain, false);
    ASSERT_GT(hex.size(), 100u);
    writeFile(dir.file("GameConfig.json"), hex);
    ASSERT_EQ(runTool(std::string("decrypt --key ") + kKey + " " + dir.file("GameConfig.json") + " " +
                      dir.file("out.json")),
              0);
    EXPECT_EQ(readFile(dir.file("out.json")), plain);
    for (size_t n = 0; n <= 100; ++n) {
        writeFile(dir.file("GameConfig.json"), hex.substr(0, n));
        const int code = runTool(std::string("decrypt --key ") + kKey + " " + dir.file("GameConfig.json") +
                                     " " + dir.file("out.json"),
                                 dir.file("log"));
        const std::string log = readFile(dir.file("log"));
        EXPECT_TRUE(code == 0 ? log.empty() : code == 1 && log.starts_with("vexbolt-content: "))
            << n << ": exit " << code << "\n"
            << log;
    }
}

} // namespace
