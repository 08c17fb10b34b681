/*
 * Checks how the game server treats its connections, over real loopback sockets: how long slow or
 * silent clients are kept, what is logged for a request, and how a restart and a taken port
 * behave. The time-out tests write unfinished requests by hand through connectTo() and watch for
 * the hang-up with closedByServer(); the others go through the client calls of ServerUnderTest.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "server_fixture.h"

using vexbolt::test::ServerUnderTest;

namespace {

using Clock = std::chrono::steady_clock;

int connectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
}

// True once the server has closed the connection (answered or not).
bool closedByServer(int fd) {
    // Neither poll nor recv waits here, so this can be asked in a loop. Nothing to read means
    // still open; a recv of 0 or an error means closed. If an answer was read instead, the second
    // poll looks for the end of stream behind it.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) {
        return false;
    }
    char buf[512];
    return recv(fd, buf, sizeof buf, MSG_DONTWAIT) <= 0 || poll(&p, 1, 0) > 0;
}

vexbolt::server::ServerConfig shortTimeouts() {
    auto c = ServerUnderTest::baseConfig();
    // The deadline is longer than the read time-out, so the elapsed time tells which of the two
    // limits struck.
    c.readTimeoutSeconds = 1;
    c.requestDeadlineSeconds = 2;
    c.workers = 2;
    return c;
}

} // namespace

TEST(Connections, AClientTricklingItsRequestIsDroppedAtTheDeadlineWhileOthersAreServed) {
    ServerUnderTest s("sqlite", shortTimeouts());
    const int fd = connectTo(s.port());
    // No line end follows X-Long, so each later byte only lengthens that header and the request
    // stays incomplete.
    const std::string request = "POST /minigame/user/insertpoint HTTP/1.1\r\nHost: x\r\nX-Long: ";
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    const auto start = Clock::now();
    bool dropped = false;
    // One byte every 0.3 s: never silent for the 1 s read time-out, yet never finished.
    while (!dropped && Clock::now() - start < std::chrono::seconds(8)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // With MSG_NOSIGNAL a send on a closed connection returns an error; a SIGPIPE would end
        // the test process.
        send(fd, "a", 1, MSG_NOSIGNAL);
        dropped = closedByServer(fd);
        // The first check comes at about 0.3 s, the next at 0.6 s or later, so at most one ping
        // delays the trickle, whose gaps must stay under 1 s.
        if (!dropped && Clock::now() - start < std::chrono::milliseconds(600)) {
            auto r = s.get("/ping");
            ASSERT_TRUE(r) << "another client is served meanwhile";
            EXPECT_EQ(r->status, 200);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(fd);
    EXPECT_TRUE(dropped);
    // Well past the 1 s read time-out, so the 2 s deadline was the cause. With a look every 0.3 s
    // the drop shows at about 2.1 s.
    EXPECT_GE(seconds, 1.5);
    EXPECT_LT(seconds, 5.0);
}

TEST(Connections, ASilentClientIsDroppedAfterTheReadTimeOut) {
    ServerUnderTest s("sqlite", shortTimeouts());
    const int fd = connectTo(s.port());
    const std::string half = "GET /ping HTTP/1.1\r\nHo";
    send(fd, half.data(), half.size(), MSG_NOSIGNAL);
    const auto start = Clock::now();
    while (!closedByServer(fd) && Clock::now() - start < std::chrono::seconds(8)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(fd);
    EXPECT_GE(seconds, 0.8);
    // If the server never hangs up, the loop gives up after 8 s and this bound fails.
    EXPECT_LT(seconds, 4.0);
}

TEST(Connections, EveryRequestLogsOneLineWithMethodPathStatusAndTime) {
    ServerUnderTest s("sqlite");
    const size_t before = s.logLines().size();
    s.get("/ping");
    s.postRaw("/minigame/user/insertpoint", "data=%%");
    s.get("/no/such/page");
    // 70 KB is 71,680 bytes, above the 65,536 of the 64 KB limit.
    s.postRaw("/minigame/user/insertpoint", "data=" + std::string(70 * 1024, 'A'));
    // The library logs right after the answer went out, so the last line may trail the answer.
    auto lines = s.logLines();
    for (int i = 0; i < 100 && lines.size() < before + 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        lines = s.logLines();
    }
    ASSERT_EQ(lines.size(), before + 4);
    EXPECT_NE(lines[before].find("GET /ping 200 "), std::string::npos) << lines[before];
    EXPECT_NE(lines[before].find(" ms"), std::string::npos) << lines[before];
    EXPECT_NE(lines[before + 1].find("POST /minigame/user/insertpoint 400"), std::string::npos);
    EXPECT_NE(lines[before + 2].find("GET /no/such/page 404"), std::string::npos);
    EXPECT_NE(lines[before + 3].find("POST /minigame/user/insertpoint 400"), std::string::npos);
    EXPECT_NE(lines[before + 3].find("body over 64 KB"), std::string::npos) << lines[before + 3];
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("data="), std::string::npos) << "bodies are never logged";
    }
}

TEST(Connections, StopEndsKeepAliveConnectionsAndAStartedServerCanStartAgain) {
    ServerUnderTest s("sqlite");
    ASSERT_EQ(s.get("/ping")->status, 200); // leaves a keep-alive connection open
    const auto start = Clock::now();
    s.restart();
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0);
    EXPECT_EQ(s.get("/ping")->status, 200);

    vexbolt::server::GameServer clash;
    auto c = ServerUnderTest::baseConfig();
    c.port = s.port();
    c.dataDir = vexbolt::test::TempDir().path();
    std::string error;
    c.log = [](const std::string&) {};
    // The first server still holds this port, so start() must return -1 instead of a positive
    // value.
    EXPECT_EQ(clash.start(c, &error), -1);
    EXPECT_NE(error.find("cannot listen"), std::string::npos) << error;
}
