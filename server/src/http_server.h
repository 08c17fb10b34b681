#pragma once

#include <httplib.h>

#include <chrono>

namespace vexbolt::server {

// cpp-httplib's server with connection handling of our own: Nagle off on every connection,
// keep-alive, a read time-out for a client gone silent, and a deadline for each whole request, so a
// client that trickles its request a byte at a time cannot hold a worker for ever.
class HttpServer : public httplib::Server {
public:
    // `readTimeout`: longest silence mid-request; `requestDeadline`: longest time from the first
    // byte of a request to the end of its answer; `idleTimeout`: how long a keep-alive connection
    // may wait for its next request.
    HttpServer(std::chrono::milliseconds readTimeout, std::chrono::milliseconds requestDeadline,
               std::chrono::milliseconds idleTimeout, int maxRequestsPerConnection);

private:
    bool process_and_close_socket(socket_t sock) override;

    std::chrono::milliseconds readTimeout_;
    std::chrono::milliseconds requestDeadline_;
    std::chrono::milliseconds idleTimeout_;
    int maxRequestsPerConnection_;
};

} // namespace vexbolt::server
