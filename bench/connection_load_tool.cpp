// Helper of bench/connection_bench.sh: raw loopback clients for the game server's connection
// figures (wrk cannot hold idle or slow connections).
//
//   connection_load_tool latency PORT COUNT THREADS   COUNT fresh GET /ping, each on a new
//                                                     connection; prints "p50_ms p99_ms max_ms errors"
//   connection_load_tool hold PORT IDLE SLOW SECONDS  opens IDLE keep-alive connections (each after
//                                                     one answered /ping) and SLOW clients sending a
//                                                     request head one byte every 2 s; prints "ready"
//                                                     and holds them SECONDS, then prints how many of
//                                                     each are still open
//   connection_load_tool avatars PORT N [fresh] [keepalive]
//                                                     one avatar request alone against N at once,
//                                                     the same with GET /ping, and the same against a
//                                                     trivial server of this tool, in 40 alternated
//                                                     rounds; prints the medians "single_ms batch_ms
//                                                     ping_single_ms ping_batch_ms floor_single_ms
//                                                     floor_batch_ms" ("fresh": players never asked
//                                                     before, so every picture is drawn; "keepalive":
//                                                     connections kept open between rounds)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int connectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool sendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads one answer: the head, then Content-Length bytes of body (or to the close). False on a
// time-out, a close before the answer, or a status other than 200.
bool readAnswer(int fd, std::chrono::milliseconds limit) {
    std::string got;
    const auto end = Clock::now() + limit;
    size_t need = std::string::npos;
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) {
            continue;
        }
        char buf[8192];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            return need != std::string::npos && got.size() >= need;
        }
        got.append(buf, static_cast<size_t>(n));
        const size_t head = got.find("\r\n\r\n");
        if (head != std::string::npos && need == std::string::npos) {
            const size_t cl = got.find("Content-Length: ");
            need =
                head + 4 +
                (cl != std::string::npos && cl < head ? std::strtoul(got.c_str() + cl + 16, nullptr, 10) : 0);
        }
        if (need != std::string::npos && got.size() >= need) {
            return got.rfind("HTTP/1.1 200 ", 0) == 0;
        }
    }
    return false;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

int latency(int port, int count, int threads) {
    std::vector<double> times(static_cast<size_t>(count), -1);
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (int i = next++; i < count; i = next++) {
                const auto start = Clock::now();
                const int fd = connectTo(port);
                const bool ok =
                    fd >= 0 &&
                    sendAll(fd, "GET /ping HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n") &&
                    readAnswer(fd, std::chrono::seconds(5));
                if (fd >= 0) {
                    close(fd);
                }
                if (ok) {
                    times[static_cast<size_t>(i)] =
                        std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                }
            }
        });
    }
    for (auto& t : pool) {
        t.join();
    }
    std::vector<double> good;
    for (double t : times) {
        if (t >= 0) {
            good.push_back(t);
        }
    }
    std::printf("%.3f %.3f %.3f %d\n", percentile(good, 0.5), percentile(good, 0.99),
                good.empty() ? 0.0 : *std::max_element(good.begin(), good.end()),
                count - static_cast<int>(good.size()));
    return 0;
}

bool stillOpen(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) {
        return true;
    }
    char c;
    return recv(fd, &c, 1, MSG_DONTWAIT | MSG_PEEK) > 0;
}

