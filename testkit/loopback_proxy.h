#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexbolt::test {

// A TCP proxy on a free loopback port standing in for a bad network between the game and its
// server: what the server sends is passed on at most `bytesPerSecond` (0: as fast as it comes),
// and the first answer to pass `cutAfterBytes` on one connection has that connection closed
// mid-way, once. With no upstream port it is a server that accepts every connection and never
// answers. Everything runs on threads of its own; the destructor closes every connection.
class LoopbackProxy {
public:
    struct Options {
        // The server's port on 127.0.0.1; 0: accept and never answer.
        int upstreamPort = 0;
        size_t bytesPerSecond = 0;
        // 0: never cut.
        size_t cutAfterBytes = 0;
        // The proxy's own port on 127.0.0.1; 0: a free one.
        int listenPort = 0;
    };

    explicit LoopbackProxy(Options options);
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT/"
    std::string url() const;
    // Connections accepted so far, and whether the one cut happened.
    int connections() const { return connections_; }
    bool didCut() const { return cut_; }
    // The "Range:" header lines of every request the proxy passed on, in order.
    std::vector<std::string> rangeHeaders() const;

    // A loopback port nothing listens on (bound once, then closed): a server that is down.
    static int unusedPort();

private:
    void acceptLoop();
    void serve(int client);

    Options options_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::atomic<bool> cut_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> ranges_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

} // namespace vexbolt::test
