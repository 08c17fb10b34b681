#include "http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vexbolt::server {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` is ready for `events`, for at most `limit`. Returns false on time-out or error.
bool waitFor(int fd, short events, Clock::duration limit) {
    if (limit <= Clock::duration::zero()) {
        return false;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
    pollfd p{fd, events, 0};
    for (;;) {
        const int rc = ::poll(&p, 1, static_cast<int>(std::max<long long>(1, ms)));
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        return rc > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

void addressOf(const sockaddr_storage& addr, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
        inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        port = ntohs(a->sin6_port);
    }
    ip = text;
}

// One connection's byte stream: buffered reads (the header parser reads byte by
// byte), every wait bounded by both the silence time-out and the request's deadline.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(int fd, Clock::duration readTimeout) : fd_(fd), readTimeout_(readTimeout) {}

    // The current request must be answered by `deadline`.
    void setDeadline(Clock::time_point deadline) { deadline_ = deadline; }

    bool is_readable() const override { return wait(POLLIN); }
    bool is_writable() const override { return wait(POLLOUT); }

    // A wait ran out (silence or deadline): the connection is closed after this request.
    bool expired() const { return expired_; }

    ssize_t read(char* ptr, size_t size) override {
        if (offset_ < filled_) {
            const size_t n = std::min(size, filled_ - offset_);
            std::copy(buffer_ + offset_, buffer_ + offset_ + n, ptr);
            offset_ += n;
            return static_cast<ssize_t>(n);
        }
        if (!is_readable()) {
            return -1;
        }
        if (size >= sizeof buffer_) {
            return receive(ptr, size);
        }
        const ssize_t n = receive(buffer_, sizeof buffer_);
        if (n <= 0) {
            return n;
        }
        filled_ = static_cast<size_t>(n);
        offset_ = std::min(size, filled_);
        std::copy(buffer_, buffer_ + offset_, ptr);
        return static_cast<ssize_t>(offset_);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) {
            return -1;
        }
        for (;;) {
            const ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return n;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            addressOf(addr, ip, port);
        }
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
            addressOf(addr, ip, port);
        }
    }
    socket_t socket() const override { return fd_; }

    // Bytes already read past the current request (a pipelining client): the next request's.
    bool hasBuffered() const { return offset_ < filled_; }

private:
    bool wait(short events) const {
        if (waitFor(fd_, events, std::min(readTimeout_, deadline_ - Clock::now()))) {
            return true;
        }
        expired_ = true;
        return false;
    }

    ssize_t receive(char* ptr, size_t size) {
        for (;;) {
            const ssize_t n = ::recv(fd_, ptr, size, 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return n;
        }
    }

    int fd_;
    Clock::duration readTimeout_;
    Clock::time_point deadline_ = Clock::now();
    mutable bool expired_ = false;
    char buffer_[4096];
    size_t offset_ = 0;
    size_t filled_ = 0;
};

} // namespace

HttpServer::HttpServer(std::chrono::milliseconds readTimeout, std::chrono::milliseconds requestDeadline,
                       std::chrono::milliseconds idleTimeout, int maxRequestsPerConnection)
    : readTimeout_(readTimeout), requestDeadline_(requestDeadline), idleTimeout_(idleTimeout),
      maxRequestsPerConnection_(std::max(1, maxRequestsPerConnection)) {
    set_tcp_nodelay(true);
}

bool HttpServer::process_and_close_socket(socket_t sock) {
    int one = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    bool ok = false;
    DeadlineStream stream(sock, readTimeout_);
    for (int served = 0; served < maxRequestsPerConnection_; ++served) {
        // Wait for the next request in short slices, so a stop() is noticed quickly. Bytes of a
        // pipelined request may already sit in the stream's buffer.
        const auto idleEnd = Clock::now() + idleTimeout_;
        bool ready = stream.hasBuffered();
        while (!ready && svr_sock_ != INVALID_SOCKET && Clock::now() < idleEnd) {
            ready =
                waitFor(sock, POLLIN,
                        std::min<Clock::duration>(std::chrono::milliseconds(100), idleEnd - Clock::now()));
        }
        if (!ready || svr_sock_ == INVALID_SOCKET) {
            break;
        }
        stream.setDeadline(Clock::now() + requestDeadline_);
        const bool last = served + 1 == maxRequestsPerConnection_;
        bool closed = false;
        ok = process_request(stream, last, closed, nullptr);
        // The library answers a request it could not read in time with a 400 and would keep the
        // connection for the next one: close it instead.
        if (!ok || closed || stream.expired()) {
            break;
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

} // namespace vexbolt::server
