/*
 * Runs two real server processes on one PostgreSQL database and checks that concurrent scores for
 * one player end in the highest one. ServerProcess starts the program and learns its port from the
 * log; post() encodes and sends the requests. One player is registered through the first server,
 * the second is made to read the empty list, then eight threads send scores to both. The threads
 * share only atomics, which are compared with the list after the joins, and at the end both
 * processes must exit with 0 on SIGTERM.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "codec/PayloadCodec.h"
#include <rapidjson/document.h>

#include "server_fixture.h"

// POSIX leaves this declaration to the program; it is handed to posix_spawn so that the child gets
// the test's environment.
extern char** environ;

using vexbolt::PayloadCodec;
using vexbolt::test::PostgresCluster;
using vexbolt::test::ServerUnderTest;

namespace {

// A vexbolt-server process; SIGTERM on destruction.
class ServerProcess {
public:
    // Blocks until the log shows the port, at most about 10 seconds (200 rounds of 50 ms). Port 0
    // in --listen lets the system choose a free one, so two servers never compete for a number. If
    // no port shows up, port() stays -1 and the caller has to check it.
    ServerProcess(const std::string& configFile, const std::string& logFile) {
        const std::string program = std::string(VEXBOLT_BINARY_DIR) + "/server/vexbolt-server";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 2 is the child's standard error, so what it logs there ends up in the file
        // searched below.
        posix_spawn_file_actions_addopen(&actions, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> args = {program, "--config", configFile, "--listen", "127.0.0.1:0"};
        std::vector<char*> argv;
        // By reference, because argv keeps pointers into these strings: `args` must stay alive and
        // unchanged until the spawn call returns.
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        // EXPECT and not ASSERT, as a fatal assertion returns from its function and cannot be used
        // in a constructor.
        EXPECT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The program logs the address it listens on once it accepts requests.
        const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)/");
        for (int i = 0; i < 200 && port_ <= 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::ifstream in(logFile);
            // The whole log is read anew in each round, as it may have been caught half written.
            // The slash that ends the pattern keeps a cut-off port such as 84 of 8470 from
            // matching. `text` is a named variable because the match holds iterators into it.
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::smatch m;
            if (std::regex_search(text, m, listening)) {
                port_ = std::stoi(m[1]);
            }
        }
    }
    ~ServerProcess() {
        if (pid_ > 0) {
            stop();
        }
    }
    int port() const { return port_; }
    // SIGTERM; the exit code.
    int stop() {
        // Needs a live pid: kill() with -1 would signal every process the user may signal. That is
        // why the destructor looks at pid_ first and why a test calls this once.
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        // Marks the process as reaped, so the destructor does not stop it again.
        pid_ = -1;
        // A process ended by a signal has no exit code and gives -1, so a crash is not mistaken
        // for the clean 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int port_ = -1;
};

std::string post(httplib::Client& client, const std::string& key, const std::string& path,
                 const std::string& json) {
    auto r =
        client.Post(path.c_str(), PayloadCodec::encodeBody(key, json), "application/x-www-form-urlencoded");
    // No answer at all and any status but 200 both become "failed", which callers compare with.
    return r && r->status == 200 ? r->body : "failed";
}

} // namespace

TEST(PostgresProcesses, TwoServersOnOneDatabaseKeepTheHighestOfConcurrentScores) {
    if (const std::string why = vexbolt::test::backendUnavailable("postgresql"); !why.empty()) {
        GTEST_SKIP() << why;
    }
    std::string whyNot;
    PostgresCluster* cluster = PostgresCluster::shared(&whyNot);
    ASSERT_NE(cluster, nullptr) << whyNot;
    const std::string url = cluster->createDatabase();
    const auto keys = ServerUnderTest::baseConfig();

    vexbolt::test::TempDir dir;
    // The 320 scores below are for one player and none may be refused, hence the player limit of
    // 0. Both processes read this one file and so share the database, the keys and the data
    // folder.
    vexbolt::test::writeFile(dir.file("server.json"),
                             R"({"database": ")" + url + R"(", "data_dir": ")" + dir.path() +
                                 R"(", "keys": {"server": ")" + keys.serverKey + R"(", "user": ")" +
                                 keys.userKey + R"("}, "workers": 8, "player_writes_per_minute": 0})");
    // Both start at once: the migrations are applied once, under the database's lock.
    ServerProcess first(dir.file("server.json"), dir.file("first.log"));
    ServerProcess second(dir.file("server.json"), dir.file("second.log"));
    ASSERT_GT(first.port(), 0) << vexbolt::test::readFile(dir.file("first.log"));
    ASSERT_GT(second.port(), 0) << vexbolt::test::readFile(dir.file("second.log"));

    httplib::Client setup("127.0.0.1", first.port());
    const std::string registered =
        post(setup, keys.serverKey, "/minigame/user/insertuser",
             R"({"appid":"18","username":"Racer","avatar":"","userid":"racer","email":""})");
    ASSERT_NE(registered, "failed");
    rapidjson::Document answer;
    answer.Parse(registered.c_str());
    ASSERT_TRUE(answer.IsObject() && answer.HasMember("secret")) << registered;
    // Scores are sent with the secret the registration returned, so the player has to exist before
    // the threads start.
    const std::string secret = answer["secret"].GetString();

    // The second server reads (and keeps) the list before the scores come in.
    httplib::Client reader("127.0.0.1", second.port());
    const std::string topList = R"({"appid":"18","type":"Survey"})";
    // Makes the second server hold an empty list, so the final check also proves that a kept list
    // gives way to scores written through the other process.
    ASSERT_EQ(post(reader, keys.serverKey, "/minigame/user/getpoint", topList), "[]");

    // Eight clients, four on each server, each sending scores in its own order.
    std::atomic<int> failures{0};
    std::atomic<int> highest{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t) {
        clients.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", t % 2 == 0 ? first.port() : second.port());
            client.set_keep_alive(true);
            for (int i = 0; i < 40; ++i) {
                // Repeatable scores from 0 to 99999 that rise and fall: client 0 sends 0, 7919 and
                // so on up to 95028, then 2947. A lower score thus often follows a higher one and
                // must not replace it.
                const int point = (i * 7919 + t * 104729) % 100000;
                int seen = highest.load();
                // Raises `highest` to `point` unless it is already as high. A failed exchange
                // loads the current value into `seen`, so the loop ends once another thread has
                // stored a higher score.
                while (point > seen && !highest.compare_exchange_weak(seen, point)) {
                }
                if (post(client, keys.serverKey, "/minigame/user/insertpoint",
                         R"({"appid":"18","userid":"racer","point":")" + std::to_string(point) +
                             R"(","type":"Survey","secret":")" + secret +
                             R"(","letters":100,"seconds":60})") == "failed") {
                    // Counted here and checked after the joins.
                    ++failures;
                }
            }
        });
    }
    for (auto& c : clients) {
        c.join();
    }
    EXPECT_EQ(failures.load(), 0);

    // Half the scores went through the other server: its list shows within the second a kept list
    // lives.
    const std::string expected =
        R"([{"point":")" + std::to_string(highest.load()) + R"(","username":"Racer","avatar":""}])";
    std::string seen;
    // Asks up to 30 times, 100 ms apart, about 3 seconds in all, which leaves room beyond the
    // lifetime of a kept list.
    for (int i = 0; i < 30 && seen != expected; ++i) {
        seen = post(reader, keys.serverKey, "/minigame/user/getpoint", topList);
        if (seen != expected) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(first.stop(), 0) << "SIGTERM stops cleanly";
    EXPECT_EQ(second.stop(), 0);
    // Read after stop() has waited for the process, so the log is complete.
    EXPECT_NE(vexbolt::test::readFile(dir.file("first.log")).find("SIGTERM, stopping"), std::string::npos);
}