int hold(int port, int idle, int slow, int seconds) {
    std::vector<int> idleFds, slowFds;
    for (int i = 0; i < idle; ++i) {
        const int fd = connectTo(port);
        if (fd < 0 || !sendAll(fd, "GET /ping HTTP/1.1\r\nHost: bench\r\n\r\n") ||
            !readAnswer(fd, std::chrono::seconds(5))) {
            std::fprintf(stderr, "connection_load_tool: idle connection %d failed\n", i);
            return 1;
        }
        idleFds.push_back(fd);
    }
    for (int i = 0; i < slow; ++i) {
        const int fd = connectTo(port);
        if (fd < 0 || !sendAll(fd, "GET /ping HTTP/1.1\r\nHost: bench\r\nX-Slow: ")) {
            std::fprintf(stderr, "connection_load_tool: slow client %d failed\n", i);
            return 1;
        }
        slowFds.push_back(fd);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        for (int fd : slowFds) {
            send(fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    const auto open = [](const std::vector<int>& fds) {
        return std::count_if(fds.begin(), fds.end(), stillOpen);
    };
    std::printf("idle_open %ld slow_open %ld\n", static_cast<long>(open(idleFds)),
                static_cast<long>(open(slowFds)));
    for (int fd : idleFds) {
        close(fd);
    }
    for (int fd : slowFds) {
        close(fd);
    }
    return 0;
}

// A trivial HTTP server on one thread of this process, the floor of the avatar figures: what the
// loopback and this client cost with a server that does nothing but answer. Every request head gets
// the same short 200 at once on the thread that read it (epoll, no hand-off); "Connection: close"
// closes after the answer.
class FloorServer {
public:
    FloorServer() {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(listen_, 1024) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            std::fprintf(stderr, "connection_load_tool: the floor server cannot listen\n");
            std::exit(1);
        }
        port_ = ntohs(addr.sin_port);
        epoll_ = epoll_create1(0);
        stop_ = eventfd(0, EFD_NONBLOCK);
        watch(listen_);
        watch(stop_);
        thread_ = std::thread([this] { run(); });
    }
    ~FloorServer() {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(stop_, &one, sizeof one);
        thread_.join();
        for (auto& [fd, got] : heads_) {
            close(fd);
        }
        close(listen_);
        close(stop_);
        close(epoll_);
    }
    FloorServer(const FloorServer&) = delete;
    FloorServer& operator=(const FloorServer&) = delete;
    int port() const { return port_; }

private:
    void watch(int fd) {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = fd;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e);
    }
    void run() {
        static const std::string kAnswer =
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n\r\nok\n";
        epoll_event events[64];
        for (;;) {
            const int n = epoll_wait(epoll_, events, 64, -1);
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == stop_) {
                    return;
                }
                if (fd == listen_) {
                    for (int c; (c = accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) {
                        int one = 1;
                        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                        heads_[c];
                        watch(c);
                    }
                    continue;
                }
                char buf[4096];
                const ssize_t got = recv(fd, buf, sizeof buf, 0);
                if (got <= 0) {
                    heads_.erase(fd);
                    close(fd);
                    continue;
                }
                std::string& head = heads_[fd];
                head.append(buf, static_cast<size_t>(got));
                size_t end;
                bool closing = false;
                while ((end = head.find("\r\n\r\n")) != std::string::npos) {
                    closing = head.find("Connection: close") < end;
                    head.erase(0, end + 4);
                    [[maybe_unused]] const ssize_t sent =
                        send(fd, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL);
                }
                if (closing) {
                    heads_.erase(fd);
                    close(fd);
                }
            }
        }
    }
    int listen_ = -1, epoll_ = -1, stop_ = -1, port_ = 0;
    std::unordered_map<int, std::string> heads_;
    std::thread thread_;
};

// Where the requests of a kind of round go: a port, and with `keepAlive` the connections kept
// open between rounds (opened on first use, one per request of a round); without it every request
// has a fresh connection that the server closes after its answer.
struct Target {
    int port = 0;
    bool keepAlive = false;
    std::vector<int> fds;
    ~Target() {
        for (int fd : fds) {
            close(fd);
        }
    }
};

