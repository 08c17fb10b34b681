// The vexbolt-server program's command line, through the built program: every flag value that
// cannot work ends the program with exit code 2 and a line naming the flag, before anything starts.
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "test_paths.h"

using vexbolt::test::readFile;
using vexbolt::test::TempDir;
using vexbolt::test::writeFile;

namespace {

const std::string kProgram = std::string(VEXBOLT_BINARY_DIR) + "/server/vexbolt-server";

// Runs the server with `args` (a shell word list) for at most `seconds`, then SIGTERM; the exit
// code (the program's own, also after the SIGTERM) or -1 when it died of a signal.
int runServer(const std::string& args, const std::string& output, int seconds = 5) {
    const std::string command = "timeout --preserve-status -s TERM " + std::to_string(seconds) + " " +
                                kProgram + " " + args + " >" + output + " 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct BadFlag {
    std::string args;
    std::string message; // part of the error line
};

} // namespace

TEST(ServerFlags, EveryUnusableValueExitsWithTwoAndSaysWhich) {
    TempDir dir;
    writeFile(dir.file("plain-file"), "x");
    writeFile(dir.file("broken.json"), "{\"port\": 99999}");
    const std::string file = dir.file("plain-file");
    const BadFlag cases[] = {
        {"--listen 127.0.0.1:", "--listen wants ADDR:PORT"},
        {"--listen 127.0.0.1", "--listen wants ADDR:PORT"},
        {"--listen :8470", "--listen wants ADDR:PORT"},
        {"--listen 127.0.0.1:65536", "--listen wants ADDR:PORT"},
        {"--listen 127.0.0.1:-1", "--listen wants ADDR:PORT"},
        {"--listen 127.0.0.1:+80", "--listen wants ADDR:PORT"},
        {"--listen 127.0.0.1:80x", "--listen wants ADDR:PORT"},
        {"--listen '127.0.0.1: 80'", "--listen wants ADDR:PORT"},
        {"--listen 127.0.0.1:99999999999999999999", "--listen wants ADDR:PORT"},
        {"--listen ::1:8470", "--listen wants ADDR:PORT"},
        {"--listen '[::1:8470'", "--listen wants ADDR:PORT"},
        {"--listen []:8470", "--listen wants ADDR:PORT"},
        {"--listen '[nothost]:8470'", "--listen wants ADDR:PORT"},
        {"--listen 'bad host:8470'", "--listen wants ADDR:PORT"},
        {"--listen", "--listen needs a value"},
        {"--listen ''", "--listen needs a value"},
        {"--database mysql://x", "--database wants sqlite:PATH or postgresql://"},
        {"--database sqlite:", "--database wants sqlite:PATH or postgresql://"},
        {"--packages /nonexistent/packages", "--packages:"},
        {"--packages " + file, "is not a folder"},
        {"--data " + file, "--data:"},
        {"--config /nonexistent/config.json", "--config: cannot read"},
        {"--config " + dir.file("broken.json"), "port"},
        {"--port 8470", "unknown argument --port"},
    };
    for (const BadFlag& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string output = dir.file("out.txt");
        EXPECT_EQ(runServer(c.args, output), 2);
        const std::string text = readFile(output);
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_NE(text.find("vexbolt-server --help"), std::string::npos) << text;
    }
}

TEST(ServerFlags, WellFormedValuesStartTheServer) {
    TempDir dir;
    // A packages folder must hold packages.
    std::ofstream(dir.file("model.zip")) << "PK";
    for (const char* listen : {"127.0.0.1:0", "localhost:0"}) {
        SCOPED_TRACE(listen);
        const std::string output = dir.file("out.txt");
        // Runs for a second, then the SIGTERM stops it cleanly.
        EXPECT_EQ(runServer(std::string("--listen ") + listen + " --data " + dir.file("data") +
                                " --database sqlite:" + dir.file("data/db.sqlite") + " --packages " +
                                dir.path(),
                            output, 1),
                  0);
        EXPECT_NE(readFile(output).find("listening on http://"), std::string::npos) << readFile(output);
    }
}
