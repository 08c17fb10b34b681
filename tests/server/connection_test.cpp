/*
 * Drives a live test server over raw sockets and an HTTP client to check when it drops
 * connections, how it finds the end of each request, and what it logs. The raw tests open a socket
 * with connectTo, send hand-written bytes, and then let closedByServer or exchange watch for the
 * answer and the close. Time-out tests run with limits of one or two seconds and compare the
 * elapsed time with a window that tells one limit from another. Each test builds its own server,
 * so port, log and connection count are not shared between tests.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server_fixture.h"

using vexbolt::test::ServerUnderTest;

namespace {

using Clock = std::chrono::steady_clock;
using vexbolt::test::connectTo;

// True once the server has closed the connection (answered or not).
bool closedByServer(int fd) {
    pollfd p{fd, POLLIN, 0};
    // The zero wait makes this a probe. With nothing to read and the connection still open, poll
    // returns 0 and the answer is false, so callers repeat the call in a loop with their own
    // deadline.
    if (poll(&p, 1, 0) <= 0) {
        return false;
    }
    char buf[512];
    // recv gives 0 for an orderly close and -1 for a reset. If it reads answer bytes instead, they
    // are consumed, and the second poll asks whether something follows, normally the end of the
    // stream. If that has not arrived yet the result is false and the next call sees it.
    return recv(fd, buf, sizeof buf, MSG_DONTWAIT) <= 0 || poll(&p, 1, 0) > 0;
}

// The header limit is twice the body and idle limits on purpose: elapsed time then shows which one
// fired. Making them equal would leave the lower and upper bounds in the time-out tests proving
// nothing.
vexbolt::server::ServerConfig shortTimeouts() {
    auto c = ServerUnderTest::baseConfig();
    c.headerTimeoutSeconds = 2;
    c.bodyTimeoutSeconds = 1;
    c.idleTimeoutSeconds = 1;
    c.workers = 2;
    return c;
}

} // namespace

TEST(Connections, AClientTricklingItsRequestHeadIsDroppedAtTheHeaderTimeOutWhileOthersAreServed) {
    ServerUnderTest s("sqlite", shortTimeouts());
    const int fd = connectTo(s.port());
    // The text stops inside a header value with no blank line after it, so each further "a" only
    // lengthens X-Long and the head stays incomplete.
    const std::string request = "POST /minigame/user/insertpoint HTTP/1.1\r\nHost: x\r\nX-Long: ";
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    const auto start = Clock::now();
    bool dropped = false;
    // One byte every 0.3 s: never silent for long, yet the head is never finished.
    while (!dropped && Clock::now() - start < std::chrono::seconds(8)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Once the server has closed, this send can fail. MSG_NOSIGNAL turns that into an ignored
        // error return; without it SIGPIPE would end the test process.
        send(fd, "a", 1, MSG_NOSIGNAL);
        dropped = closedByServer(fd);
        // Rounds last a little over 0.3 s, so this normally holds only after the first byte. The
        // ping must be answered while the trickling connection is still open.
        if (!dropped && Clock::now() - start < std::chrono::milliseconds(600)) {
            auto r = s.get("/ping");
            ASSERT_TRUE(r) << "another client is served meanwhile";
            EXPECT_EQ(r->status, 200);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(fd);
    EXPECT_TRUE(dropped);
    // The gaps of 0.3 s are shorter than every configured limit, so a limit on silence alone would
    // never fire and the loop would run to its 8 s end. A drop inside this window shows that the
    // head as a whole is timed.
    EXPECT_GE(seconds, 1.5);
    EXPECT_LT(seconds, 5.0);
}

TEST(Connections, ASilentClientIsDroppedAfterTheHeaderTimeOut) {
    ServerUnderTest s("sqlite", shortTimeouts());
    const int fd = connectTo(s.port());
    // The head breaks off in the middle of the Host header's name and nothing more is sent.
    const std::string half = "GET /ping HTTP/1.1\r\nHo";
    send(fd, half.data(), half.size(), MSG_NOSIGNAL);
    const auto start = Clock::now();
    while (!closedByServer(fd) && Clock::now() - start < std::chrono::seconds(8)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(fd);
    // The lower bound lies above the 1 s idle limit: a connection with a half-sent head must be
    // measured against the 2 s header limit instead.
    EXPECT_GE(seconds, 1.5);
    EXPECT_LT(seconds, 4.0);
}

TEST(Connections, ABodyThatStopsHalfWayIsDroppedAfterTheBodyTimeOut) {
    ServerUnderTest s("sqlite", shortTimeouts());
    const int fd = connectTo(s.port());
    // The head is complete and promises 10 body bytes, but only 5 follow, so the server is left
    // waiting for the body and no longer for the head.
    const std::string half = "POST /ping HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\nabcde";
    send(fd, half.data(), half.size(), MSG_NOSIGNAL);
    const auto start = Clock::now();
    while (!closedByServer(fd) && Clock::now() - start < std::chrono::seconds(8)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(fd);
    EXPECT_GE(seconds, 0.8);
    EXPECT_LT(seconds, 1.9) << "the body time-out (1 s here), not the header time-out (2 s)";
}

TEST(Connections, EveryRequestLogsOneLineWithMethodPathStatusAndTime) {
    ServerUnderTest s("sqlite");
    // Lines already logged, for instance while starting, are counted first, so the indexes below
    // refer to this test's requests alone.
    const size_t before = s.logLines().size();
    s.get("/ping");
    // "%%" is not a valid percent escape, which makes this a malformed form body that is answered
    // with 400.
    s.postRaw("/minigame/user/insertpoint", "data=%%");
    s.get("/no/such/page");
    // 70 * 1024 is 71680 bytes, above the limit of 64 KB (65536).
    s.postRaw("/minigame/user/insertpoint", "data=" + std::string(70 * 1024, 'A'));
    // The library logs right after the answer went out, so the last line may trail the answer.
    auto lines = s.logLines();
    // Waits at most 100 times 20 ms, about 2 s, and stops as soon as the four lines are there.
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

    // A decoded path cannot forge a second line or drive the operator's terminal.
    s.get("/a%0Avexbolt-server:%20GET%20/forged%20200%1B[31m");
    for (int i = 0; i < 100 && s.logLines().size() < before + 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    lines = s.logLines();
    ASSERT_EQ(lines.size(), before + 5);
    // The newline and the escape byte must appear as the printable text \x0a and \x1b, while the
    // decoded spaces stay as they are.
    EXPECT_NE(lines.back().find("GET /a\\x0avexbolt-server: GET /forged 200\\x1b[31m 404"), std::string::npos)
        << lines.back();
    EXPECT_EQ(lines.back().find_first_of("\n\x1b"), std::string::npos);
}

TEST(Connections, StopEndsKeepAliveConnectionsAndAStartedServerCanStartAgain) {
    ServerUnderTest s("sqlite");
    ASSERT_EQ(s.get("/ping")->status, 200); // leaves a keep-alive connection open
    const auto start = Clock::now();
    s.restart();
    // The client's open keep-alive connection must not hold up the stop; the bound covers stopping
    // and starting together.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0);
    EXPECT_EQ(s.get("/ping")->status, 200);

    vexbolt::server::GameServer clash;
    auto c = ServerUnderTest::baseConfig();
    // This port is held by the running server, so the second one has to fail while binding.
    c.port = s.port();
    vexbolt::test::TempDir data;
    // The directory is named but not created here, so its absence after the failed start shows
    // that start got no further than the port.
    c.dataDir = data.path() + "/server";
    std::string error;
    c.log = [](const std::string&) {};
    EXPECT_EQ(clash.start(c, &error), -1);
    EXPECT_NE(error.find("cannot listen"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(c.dataDir)) << "the database is opened only once the port is bound";
}

namespace {

// Sends `raw` on a fresh connection and reads until the server closes it or `wait` passes.
// `closed` tells which.
std::string exchange(int port, const std::string& raw, bool* closed,
                     std::chrono::milliseconds wait = std::chrono::milliseconds(3000)) {
    const int fd = connectTo(port);
    send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
    std::string got;
    *closed = false;
    const auto end = Clock::now() + wait;
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // Waiting in slices of 50 ms lets the loop look at its deadline regularly even when the
        // server sends nothing.
        if (poll(&p, 1, 50) <= 0) {
            continue;
        }
        char buf[4096];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        // End of stream and a reset both count as closed. If the deadline passes first, `closed`
        // stays false and whatever has arrived is returned.
        if (n <= 0) {
            *closed = true;
            break;
        }
        got.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return got;
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

} // namespace

TEST(HttpFraming, AmbiguousOrOversizedRequestsAreRefusedWith400AndTheConnectionClosed) {
    ServerUnderTest s("sqlite");
    std::string manyHeaders;
    // Makes X-H0 to X-H100, 101 lines of about 10 bytes. Together they are near 1 KB, far below
    // the size limits, so only their number can cause the refusal.
    for (int i = 0; i < 101; ++i) {
        manyHeaders += "X-H" + std::to_string(i) + ": v\r\n";
    }
    const std::string post = "POST /ping HTTP/1.1\r\nHost: x\r\n";
    // Each is followed by a second request that must never be answered: a server that read the
    // first one's end differently would answer it.
    const std::string smuggled = "GET /ping HTTP/1.1\r\nHost: x\r\n\r\n";
    const struct {
        const char* what;
        std::string request;
    } cases[] = {
        {"two Content-Length", post + "Content-Length: 1\r\nContent-Length: 1\r\n\r\na"},
        {"two different Content-Length", post + "Content-Length: 1\r\nContent-Length: 40\r\n\r\na"},
        {"Content-Length with chunked",
         post + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
        {"Transfer-Encoding gzip", post + "Transfer-Encoding: gzip\r\n\r\n"},
        {"Transfer-Encoding gzip, chunked", post + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n"},
        {"two Transfer-Encoding",
         post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
        {"negative Content-Length", post + "Content-Length: -1\r\n\r\n"},
        {"non-numeric Content-Length", post + "Content-Length: 1a\r\n\r\na"},
        {"header line over 8 KB",
         "GET /ping HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(8200, 'a') + "\r\n\r\n"},
        {"101 headers", "GET /ping HTTP/1.1\r\nHost: x\r\n" + manyHeaders + "\r\n"},
        {"request head over 64 KB", "GET /ping HTTP/1.1\r\n" + std::string(70000, 'a') + "\r\n\r\n"},
        {"not HTTP", "HELLO\r\n\r\n"},
    };
    for (const auto& c : cases) {
        bool closed = false;
        const std::string got = exchange(s.port(), c.request + smuggled, &closed);
        // rfind with position 0 can match only at the very start, so this is a starts-with test: 0
        // on a match, npos otherwise.
        EXPECT_EQ(got.rfind("HTTP/1.1 400 ", 0), 0u) << c.what << ": " << got.substr(0, 200);
        // An answer to the appended request would bring a second status line and make the count 2.
        EXPECT_EQ(countOf(got, "HTTP/1.1 "), 1) << c.what << ": " << got;
        EXPECT_TRUE(closed) << c.what;
    }
    EXPECT_EQ(s.get("/ping")->status, 200) << "the server still answers";
}

TEST(HttpFraming, ChunkedAndPipelinedRequestsAreAnsweredInOrderOnOneConnection) {
    ServerUnderTest s("sqlite");
    bool closed = false;
    // All three requests go out in one send. The middle one asks for an unknown path so that its
    // 404 marks its place between two 200 answers, and the last asks for the close that lets
    // exchange return before its deadline.
    const std::string got = exchange(s.port(),
                                     "POST /ping HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                                     "3\r\nabc\r\n0\r\n\r\n"
                                     "GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n"
                                     "GET /ping HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                                     &closed);
    const size_t first = got.find("HTTP/1.1 200 ");
    const size_t second = got.find("HTTP/1.1 404 ");
    // Searching from one past the first match skips the first 200 and finds the one for the last
    // request.
    const size_t third = got.find("HTTP/1.1 200 ", first + 1);
    EXPECT_EQ(first, 0u) << got;
    EXPECT_NE(second, std::string::npos) << got;
    EXPECT_NE(third, std::string::npos) << got;
    EXPECT_LT(second, third);
    EXPECT_TRUE(closed) << "closed after the request that asked for it";
}

TEST(HttpFraming, AKnownPathAskedWithTheWrongMethodGets405WithAllow) {
    ServerUnderTest s("sqlite");
    httplib::Client client("127.0.0.1", s.port());
    auto r = client.Get("/minigame/user/insertpoint");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 405);
    EXPECT_EQ(r->get_header_value("Allow"), "POST");
    r = client.Delete("/ping");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 405);
    EXPECT_EQ(r->get_header_value("Allow"), "POST, GET, HEAD");
    r = client.Post("/avatars/p1.png", "", "text/plain");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 405);
    EXPECT_EQ(r->get_header_value("Allow"), "GET, HEAD");
    r = client.Head("/ping");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // HEAD announces the length a GET would have, 3 bytes, but carries no body.
    EXPECT_EQ(r->get_header_value("Content-Length"), "3");
    EXPECT_TRUE(r->body.empty());
    // An unknown path is 404 whatever the method; 405 is for paths that exist.
    EXPECT_EQ(client.Delete("/no/such/page")->status, 404);
}

TEST(Connections, PastTheCapNewConnectionsAreRefusedAtOnceAndIdleOnesCloseAfterTheIdleTimeOut) {
    auto c = shortTimeouts();
    c.maxConnections = 3;
    ServerUnderTest s("sqlite", c);
    // Three idle keep-alive connections, each after one answered request.
    int idle[3];
    for (int& fd : idle) {
        fd = connectTo(s.port());
        const std::string ping = "GET /ping HTTP/1.1\r\nHost: x\r\n\r\n";
        send(fd, ping.data(), ping.size(), MSG_NOSIGNAL);
        char buf[512];
        pollfd p{fd, POLLIN, 0};
        // Waiting for the answer makes sure each connection has been accepted and has gone idle
        // before the next step, so all three slots are taken when the fourth client arrives.
        ASSERT_GT(poll(&p, 1, 3000), 0);
        ASSERT_GT(recv(fd, buf, sizeof buf, 0), 0);
    }
    bool closed = false;
    auto start = Clock::now();
    std::string got = exchange(s.port(), "GET /ping HTTP/1.1\r\nHost: x\r\n\r\n", &closed);
    EXPECT_EQ(got.rfind("HTTP/1.1 503 ", 0), 0u) << got;
    EXPECT_TRUE(closed);
    // The bound is below the 1 s idle limit. A connection queued until a slot came free could not
    // be answered this early.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 0.9) << "refused, not queued";

    // The idle time-out (1 s here) frees the slots.
    for (int fd : idle) {
        // `start` is not reset per connection, so the 5 s cover all three together.
        while (!closedByServer(fd) && Clock::now() - start < std::chrono::seconds(5)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Asking again after a close still gives true, because recv keeps returning 0 at the end
        // of the stream.
        EXPECT_TRUE(closedByServer(fd));
        close(fd);
    }
    // The client may see the close slightly before the server has given the slot back, hence the
    // short pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    got = exchange(s.port(), "GET /ping HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", &closed);
    EXPECT_EQ(got.rfind("HTTP/1.1 200 ", 0), 0u) << got;
}

TEST(Connections, IdleAndSlowClientsDoNotKeepTwoWorkersFromAnsweringOthers) {
    auto c = ServerUnderTest::baseConfig();
    // With 250 connections held open against two workers, a server that tied a worker to each
    // connection would have none left for the new clients.
    c.workers = 2;
    ServerUnderTest s("sqlite", c);
    std::vector<int> held;
    // 200 idle keep-alive connections and 50 clients sending a request head one byte at a time.
    for (int i = 0; i < 200; ++i) {
        held.push_back(connectTo(s.port()));
    }
    const std::string head = "GET /ping HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    std::vector<int> slow;
    for (int i = 0; i < 50; ++i) {
        slow.push_back(connectTo(s.port()));
        send(slow.back(), head.data(), head.size(), MSG_NOSIGNAL);
    }
    std::atomic<bool> done{false};
    // `slow` is filled before this thread starts and not changed while it runs, so it is read
    // without a lock; `done` is atomic because the main thread sets it.
    std::thread trickle([&] {
        while (!done) {
            for (int fd : slow) {
                send(fd, "a", 1, MSG_NOSIGNAL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    // 50 fresh clients at once, each on its own connection, all answered.
    std::vector<std::thread> clients;
    std::atomic<int> answered{0};
    for (int i = 0; i < 50; ++i) {
        clients.emplace_back([&] {
            httplib::Client client("127.0.0.1", s.port());
            client.set_read_timeout(5, 0);
            if (auto r = client.Get("/ping"); r && r->status == 200) {
                ++answered;
            }
        });
    }
    for (auto& t : clients) {
        t.join();
    }
    // The flag must be set before the join, or the thread would never end. The join must come
    // before the descriptors are closed, or the thread could write to a closed or reused number.
    done = true;
    trickle.join();
    for (int fd : held) {
        close(fd);
    }
    for (int fd : slow) {
        close(fd);
    }
    EXPECT_EQ(answered.load(), 50);
}

TEST(HttpFraming, AClientThatExpectsContinueGetsItBeforeSendingItsBody) {
    ServerUnderTest s("sqlite");
    const int fd = connectTo(s.port());
    const std::string head =
        "POST /ping HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nExpect: 100-continue\r\n\r\n";
    send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    // Does one wait of up to 3 s and one read. A time-out, close or error gives an empty string,
    // which fails the prefix checks below.
    auto readSome = [fd] {
        pollfd p{fd, POLLIN, 0};
        char buf[1024];
        if (poll(&p, 1, 3000) <= 0) {
            return std::string();
        }
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    };
    // The body has not been sent at this point, so the interim answer can only be a reaction to
    // the head.
    EXPECT_EQ(readSome().rfind("HTTP/1.1 100 Continue\r\n", 0), 0u);
    send(fd, "abc", 3, MSG_NOSIGNAL);
    EXPECT_EQ(readSome().rfind("HTTP/1.1 200 ", 0), 0u);
    close(fd);
}
