/*
 * Checks the command line at two levels: the option parser is called directly, and the built
 * program is run as a child process and judged by its exit status, its log and the files it
 * leaves. Parser results carry either options or a message with an exit code. The program runs
 * keep their data in temporary folders, so saved progress from one test cannot reach another.
 * Scripts that need a background process and signals go through a small shell helper, which turns
 * the wait status into a plain exit code.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "options.h"
#include "test_paths.h"

namespace {

using vexbolt::desktop::parseOptions;

TEST(CommandLine, ParsesTheHeadlessRunFlags) {
    // Both spellings are mixed on purpose in one call: a value as the next argument (--seconds
    // 2.5) and a value after an equals sign (--fps=30).
    auto parsed = parseOptions({"--headless", "--seconds", "2.5", "--fps=30", "--data-dir", "/tmp/x"});
    ASSERT_TRUE(parsed.options);
    EXPECT_TRUE(parsed.options->headless);
    EXPECT_DOUBLE_EQ(parsed.options->seconds, 2.5);
    EXPECT_DOUBLE_EQ(parsed.options->fps, 30);
    EXPECT_EQ(parsed.options->dataDir, "/tmp/x");
}

TEST(CommandLine, RejectsBadInputWithUsageAndCodeTwo) {
    // The entries cover unknown flags, flags with their value left off, values that do not parse,
    // and values out of range. No entry may be empty, because the loop names the failing case by
    // args[0].
    const std::vector<std::vector<std::string>> bad = {{"--bogus"},
                                                       {"--seconds"},
                                                       {"--seconds", "abc"},
                                                       {"--seconds", "-1"},
                                                       {"--fps", "0"},
                                                       {"--data-dir"},
                                                       {"--scene", "nowhere"},
                                                       {"--resources"},
                                                       // Values that would run for ever.
                                                       {"--seconds", "1e308"},
                                                       {"--seconds", "86401"},
                                                       {"--fps", "1e-6"},
                                                       {"--fps", "0.5"},
                                                       {"--screenshot", "shot.png@1e308"},
                                                       {"--screenshot", "shot.png@86400.5"},
                                                       // Saving at every frame only for scripted runs.
                                                       {"--save-loop"}};
    for (const auto& args : bad) {
        auto parsed = parseOptions(args);
        EXPECT_FALSE(parsed.options) << args[0];
        EXPECT_EQ(parsed.exitCode, 2) << args[0];
        // A refusal has to carry the usage text as well as the code, so that a caller who prints
        // the message shows how to call the program.
        EXPECT_NE(parsed.message.find("usage: vexbolt"), std::string::npos);
    }
}

TEST(Program, RunsVirtualSecondsHeadlessAndRejectsUnknownFlags) {
    vexbolt::test::TempDir data;
    EXPECT_EQ(
        vexbolt::test::runVexbolt("--headless --scene empty --seconds 3 --fps 30 --data-dir " + data.path()),
        0);
    // The parser's code 2 must come out of the real process too, which sets a bad command line
    // apart from the failed runs below that end with 1.
    EXPECT_EQ(vexbolt::test::runVexbolt("--headless --frobnicate"), 2);
}

// The program copied away from the build tree has no resources beside it: it says where it looked
// and exits 1, and runs once `--resources` names the build's resource root.
TEST(Program, FindsItsResourcesBesideItselfOrWhereTheFlagSays) {
    vexbolt::test::TempDir dir;
    const std::string copy = dir.file("bin/vexbolt");
    // std::system gives a wait status rather than an exit code, but 0 still means that the shell
    // and both commands succeeded. A failed copy stops the test here, since the later runs would
    // otherwise fail for the wrong reason.
    ASSERT_EQ(std::system(
                  ("mkdir -p " + dir.file("bin") + " && cp " + VEXBOLT_BINARY_DIR "/desktop/vexbolt " + copy)
                      .c_str()),
              0);
    const std::string log = dir.file("log.txt");
    const std::string run = copy + " --headless --scene empty --seconds 1 --data-dir " + dir.file("data");
    // The same log path serves three runs. The > redirection empties it at the start of each one,
    // so a message found below belongs to the latest run.
    EXPECT_NE(std::system((run + " >" + log + " 2>&1").c_str()), 0);
    EXPECT_NE(vexbolt::test::readFile(log).find("no resources beside the program"), std::string::npos)
        << vexbolt::test::readFile(log);
    EXPECT_EQ(std::system((run + " --resources " VEXBOLT_RESOURCE_DIR " >" + log + " 2>&1").c_str()), 0)
        << vexbolt::test::readFile(log);
    // The folder is never created, so naming a bad root must fail with a message about that root
    // instead of falling back to another place.
    EXPECT_NE(std::system((run + " --resources " + dir.file("nowhere") + " >" + log + " 2>&1").c_str()), 0);
    EXPECT_NE(vexbolt::test::readFile(log).find("no config/game.json"), std::string::npos);
}

// Runs the program through the shell (`script` may use $VEXBOLT for the program); its exit code.
int runShell(const std::string& script, const std::string& output) {
    // The script ends up between single quotes, so the outer shell leaves $VEXBOLT, $p and $(...)
    // alone and the inner bash expands them. A script must therefore contain no single quote
    // itself.
    const std::string command = "VEXBOLT=" + std::string(VEXBOLT_BINARY_DIR) + "/desktop/vexbolt; " + script;
    const std::string line = "bash -c '" + command + "' >" + output + " 2>&1";
    const int status = std::system(line.c_str());
    // A shell killed by a signal has no exit code; -1 stands for that and cannot be confused with
    // a real code, which lies between 0 and 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Program, SigtermAndSigintEndAHeadlessRunAfterSaving) {
    for (const char* signal : {"TERM", "INT"}) {
        SCOPED_TRACE(signal);
        vexbolt::test::TempDir data;
        const std::string file = data.file("settings.json");
        // Once the game has saved, the signal; the store is written again on the way out (a new
        // file replaces the old one, so its inode changes). Exit 7: no final save.
        const std::string script =
            "$VEXBOLT --headless --scene normal --autoplay --seconds 86400 --no-server --data-dir " +
            data.path() + " & p=$!; for i in $(seq 300); do grep -q kGameLocalData " + file +
            " 2>/dev/null && break; sleep 0.1; done; before=$(stat -c %i " + file + "); kill -" + signal +
            " $p; wait $p; rc=$?; [ \"$before\" != \"$(stat -c %i " + file + ")\" ] || exit 7; exit $rc";
        EXPECT_EQ(runShell(script, data.file("out.log")), 0) << vexbolt::test::readFile(data.file("out.log"));
        // Exit code 0 alone could also come from a run that reached its time limit; the message
        // shows that the signal ended it.
        EXPECT_NE(vexbolt::test::readFile(data.file("out.log")).find("stopped by a signal"),
                  std::string::npos);
    }
}

// Two separate runs, one for each kind of failed write, so that the exit code 1 can be put down to
// a single cause. Each is paired with its message in the log.
TEST(Program, AFailedSaveOrScreenshotEndsAHeadlessRunWithAFailure) {
    vexbolt::test::TempDir data;
    std::filesystem::create_directories(data.file("settings.json")); // not a file: nothing can be saved
    EXPECT_EQ(vexbolt::test::runVexbolt(
                  "--headless --scene normal --autoplay --seconds 5 --no-server --data-dir " + data.path(),
                  data.file("out.log")),
              1);
    EXPECT_NE(vexbolt::test::readFile(data.file("out.log")).find("progress could not be saved"),
              std::string::npos);

    // The parent folders of the picture are never made, so writing it fails. It is due at 0.5 of a
    // 1 second run, well before the end, so the failure is known when the exit code is chosen.
    vexbolt::test::TempDir other;
    EXPECT_EQ(vexbolt::test::runVexbolt("--headless --scene empty --seconds 1 --no-server --screenshot " +
                                            other.file("missing/folder/shot.png") + "@0.5 --data-dir " +
                                            other.path(),
                                        other.file("out.log")),
              1);
    EXPECT_NE(vexbolt::test::readFile(other.file("out.log")).find("could not be written"), std::string::npos);
}

} // namespace
