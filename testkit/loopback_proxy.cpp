/*
 * Relays bytes between a client and a server on loopback with plain sockets and poll. The
 * constructor binds the listener and starts one accepting thread, which starts a further thread
 * for each connection it accepts. Requests go upstream unchanged while they are scanned for range
 * headers, and answers wait in a buffer until the rate lets them out. The connection threads share
 * the cut flag and, under the mutex, the recorded headers. Shutdown raises a flag and writes one
 * byte to a pipe that both poll loops watch.
 */
#include "loopback_proxy.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vexbolt::test {
namespace {

sockaddr_in loopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// `port` goes in and comes out: 0 lets the kernel choose, and getsockname then tells which port it
// took. On failure the result is -1 and `port` keeps its value.
int listenOnLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address = loopbackAddress(port);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

int connectToLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const sockaddr_in address = loopbackAddress(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Nagle's delay is turned off so that small pieces of a request are not held back on their way
    // to the server.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// send() may take only part of the data, so this loops until all of it is handed over; false means
// the connection can take no more.
bool sendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // by default end the whole test process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

LoopbackProxy::LoopbackProxy(Options options) : options_(options) {
    port_ = options.listenPort;
    listener_ = listenOnLoopback(port_);
    if (listener_ < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        throw std::runtime_error("LoopbackProxy: cannot listen on loopback");
    }
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackProxy::~LoopbackProxy() {
    stopping_ = true;
    const char byte = 0;
    // The byte is never read back, so the pipe stays readable and wakes the acceptor and the
    // connection threads alike, whichever polls first.
    [[maybe_unused]] const ssize_t woke = ::write(wake_[1], &byte, 1);
    // The acceptor is the only thread that adds to `threads_`, so it has to end before the list is
    // walked.
    acceptor_.join();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::string LoopbackProxy::url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::vector<std::string> LoopbackProxy::rangeHeaders() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ranges_;
}

int LoopbackProxy::unusedPort() {
    int port = 0;
    const int fd = listenOnLoopback(port);
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

void LoopbackProxy::acceptLoop() {
    while (!stopping_) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        // A wake-up from the pipe or an interrupted poll lands here and goes back to test
        // `stopping_`.
        if ((fds[0].revents & POLLIN) == 0) {
            continue;
        }
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        connections_ += 1;
        threads_.emplace_back([this, client] { serve(client); });
    }
}

void LoopbackProxy::serve(int client) {
    const int upstream = options_.upstreamPort > 0 ? connectToLoopback(options_.upstreamPort) : -1;
    if (options_.upstreamPort > 0 && upstream < 0) {
        ::close(client);
        return;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    size_t passedOn = 0; // server to client, on this connection
    std::string pending; // read from the server, not passed on yet
    std::string request; // the client's bytes not scanned for header lines yet
    char buffer[16384];
    bool open = true;
    while (open && !stopping_) {
        // What the rate allows to pass on by now.
        size_t allowed = pending.size();
        int waitMs = 50;
        if (options_.bytesPerSecond > 0) {
            // The budget runs from the start of the connection, not from the last send. At 1000
            // bytes a second, 0.5 s gives 500; with 300 passed on and 400 pending, 200 may go now.
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            const auto budget = static_cast<size_t>(seconds * static_cast<double>(options_.bytesPerSecond));
            allowed = std::min(pending.size(), budget > passedOn ? budget - passedOn : 0);
            if (!pending.empty() && allowed == 0) {
                waitMs = 5;
            }
        }
        if (allowed > 0) {
            if (options_.cutAfterBytes > 0 && !cut_ && passedOn + allowed >= options_.cutAfterBytes) {
                // With a cut at 1000, 900 passed on and 300 allowed, just 100 more are sent before
                // the connection ends. `passedOn` is below the limit here, because reaching it
                // would have made the cut already.
                const size_t before = options_.cutAfterBytes - passedOn;
                sendAll(client, pending.data(), before);
                cut_ = true;
                break;
            }
            if (!sendAll(client, pending.data(), allowed)) {
                break;
            }
            pending.erase(0, allowed);
            passedOn += allowed;
            continue;
        }
        pollfd fds[3] = {{client, POLLIN, 0}, {wake_[0], POLLIN, 0}, {upstream, POLLIN, 0}};
        // The server is read only while what it sent has been passed on: its own pace then
        // follows the rate, as over a slow link.
        const nfds_t count = upstream >= 0 && pending.empty() ? 3 : 2;
        if (::poll(fds, count, waitMs) < 0 && errno != EINTR) {
            break;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            request.append(buffer, static_cast<size_t>(n));
            // A header line may arrive split over several reads; what follows the last line end
            // stays in `request` until the rest comes.
            for (size_t end = request.find("\r\n"); end != std::string::npos; end = request.find("\r\n")) {
                const std::string line = request.substr(0, end);
                request.erase(0, end + 2);
                if (line.size() > 6 && ::strncasecmp(line.c_str(), "range:", 6) == 0) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    ranges_.push_back(line);
                }
            }
            // With no upstream the request is read and dropped, which leaves the client waiting
            // for an answer.
            if (upstream >= 0 && !sendAll(upstream, buffer, static_cast<size_t>(n))) {
                break;
            }
        }
        if (count == 3 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::recv(upstream, buffer, sizeof buffer, 0);
            if (n <= 0) {
                open = false;
            } else {
                pending.append(buffer, static_cast<size_t>(n));
            }
        }
    }
    // What the server sent before it closed still goes out at the rate.
    while (!open && !pending.empty() && !stopping_ && !cut_) {
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const auto budget = static_cast<size_t>(seconds * static_cast<double>(options_.bytesPerSecond));
        const size_t allowed = options_.bytesPerSecond == 0
                                   ? pending.size()
                                   : std::min(pending.size(), budget > passedOn ? budget - passedOn : 0);
        if (allowed == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (!sendAll(client, pending.data(), allowed)) {
            break;
        }
        pending.erase(0, allowed);
        passedOn += allowed;
    }
    // The thread that used the sockets closes them, which is how the client sees a cut; bytes
    // still pending after a cut are dropped.
    if (upstream >= 0) {
        ::close(upstream);
    }
    ::close(client);
}

} // namespace vexbolt::test
