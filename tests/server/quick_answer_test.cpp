#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "http_server.h"
#include "server_fixture.h"

using namespace vexbolt::server;

namespace {

using Clock = std::chrono::steady_clock;
using vexbolt::test::connectTo;

// Sends `raw` on `fd` and reads until a whole answer with a Content-Length body is in, the
// connection closes or `wait` passes. `closed` tells whether the server closed it.
std::string ask(int fd, const std::string& raw, bool* closed = nullptr,
                std::chrono::milliseconds wait = std::chrono::milliseconds(3000)) {
    send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
    std::string got;
    const auto end = Clock::now() + wait;
    while (Clock::now() < end) {
        const size_t head = got.find("\r\n\r\n");
        if (head != std::string::npos) {
            const size_t cl = got.find("Content-Length: ");
            const size_t length = cl < head ? std::stoul(got.substr(cl + 16)) : 0;
            if (got.size() >= head + 4 + length) {
                break;
            }
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) {
            continue;
        }
        char buf[4096];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            if (closed != nullptr) {
                *closed = true;
            }
            break;
        }
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

// A server of one worker: "/hold" keeps it until released; "/quick" answers on the connection's
// thread; "/declines" has a quick answer that declines, so the worker answers it; "/throws" has a
// quick answer that throws.
struct Fixture {
    Fixture() {
        router.get("/hold", [this](const Request&, Response& res) {
            held.set_value();
            release.wait();
            res.set_content("held\n", "text/plain");
        });
        router.get(
            "/quick", [](const Request&, Response& res) { res.set_content("slow path\n", "text/plain"); },
            [](const Request& req, Response& res) {
                res.set_content("quick " + req.get_param_value("n") + "\n", "text/plain");
                return true;
            });
        router.get(
            "/declines",
            [](const Request&, Response& res) { res.set_content("from a worker\n", "text/plain"); },
            [](const Request&, Response&) { return false; });
        router.get(
            "/throws", [](const Request&, Response&) {},
            [](const Request&, Response&) -> bool { throw std::runtime_error("broken"); });
        HttpLimits limits;
        limits.workers = 1;
        limits.ioThreads = 1;
        limits.idleTimeout = std::chrono::milliseconds(300);
        limits.headerTimeout = std::chrono::milliseconds(300);
        server = std::make_unique<HttpServer>(router, limits, [this](const Exchange& x) {
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(x.request.route + " " + std::to_string(x.response.status));
        });
        std::string error;
        port = server->bind("127.0.0.1", 0, &error);
        EXPECT_GT(port, 0) << error;
        server->start();
    }
    ~Fixture() { server->stop(); }

    std::vector<std::string> exchanges() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }

    Router router;
    std::promise<void> held;
    std::shared_future<void> release;
    std::unique_ptr<HttpServer> server;
    int port = -1;
    std::mutex mutex;
    std::vector<std::string> seen;
};

} // namespace

TEST(QuickAnswers, AreGivenWhileEveryWorkerIsBusyAndObeyKeepAliveTimeOutsAndTheObserver) {
    Fixture f;
    std::promise<void> releaser;
    f.release = releaser.get_future().share();
    auto heldFuture = f.held.get_future();

    const int holder = connectTo(f.port);
    ask(holder, "GET /hold HTTP/1.1\r\nHost: x\r\n\r\n", nullptr, std::chrono::milliseconds(0));
    ASSERT_EQ(heldFuture.wait_for(std::chrono::seconds(3)), std::future_status::ready);

    // The only worker is held: quick answers still come, two on one keep-alive connection, a HEAD
    // without its body; an answer that throws is a 500 and the connection goes on.
    const int fd = connectTo(f.port);
    std::string got = ask(fd, "GET /quick?n=1 HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(got.rfind("HTTP/1.1 200 ", 0), 0u) << got;
    EXPECT_NE(got.find("\r\n\r\nquick 1\n"), std::string::npos) << got;
    got = ask(fd, "GET /throws HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(got.rfind("HTTP/1.1 500 ", 0), 0u) << got;
    got = ask(fd, "HEAD /quick?n=2 HTTP/1.1\r\nHost: x\r\n\r\n", nullptr, std::chrono::milliseconds(200));
    EXPECT_EQ(got.rfind("HTTP/1.1 200 ", 0), 0u) << got;
    EXPECT_NE(got.find("Content-Length: 8\r\n"), std::string::npos) << got;
    EXPECT_EQ(got.substr(got.find("\r\n\r\n") + 4), "") << "HEAD: no body";
    got = ask(fd, "GET /quick?n=3 HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_NE(got.find("\r\n\r\nquick 3\n"), std::string::npos) << got;

    // A quick answer that declines waits for the worker like any other request.
    const int declined = connectTo(f.port);
    got = ask(declined, "GET /declines HTTP/1.1\r\nHost: x\r\n\r\n", nullptr, std::chrono::milliseconds(300));
    EXPECT_EQ(got, "") << "answered before the worker was free";
    releaser.set_value();
    got += ask(declined, "");
    EXPECT_NE(got.find("\r\n\r\nfrom a worker\n"), std::string::npos) << got;
    EXPECT_NE(ask(holder, "").find("held\n"), std::string::npos);

    // After a quick answer the connection is idle like any other: closed at the idle time-out.
    bool closed = false;
    ask(fd, "", &closed, std::chrono::milliseconds(2000));
    EXPECT_TRUE(closed) << "the idle time-out holds after quick answers";
    // A request head that never ends is dropped at the header time-out before any answer.
    const int slow = connectTo(f.port);
    closed = false;
    got = ask(slow, "GET /quick HTTP/1.1\r\nHost: x\r\n", &closed, std::chrono::milliseconds(2000));
    EXPECT_TRUE(closed);
    EXPECT_EQ(got, "");
    for (int s : {holder, fd, declined, slow}) {
        close(s);
    }

    // Every answer, quick or not, reached the observer with its route and status.
    const std::vector<std::string> seen = f.exchanges();
    for (const char* expected : {"/quick 200", "/throws 500", "/declines 200", "/hold 200"}) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), expected), seen.end()) << expected;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "/quick 200"), 3);
}
