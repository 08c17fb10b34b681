// The program's first starts as a player meets them, through the real program: a relative data
// folder typed in another working folder, no server or a bad one, a slow link, a second copy on
// the same folder, and a stop asked for before the program has done anything.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "loopback_proxy.h"
#include "test_paths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vexbolt::test::countOf;
using vexbolt::test::LoopbackProxy;
using vexbolt::test::readFile;
using vexbolt::test::runVexbolt;
using vexbolt::test::runVexboltIn;
using vexbolt::test::TempDir;

// Starts `words` (the program first) with its output going to `log`; with `blockTerm`, SIGTERM
// starts out blocked in it. The child's pid, or -1.
pid_t spawnLogged(std::vector<std::string> words, const std::string& log, bool blockTerm = false) {
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (blockTerm) {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGTERM);
        posix_spawnattr_setsigmask(&attributes, &blocked);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

constexpr const char* kHomeShown = R"(trackScreen {"screenName":"HomeLayer"})";
constexpr const char* kShippedContent = "the game runs on the shipped packages";

std::string servedVersion(const char* file) {
    std::string text = readFile(std::string(VEXBOLT_BINARY_DIR) + "/packages/" + file);
    return text.substr(0, text.find_last_not_of("\r\n ") + 1);
}

// Both packages are installed in `data` at the versions the build serves.
void expectBothPackagesInstalled(const std::string& data) {
    EXPECT_EQ(readFile(data + "/.packages/pkg_packages_model_version.txt.version"),
              servedVersion("model_version.txt"));
    EXPECT_EQ(readFile(data + "/.packages/pkg_packages_resource_version.txt.version"),
              servedVersion("resource_version.txt"));
    EXPECT_TRUE(fs::exists(data + "/res/vexbolt_texture_1.plist"));
}

// `vexbolt-server` on its own, on a free loopback port, with the build's packages.
class StandaloneServer {
public:
    // `publicUrl`: the address the server hands out for its packages (default: its own).
    explicit StandaloneServer(const TempDir& dir, const std::string& publicUrl = {})
        : port_(LoopbackProxy::unusedPort()) {
        const std::string program = std::string(VEXBOLT_BINARY_DIR) + "/server/vexbolt-server";
        const std::string listen = "127.0.0.1:" + std::to_string(port_);
        const std::string data = dir.file("server-data");
        const std::string log = dir.file("server.log");
        std::vector<std::string> args{program, "--listen", listen, "--data", data};
        if (!publicUrl.empty()) {
            const std::string config = dir.file("server-config.json");
            std::ofstream(config) << R"({"public_url": ")" << publicUrl << R"("})";
            args.insert(args.end(), {"--config", config});
        }
        pid_ = spawnLogged(args, log);
        // Ready once it takes connections.
        for (int i = 0; i < 400 && pid_ > 0 && !listening(); ++i) {
            std::this_thread::sleep_for(25ms);
        }
    }
    ~StandaloneServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }
    bool listening() const {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port_));
        const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return connected;
    }

private:
    int port_;
    pid_t pid_ = -1;
};

// A relative --data-dir (and screenshot and report) typed in another working folder is the same
// folder for the whole run: the first start installs both packages there and the second finds them.
TEST(FirstStart, ARelativeDataFolderIsTheFolderItNamesFromWhereTheProgramStarted) {
    TempDir dir;
    const std::string work = dir.file("work");
    fs::create_directories(work);
    const std::string first = dir.file("first.log");
    fs::create_directories(work + "/shots");
    ASSERT_EQ(
        runVexboltIn(work,
                     "--headless --seconds 15 --data-dir d2 --screenshot shots/home.png@14 --report r.json",
                     first),
        0)
        << readFile(first);
    const std::string log = readFile(first);
    expectBothPackagesInstalled(work + "/d2");
    EXPECT_TRUE(fs::exists(work + "/shots/home.png"));
    EXPECT_TRUE(fs::exists(work + "/r.json"));
    EXPECT_EQ(countOf(log, "[app error]"), 0u) << log;
    EXPECT_EQ(countOf(readFile(work + "/d2/host.log"), kHomeShown), 1u);

    const std::string second = dir.file("second.log");
    ASSERT_EQ(runVexboltIn(work, "--headless --seconds 8 --data-dir ./d2/", second), 0);
    EXPECT_EQ(countOf(readFile(second), ".zip"), 0u) << readFile(second);
    EXPECT_EQ(countOf(readFile(work + "/d2/host.log"), kHomeShown), 2u);
}

