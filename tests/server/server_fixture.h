#pragma once

#include <httplib.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server/game_server.h"
#include "test_paths.h"

namespace vexbolt::test {

// A throwaway PostgreSQL cluster in a temporary folder, run as the `postgres` user when the tests
// run as root, reachable over a Unix socket in that folder only. Removed when the object dies.
class PostgresCluster {
public:
    // The process-wide cluster, started on first use; null (with the reason in `whyNot`) when
    // PostgreSQL is not installed or will not start.
    static PostgresCluster* shared(std::string* whyNot);
    ~PostgresCluster();

    // A new, empty database; returns its postgresql:// URL.
    std::string createDatabase();

private:
    PostgresCluster() = default;
    bool start(std::string* whyNot);

    std::string dir_;
    std::string bin_;
    int port_ = 0;
    int databases_ = 0;
    std::mutex mutex_;
};

// Runs a shell command line (as the `postgres` user when `asPostgres` and root); its exit code.
int runCommand(const std::string& command);

// A GameServer on a loopback port over a fresh database of one backend, and a keep-alive HTTP
// client to it that posts payloads with the shared encoder.
class ServerUnderTest {
public:
    // backend: "sqlite" or "postgresql". Throws when the backend's database cannot be made.
    explicit ServerUnderTest(const std::string& backend, server::ServerConfig config = baseConfig());

    // Stops the server before the log it writes to goes away.
    ~ServerUnderTest();

    static server::ServerConfig baseConfig();

    bool ready() const { return port_ > 0; }
    int port() const { return port_; }
    const std::string& databaseUrl() const { return config_.databaseUrl; }
    const server::ServerConfig& config() const { return config_; }
    std::vector<std::string> logLines();

    // POSTs `json` to `path`, encoded under the server key (`userKey` false) or the user key.
    httplib::Result post(const std::string& path, const std::string& json, bool userKey = false);
    httplib::Result postRaw(const std::string& path, const std::string& body);
    httplib::Result get(const std::string& path);

    // The avatar URL the desktop login hands out for a player: a picture on this server.
    std::string avatarUrl(const std::string& id) const;
    // Helpers for the game's calls; each expects HTTP 200. Registration keeps the secret the
    // server answers (returned, and sent by the helpers that write).
    std::string registerPlayer(const std::string& id, const std::string& name);
    std::string secret(const std::string& id) const;
    void insertPoint(const std::string& id, const std::string& type, int point);

    void restart();

private:
    TempDir dir_;
    // Declared before the server: its worker threads log until it has stopped, so the log must
    // outlive it.
    std::mutex logMutex_;
    std::vector<std::string> log_;
    server::ServerConfig config_;
    std::unique_ptr<server::GameServer> server_;
    std::unique_ptr<httplib::Client> client_;
    int port_ = -1;
    std::map<std::string, std::string> secrets_;
};

// Why a backend cannot be tested here (empty when it can): PostgreSQL tests run whenever the
// postgresql package is installed, and fail (not skip) when its cluster will not start.
std::string backendUnavailable(const std::string& backend);

// Tests that run once per backend, each on a fresh database.
class BackendTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (const std::string why = backendUnavailable(GetParam()); !why.empty()) {
            GTEST_SKIP() << why;
        }
        server_ = std::make_unique<ServerUnderTest>(GetParam(), configure(ServerUnderTest::baseConfig()));
        ASSERT_TRUE(server_->ready());
    }
    // Tests may change the configuration before the server starts.
    virtual server::ServerConfig configure(server::ServerConfig c) { return c; }
    ServerUnderTest& s() { return *server_; }

    std::unique_ptr<ServerUnderTest> server_;
};

#define VEXBOLT_ON_EVERY_BACKEND(Suite)                                                                      \
    INSTANTIATE_TEST_SUITE_P(, Suite, ::testing::Values(std::string("sqlite"), std::string("postgresql")),   \
                             [](const auto& info) { return info.param; })

// A blocking TCP socket connected to the loopback `port` (a failed connect fails the test).
int connectTo(int port);

} // namespace vexbolt::test
