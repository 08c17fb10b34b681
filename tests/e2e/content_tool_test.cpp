/*
 * Runs the content tool's decrypt command on files that the tests encrypt themselves, and compares
 * exit code, message and output file with what went in. Because plain text and key are known here,
 * a good run can be checked to the byte, while cut files, unsuitable contents and a wrong key must
 * be refused.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "codec/Cryptor.h"
#include "test_paths.h"

namespace {

using vexbolt::Cryptor;
using vexbolt::test::readFile;
using vexbolt::test::runProgram;
using vexbolt::test::TempDir;
using vexbolt::test::writeFile;

// The encrypting calls here and the --key argument of the tool must agree, so both take the key
// from this constant.
constexpr const char* kKey = "t00lkey12345";

// Unless a log file is named the tool's messages are dropped; tests that check the wording pass a
// path.
int runTool(const std::string& args, const std::string& output = "/dev/null") {
    return runProgram("tools/content/vexbolt-content", args, output);
}

// A content file cut to every length up to 100 hex digits, odd and even, is refused with a
// message and a failing exit code; the tool never dies of it.
TEST(ContentTool, DecryptingACutFileFailsCleanly) {
    TempDir dir;
    const std::string plain = R"({"game_speed_normal": 45, "game_speed_time": 60, "add_gold_normal": 2})";
    const std::string hex = Cryptor::encryptAES128(kKey, plain, false);
    // The loop below cuts at lengths up to 100, so the full text has to be longer, or the last cut
    // would leave the file whole and rightly decrypt.
    ASSERT_GT(hex.size(), 100u);
    writeFile(dir.file("GameConfig.json"), hex);
    // The uncut file must decrypt first. Without this a tool that refused everything would pass
    // the loop.
    ASSERT_EQ(runTool(std::string("decrypt --key ") + kKey + " " + dir.file("GameConfig.json") + " " +
                      dir.file("out.json")),
              0);
    EXPECT_EQ(readFile(dir.file("out.json")), plain);
    // Length 0 is an empty file, odd lengths end in half a byte, and 32, 64 and 96 digits are
    // whole 16-byte AES blocks, so even a cut on a block boundary has to be noticed.
    for (size_t n = 0; n <= 100; ++n) {
        writeFile(dir.file("GameConfig.json"), hex.substr(0, n));
        const int code = runTool(std::string("decrypt --key ") + kKey + " " + dir.file("GameConfig.json") +
                                     " " + dir.file("out.json"),
                                 dir.file("log"));
        const std::string log = readFile(dir.file("log"));
        EXPECT_EQ(code, 1) << n;
        // The first newline being the last character means exactly one line. The prefix is tested
        // first, so the log is not empty when size() - 1 is worked out.
        EXPECT_TRUE(log.starts_with("vexbolt-content: ") && log.find('\n') == log.size() - 1) << n << "\n"
                                                                                              << log;
    }
}

// The plain text must be what the file's kind holds; --raw writes whatever comes out.
TEST(ContentTool, DecryptChecksTheKindOfFileUnlessRaw) {
    TempDir dir;
    const std::string words = "cat\ndog\n";
    // The line ends added after the hex text, here \r\n and below \n, must not upset decryption,
    // and they must not show up in the expected output.
    writeFile(dir.file("words_en.txt"), Cryptor::encryptAES128(kKey, words, false) + "\r\n");
    writeFile(dir.file("HeroModel.json"), Cryptor::encryptAES128(kKey, "[]", false) + "\n");
    writeFile(dir.file("blob.bin"), Cryptor::encryptAES128(kKey, "\x01\x02", false));
    struct Case {
        const char* args;
        int code;
        const char* output; // expected plain text on success
    };
    const std::string key = std::string("--key ") + kKey + " ";
    const Case cases[] = {
        {"words_en.txt", 0, "cat\ndog\n"},
        {"HeroModel.json", 0, "[]"},
        {"blob.bin", 1, nullptr},
        {"--raw blob.bin", 0, "\x01\x02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Removes the result of the case before, so that an old file cannot pass for this one's
        // output.
        std::remove(dir.file("out").c_str());
        std::string args = c.args;
        // Splits at the last space: "--raw blob.bin" gives the flags "--raw " and the file
        // "blob.bin", while "words_en.txt" has no space and gives no flags. The file part then
        // gets the folder put in front.
        const size_t space = args.rfind(' ');
        const std::string flags = space == std::string::npos ? "" : args.substr(0, space + 1);
        const std::string file = space == std::string::npos ? args : args.substr(space + 1);
        EXPECT_EQ(runTool("decrypt " + flags + key + dir.file(file) + " " + dir.file("out")), c.code);
        if (c.output != nullptr) {
            EXPECT_EQ(readFile(dir.file("out")), c.output);
        }
    }
    // A wrong key gives bytes that are neither JSON nor words: refused, nothing written.
    for (const char* file : {"words_en.txt", "HeroModel.json"}) {
        // The --raw case above leaves an output file behind, so it has to go before the check that
        // nothing was written.
        std::remove(dir.file("out").c_str());
        EXPECT_EQ(
            runTool("decrypt --key wrongkey1234 " + dir.file(file) + " " + dir.file("out"), dir.file("log")),
            1)
            << file;
        EXPECT_NE(readFile(dir.file("log")).find("wrong key"), std::string::npos) << file;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out"))) << file;
    }
}

} // namespace