// Without a server (none asked for, one that is down, one that never answers) a first start enters
// the game on the content the program ships with and says it plays offline; a later start that
// reaches the server downloads both packages as usual.
TEST(FirstStart, WithoutAServerTheGameStartsOfflineAndUpdatesOnceTheServerIsThere) {
    LoopbackProxy silent({});
    struct Case {
        const char* what;
        std::string flags;
    };
    const Case cases[] = {
        {"no server", "--no-server"},
        {"a server that is down",
         "--server http://127.0.0.1:" + std::to_string(LoopbackProxy::unusedPort()) + "/"},
        {"a server that never answers", "--server " + silent.url()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string data = dir.file("data");
        const std::string log = dir.file("offline.log");
        ASSERT_EQ(runVexbolt("--headless --seconds 12 --data-dir " + data + " " + c.flags, log), 0)
            << readFile(log);
        EXPECT_EQ(countOf(readFile(data + "/host.log"), kHomeShown), 1u) << readFile(log);
        EXPECT_EQ(countOf(readFile(log), kShippedContent), 1u) << readFile(log);
        EXPECT_FALSE(fs::exists(data + "/res"));

        // The embedded server is there at the next start.
        const std::string online = dir.file("online.log");
        ASSERT_EQ(runVexbolt("--headless --seconds 12 --data-dir " + data, online), 0);
        EXPECT_EQ(countOf(readFile(online), "GET /packages/model.zip 200"), 1u) << readFile(online);
        EXPECT_EQ(countOf(readFile(online), "GET /packages/resource.zip 200"), 1u);
        EXPECT_EQ(countOf(readFile(online), kShippedContent), 0u);
        expectBothPackagesInstalled(data);
        EXPECT_EQ(countOf(readFile(data + "/host.log"), kHomeShown), 2u);
    }
    // The three start-up requests side by side, and the ad rules once more (their own time-out of
    // 5 s leaves the check time for a second try), all within the check's 8 s.
    EXPECT_EQ(silent.connections(), 4);
}

// Over a link of 50 KB/s that is also cut once in the middle of the resource package, the first
// start still downloads both packages (3.3 MB), resuming the cut one where it stopped, and
// reaches the home screen.
TEST(FirstStart, ASlowLinkThatIsCutOnceStillInstallsBothPackages) {
    TempDir dir;
    // The server hands out its package addresses on the proxy, as one behind a proxy would.
    const int proxyPort = LoopbackProxy::unusedPort();
    StandaloneServer server(dir, "http://127.0.0.1:" + std::to_string(proxyPort) + "/");
    ASSERT_TRUE(server.listening()) << readFile(dir.file("server.log"));
    LoopbackProxy slow({.upstreamPort = server.port(),
                        .bytesPerSecond = 50 * 1000,
                        .cutAfterBytes = 1500 * 1000,
                        .listenPort = proxyPort});
    const std::string data = dir.file("data");
    const std::string log = dir.file("slow.log");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(runVexbolt("--headless --seconds 20 --data-dir " + data + " --server " + slow.url(), log), 0)
        << readFile(log);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("first start over 50 KB/s with one cut: %.1f s of real time\n", seconds);
    expectBothPackagesInstalled(data);
    EXPECT_EQ(countOf(readFile(data + "/host.log"), kHomeShown), 1u) << readFile(log);
    EXPECT_TRUE(slow.didCut());
    // The cut download is resumed where it stopped. A machine busy enough to starve the link past
    // its silence time-out resumes more than once; every resume asks for the rest, never the whole.
    // libcurl may send one resume twice: a kept-alive connection it reuses can turn out closed
    // (the server's idle time-out) after the request went out, and it asks again on a fresh one.
    const std::vector<std::string> ranges = slow.rangeHeaders();
    ASSERT_GE(ranges.size(), 1u) << "the cut download is resumed";
    for (const std::string& range : ranges) {
        EXPECT_EQ(range.rfind("Range: bytes=", 0), 0u) << range;
    }
    const std::set<std::string> places(ranges.begin(), ranges.end());
    EXPECT_EQ(countOf(readFile(log), "resuming there"), places.size()) << readFile(log);
    // The server answered the rest, not the whole package again.
    const std::string served = readFile(dir.file("server.log"));
    const size_t rests = countOf(served, "GET /packages/resource.zip 206");
    EXPECT_GE(rests, places.size()) << served;
    EXPECT_LE(rests, ranges.size()) << served;
    EXPECT_EQ(countOf(served, "GET /packages/resource.zip 200"), 1u) << served;
}

// A second copy on a data folder another copy holds: headless it says so and exits 3, leaving the
// folder alone; with --allow-second it plays as a guest on a temporary folder.
TEST(FirstStart, ASecondCopyOnTheSameFolderSaysSoAndLeavesIt) {
    TempDir dir;
    const std::string data = dir.file("data");
    fs::create_directories(data);
    // Held the way a running copy holds it.
    const int held = open((data + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const std::string log = dir.file("second.log");
    EXPECT_EQ(runVexbolt("--headless --seconds 3 --data-dir " + data, log), 3);
    EXPECT_NE(readFile(log).find("Vexbolt is already running with this profile"), std::string::npos)
        << readFile(log);
    EXPECT_EQ(runVexbolt("--headless --seconds 12 --allow-second --data-dir " + data, log), 0)
        << readFile(log);
    EXPECT_NE(readFile(log).find("plays as a guest"), std::string::npos) << readFile(log);
    EXPECT_NE(readFile(log).find(kHomeShown), std::string::npos) << "the guest reaches the home screen";
    // Neither touched the profile.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(data)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{".lock"});
    close(held);
}

// A SIGTERM that comes before the program has done anything is not lost: the run stops at its first
// frame and saves, as any stop does. The signal is sent while the program starts with it blocked
// (as a launcher may leave it), so it arrives exactly when the program can first take it.
TEST(FirstStart, ASigtermBeforeAnythingElseStopsTheRunCleanly) {
    TempDir dir;
    const std::string program = std::string(VEXBOLT_BINARY_DIR) + "/desktop/vexbolt";
    const std::string data = dir.file("data");
    const std::string log = dir.file("stop.log");
    const pid_t pid =
        spawnLogged({program, "--headless", "--render", "--seconds", "600", "--data-dir", data}, log, true);
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    int status = 0;
    // Ten minutes of drawn frames if the signal were lost; it stops well within this.
    for (int i = 0; i < 1200 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(50ms);
    }
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the stop was lost: " << readFile(log);
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself: " << readFile(log);
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(log);
    EXPECT_NE(readFile(log).find("stopped by a signal"), std::string::npos) << readFile(log);
}

} // namespace
