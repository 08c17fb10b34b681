#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "http_types.h"

namespace vexbolt::server {

// What the connection layer allows each client.
struct HttpLimits {
    // The whole request head must arrive within this, counted from its first byte.
    std::chrono::milliseconds headerTimeout{10000};
    // The whole body must arrive within this after the head; also the longest a client may take to
    // accept each part of an answer.
    std::chrono::milliseconds bodyTimeout{10000};
    // How long a keep-alive connection may wait for its next request.
    std::chrono::milliseconds idleTimeout{30000};
    // Open connections past which new ones are answered 503 and closed at once.
    int maxConnections = 10000;
    size_t maxBodyBytes = 64 * 1024;
    // Threads multiplexing the connections, and threads running the handlers (and with them every
    // database call).
    int ioThreads = 2;
    int workers = 8;
};

// What the server tells its owner after each answer: the request, the answer, how long the
// handler ran and how long the request waited for a free worker (both 0 for a request refused
// before it reached a handler). `onWorker` false: the request never went to a worker (refused, or
// given a quick answer on its connection's thread).
struct Exchange {
    const Request& request;
    const Response& response;
    double handlerSeconds = 0;
    double queueSeconds = 0;
    bool onWorker = false;
};

// HTTP/1.1 over Boost.Beast: connections are multiplexed on a few I/O threads, so an idle or slow
// client costs memory, not a thread; requests run on a bounded pool of workers. Request framing
// that two parsers could read differently is refused with 400 and a closed connection.
class HttpServer {
public:
    using Observer = std::function<void(const Exchange&)>;

    HttpServer(const Router& router, HttpLimits limits, Observer observer);
    ~HttpServer(); // stops
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens on `address`:`port` (0 picks a free one). Returns the port, or -1 with
    // `error` set.
    int bind(const std::string& address, int port, std::string* error);
    // Starts accepting on the bound socket.
    void start();
    // Stops accepting, lets the requests being handled finish and closes every connection.
    void stop();
    bool running() const;
    int openConnections() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vexbolt::server