// N requests for PATH_i (i = 0..N-1, "{}" in `path` replaced by i) at once from one thread, each on
// a connection of its own: all are (connected and) sent, then every answer is read as it comes.
// Client threads are not used, so the figure holds no thread start-ups. Milliseconds from the
// first connect (or send) to the last answer's last byte.
double parallelRound(Target& to, int n, const std::string& path) {
    struct Pending {
        int fd = -1;
        std::string got;
        size_t need = std::string::npos;
        bool done = false;
    };
    std::vector<Pending> pending(static_cast<size_t>(n));
    while (to.keepAlive && to.fds.size() < static_cast<size_t>(n)) {
        const int fd = connectTo(to.port);
        if (fd < 0) {
            std::fprintf(stderr, "connection_load_tool: cannot connect\n");
            std::exit(1);
        }
        to.fds.push_back(fd);
    }
    const char* const connection = to.keepAlive ? "" : "Connection: close\r\n";
    const auto start = Clock::now();
    for (int i = 0; i < n; ++i) {
        std::string target = path;
        if (const size_t at = target.find("{}"); at != std::string::npos) {
            target.replace(at, 2, std::to_string(i));
        }
        Pending& p = pending[static_cast<size_t>(i)];
        p.fd = to.keepAlive ? to.fds[static_cast<size_t>(i)] : connectTo(to.port);
        if (p.fd < 0 ||
            !sendAll(p.fd, "GET " + target + " HTTP/1.1\r\nHost: bench\r\n" + connection + "\r\n")) {
            std::fprintf(stderr, "connection_load_tool: request %d could not be sent\n", i);
            std::exit(1);
        }
    }
    int left = n;
    const auto end = start + std::chrono::seconds(5);
    std::vector<pollfd> fds;
    while (left > 0 && Clock::now() < end) {
        fds.clear();
        for (const Pending& p : pending) {
            if (!p.done) {
                fds.push_back({p.fd, POLLIN, 0});
            }
        }
        if (poll(fds.data(), fds.size(), 100) <= 0) {
            continue;
        }
        for (Pending& p : pending) {
            if (p.done) {
                continue;
            }
            char buf[8192];
            const ssize_t got = recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
            if (got < 0) {
                continue;
            }
            p.got.append(buf, static_cast<size_t>(got));
            const size_t head = p.got.find("\r\n\r\n");
            if (head != std::string::npos && p.need == std::string::npos) {
                const size_t cl = p.got.find("Content-Length: ");
                p.need =
                    head + 4 +
                    (cl != std::string::npos && cl < head ? std::strtoul(p.got.c_str() + cl + 16, nullptr, 10)
                                                          : 0);
            }
            if ((p.need != std::string::npos && p.got.size() >= p.need) || got == 0) {
                if (got == 0 && (p.need == std::string::npos || p.got.size() < p.need)) {
                    std::fprintf(stderr, "connection_load_tool: %s closed before its answer\n", path.c_str());
                    std::exit(1);
                }
                if (p.got.rfind("HTTP/1.1 200 ", 0) != 0) {
                    std::fprintf(stderr, "connection_load_tool: %s answered %.12s\n", path.c_str(),
                                 p.got.c_str());
                    std::exit(1);
                }
                p.done = true;
                --left;
            }
        }
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!to.keepAlive) {
        for (const Pending& p : pending) {
            close(p.fd);
        }
    }
    if (left > 0) {
        std::fprintf(stderr, "connection_load_tool: %d answers of %s missing\n", left, path.c_str());
        std::exit(1);
    }
    return ms;
}

// Rounds of one avatar alone and N at once, alternated, and the same for the empty handler (GET
// /ping), the floor that shows what the server's connections cost, and for the trivial server of
// this process, the floor that shows what the loopback and this client cost. `fresh`: each round
// asks players not asked before, so every picture is drawn; otherwise the same N players every
// round. `keepAlive`: the requests go over connections kept open between rounds.
int avatars(int port, int n, bool fresh, bool keepAlive) {
    FloorServer floor;
    Target avatarSingle{port, keepAlive, {}}, avatarBatch{port, keepAlive, {}};
    Target pingSingle{port, keepAlive, {}}, pingBatch{port, keepAlive, {}};
    Target floorSingle{floor.port(), keepAlive, {}}, floorBatch{floor.port(), keepAlive, {}};
    std::vector<double> times[6];
    for (int round = 0; round < 40; ++round) {
        const std::string prefix =
            fresh ? "/avatars/fresh-" + std::to_string(::getpid()) + "-" + std::to_string(round) + "-"
                  : "/avatars/bench-";
        times[0].push_back(parallelRound(avatarSingle, 1, prefix + "single-{}.png"));
        times[1].push_back(parallelRound(avatarBatch, n, prefix + "{}.png"));
        times[2].push_back(parallelRound(pingSingle, 1, "/ping?{}"));
        times[3].push_back(parallelRound(pingBatch, n, "/ping?{}"));
        times[4].push_back(parallelRound(floorSingle, 1, "/ping?{}"));
        times[5].push_back(parallelRound(floorBatch, n, "/ping?{}"));
    }
    for (int i = 0; i < 6; ++i) {
        std::printf(i < 5 ? "%.3f " : "%.3f\n", percentile(times[i], 0.5));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "latency" && argc == 5) {
        return latency(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    }
    if (mode == "hold" && argc == 6) {
        return hold(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    }
    if (mode == "avatars" && argc >= 4) {
        bool fresh = false, keepAlive = false, known = true;
        for (int i = 4; i < argc; ++i) {
            const std::string option = argv[i];
            fresh = fresh || option == "fresh";
            keepAlive = keepAlive || option == "keepalive";
            known = known && (option == "fresh" || option == "keepalive");
        }
        if (known) {
            return avatars(std::atoi(argv[2]), std::atoi(argv[3]), fresh, keepAlive);
        }
    }
    std::fprintf(stderr,
                 "usage: connection_load_tool latency PORT COUNT THREADS | hold PORT IDLE SLOW SECONDS | "
                 "avatars PORT N [fresh] [keepalive]\n");
    return 2;
}
