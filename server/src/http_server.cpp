#include "http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vexbolt::server {

namespace {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// A file read as a window of itself: `size()` is the window's length and reading starts at its
// offset, so Beast's file body sends one byte range of a file straight from disk.
class RangeFile {
public:
    void close(beast::error_code& ec) { file_.close(ec); }
    void open(const char* path, beast::file_mode mode, beast::error_code& ec) { file_.open(path, mode, ec); }
    bool is_open() const { return file_.is_open(); }
    // Reads from `offset` on, `length` bytes (to the end when absent).
    void select(uint64_t offset, std::optional<uint64_t> length, beast::error_code& ec) {
        const uint64_t size = file_.size(ec);
        if (ec) {
            return;
        }
        offset_ = std::min(offset, size);
        length_ = std::min(length.value_or(size - offset_), size - offset_);
        file_.seek(offset_, ec);
    }
    uint64_t size(beast::error_code& ec) const {
        ec = {};
        return length_;
    }
    uint64_t pos(beast::error_code& ec) const { return file_.pos(ec) - offset_; }
    void seek(uint64_t offset, beast::error_code& ec) { file_.seek(offset_ + offset, ec); }
    size_t read(void* buffer, size_t n, beast::error_code& ec) const { return file_.read(buffer, n, ec); }
    size_t write(const void* buffer, size_t n, beast::error_code& ec) { return file_.write(buffer, n, ec); }

private:
    beast::file file_;
    uint64_t offset_ = 0;
    uint64_t length_ = 0;
};

// The whole request head (request line and every header) is bounded by this; each line and the
// number of headers by the two below.
constexpr uint32_t kMaxHeadBytes = 64 * 1024;
constexpr size_t kMaxHeaderLineBytes = 8 * 1024;
constexpr size_t kMaxHeaders = 100;
// What a connection reads at once while it waits for a request.
constexpr size_t kFirstReadBytes = 1024;
// After a refusal the rest of what the client sends is read and dropped for a moment, so its
// write completes and it reads the answer instead of a reset.
constexpr size_t kDrainBytes = 1024 * 1024;
constexpr std::chrono::seconds kDrainTime{2};

const char* const kRefusedAnswer = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
                                   "Content-Length: 43\r\nRetry-After: 1\r\nConnection: close\r\n\r\n"
                                   R"({"status":false,"error":"server too busy"})"
                                   "\n";

bool iequals(beast::string_view a, beast::string_view b) {
    return beast::iequals(a, b);
}

std::string jsonError(const std::string& message) {
    return R"({"status":false,"error":")" + message + "\"}";
}

double secondsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Why a request head must be refused, or "" when its framing is unambiguous. Two parsers (ours and
// a proxy's) must never disagree on where a request ends.
std::string framingProblem(const bhttp::request_parser<bhttp::string_body>::value_type& m) {
    size_t headers = 0, lengths = 0, encodings = 0;
    bool chunkedOnly = true;
    for (const auto& f : m) {
        ++headers;
        if (f.name_string().size() + f.value().size() + 2 > kMaxHeaderLineBytes) {
            return "header line over 8 KB";
        }
        if (iequals(f.name_string(), "content-length")) {
            ++lengths;
        } else if (iequals(f.name_string(), "transfer-encoding")) {
            ++encodings;
            chunkedOnly = chunkedOnly && iequals(f.value(), "chunked");
        }
    }
    if (m.target().size() > kMaxHeaderLineBytes) {
        return "request line over 8 KB";
    }
    if (headers > kMaxHeaders) {
        return "more than 100 headers";
    }
    if (lengths > 1) {
        return "more than one Content-Length";
    }
    if (lengths > 0 && encodings > 0) {
        return "Content-Length with Transfer-Encoding";
    }
    if (encodings > 1 || !chunkedOnly) {
        return "Transfer-Encoding other than chunked";
    }
    return {};
}

std::string addressText(const tcp::endpoint& e) {
    const auto a = e.address();
    // An IPv4 client on a dual-stack socket is shown as its IPv4 address.
    if (a.is_v6() && a.to_v6().is_v4_mapped()) {
        return net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6()).to_string();
    }
    return a.to_string();
}

} // namespace

class HttpServer::Impl {
public:
    class Session;

    Impl(const Router& r, HttpLimits l, Observer o)
        : router(r), limits(l), observer(std::move(o)), acceptStrand(net::make_strand(ioc)),
          acceptor(acceptStrand), retryTimer(acceptStrand) {}

    void accept();
    void forget(Session* s) {
        std::lock_guard<std::mutex> lock(sessionsMutex);
        sessions.erase(s);
        --open;
    }

    const Router& router;
    const HttpLimits limits;
    const Observer observer;

    std::mutex sessionsMutex;
    std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
    std::atomic<int> open{0};
    std::atomic<bool> stopping{false};
    std::atomic<bool> started{false};

    // Destroyed in reverse: the pool and the threads end before the I/O context goes, and the
    // context (with every connection it still holds) before the session table.
    net::io_context ioc;
    net::strand<net::io_context::executor_type> acceptStrand;
    tcp::acceptor acceptor;
    net::steady_timer retryTimer;
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
    std::optional<net::thread_pool> pool;
    std::vector<std::thread> threads;
};

// One client connection. Every member runs on the connection's strand, except the handler, which
// runs on the worker pool with a copy of the request.
class HttpServer::Impl::Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket&& socket, Impl& server) : stream_(std::move(socket)), server_(server) {
        beast::error_code ec;
        stream_.socket().set_option(tcp::no_delay(true), ec);
        const auto remote = stream_.socket().remote_endpoint(ec);
        if (!ec) {
            remoteAddr_ = addressText(remote);
            remotePort_ = remote.port();
        }
        const auto local = stream_.socket().local_endpoint(ec);
        if (!ec) {
            localAddr_ = addressText(local);
            localPort_ = local.port();
        }
    }
    ~Session() { server_.forget(this); }

    void start() { waitForRequest(); }
    beast::tcp_stream& stream() { return stream_; }

    // Asked by stop(): a connection between requests closes now, one whose request is being
    // handled closes after its answer.
    void stopSoon() {
        if (!handling_) {
            closeNow();
        }
    }

private:
    void waitForRequest() {
        if (server_.stopping) {
            closeNow();
            return;
        }
        if (buffer_.size() > 0) {
            readHead(); // a pipelined request is already here
            return;
        }
        // Between requests only a small buffer is kept, so an idle connection stays cheap.
        buffer_.shrink_to_fit();
        stream_.expires_after(server_.limits.idleTimeout);
        stream_.async_read_some(buffer_.prepare(kFirstReadBytes),
                                [self = shared_from_this()](beast::error_code ec, size_t n) {
                                    if (ec) {
                                        self->closeNow();
                                        return;
                                    }
                                    self->buffer_.commit(n);
                                    self->readHead();
                                });
    }

    void readHead() {
        parser_.emplace();
        parser_->header_limit(kMaxHeadBytes);
        parser_->body_limit(server_.limits.maxBodyBytes);
        stream_.expires_after(server_.limits.headerTimeout);
        bhttp::async_read_header(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, size_t) { self->onHead(ec); });
    }

    void onHead(beast::error_code ec) {
        if (ec == beast::error::timeout || ec == bhttp::error::end_of_stream || ec == net::error::eof ||
            ec == bhttp::error::partial_message || ec == net::error::connection_reset ||
            ec == net::error::operation_aborted) {
            closeNow();
            return;
        }
        if (ec == bhttp::error::header_limit) {
            refuse(400, "request head over 64 KB");
            return;
        }
        if (ec == bhttp::error::body_limit) { // a Content-Length over the limit
            refuse(400, "body over 64 KB");
            return;
        }
        if (ec == bhttp::error::bad_content_length) {
            refuse(400, "bad Content-Length");
            return;
        }
        if (ec == bhttp::error::bad_transfer_encoding) {
            refuse(400, "Transfer-Encoding other than chunked");
            return;
        }
        if (ec) {
            refuse(400, "malformed request");
            return;
        }
        const auto& m = parser_->get();
        if (const std::string why = framingProblem(m); !why.empty()) {
            refuse(400, why);
            return;
        }
        if (const auto length = parser_->content_length(); length && *length > server_.limits.maxBodyBytes) {
            refuse(400, "body over 64 KB");
            return;
        }
        if (!parser_->is_done() && iequals(m[bhttp::field::expect], "100-continue")) {
            auto interim = std::make_shared<bhttp::response<bhttp::empty_body>>(bhttp::status::continue_, 11);
            stream_.expires_after(server_.limits.bodyTimeout);
            bhttp::async_write(stream_, *interim,
                               [self = shared_from_this(), interim](beast::error_code wec, size_t) {
                                   if (wec) {
                                       self->closeNow();
                                       return;
                                   }
                                   self->readBody();
                               });
            return;
        }
        readBody();
    }

    void readBody() {
        if (parser_->is_done()) {
            dispatch();
            return;
        }
        stream_.expires_after(server_.limits.bodyTimeout);
        bhttp::async_read(
            stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, size_t) {
                if (ec == bhttp::error::body_limit) {
                    self->refuse(400, "body over 64 KB");
                } else if (ec == beast::error::timeout || ec == bhttp::error::partial_message ||
                           ec == bhttp::error::end_of_stream || ec == net::error::eof ||
                           ec == net::error::connection_reset || ec == net::error::operation_aborted) {
                    self->closeNow();
                } else if (ec) {
                    self->refuse(400, "malformed body");
                } else {
                    self->dispatch();
                }
            });
    }

    // Fills `request` from the parsed head (and body, when read).
    void describe(Request& request, bhttp::request<bhttp::string_body>& m) {
        request.method = std::string(m.method_string());
        request.target = std::string(m.target());
        const size_t q = request.target.find('?');
        request.path = percentDecode(request.target.substr(0, q), false);
        if (q != std::string::npos) {
            request.params = parseQuery(request.target.substr(q + 1));
        }
        for (const auto& f : m) {
            request.headers.emplace(std::string(f.name_string()), std::string(f.value()));
        }
        request.remote_addr = remoteAddr_;
        request.remote_port = remotePort_;
        request.local_addr = localAddr_;
        request.local_port = localPort_;
    }

    void dispatch() {
        auto request = std::make_shared<Request>();
        bhttp::request<bhttp::string_body> m = parser_->release();
        parser_.reset();
        describe(*request, m);
        request->body = std::move(m.body());
        keepAlive_ = m.keep_alive();
        headOnly_ = m.method() == bhttp::verb::head;
        version_ = m.version();
        handling_ = true;
        stream_.expires_never();
        const int route = server_.router.resolve(*request);
        // A route's quick answer (no database, nothing to wait on) is given here on the
        // connection's thread: no hand-off to a worker and back, which costs more than the answer.
        const auto queued = Clock::now();
        if (Response quick; runQuick(route, *request, quick)) {
            if (server_.observer) {
                server_.observer(Exchange{*request, quick, secondsBetween(queued, Clock::now()), 0});
            }
            answer(quick);
            return;
        }
        net::post(*server_.pool, [self = shared_from_this(), request, route, queued] {
            const auto started = Clock::now();
            auto response = std::make_shared<Response>();
            try {
                self->server_.router.run(route, *request, *response);
            } catch (const std::exception&) {
                *response = Response();
                response->status = 500;
                response->set_content(jsonError("internal error"), "application/json");
            }
            const auto done = Clock::now();
            if (self->server_.observer) {
                self->server_.observer(Exchange{*request, *response, secondsBetween(started, done),
                                                secondsBetween(queued, started), true});
            }
            net::post(self->stream_.get_executor(), [self, response] { self->answer(*response); });
        });
    }

    // The quick answer of `route`, if it has one that answers; a quick answer that throws is a
    // server error, as on the workers.
    bool runQuick(int route, const Request& request, Response& response) {
        try {
            return server_.router.runQuick(route, request, response);
        } catch (const std::exception&) {
            response = Response();
            response.status = 500;
            response.set_content(jsonError("internal error"), "application/json");
            return true;
        }
    }

    // Answers a request that never reaches a handler, then closes the connection.
    void refuse(int status, const std::string& message) {
        Request request;
        if (parser_) {
            describe(request, parser_->get());
        }
        parser_.reset();
        Response response;
        response.status = status;
        response.set_content(jsonError(message), "application/json");
        response.set_header("Connection", "close");
        keepAlive_ = false;
        headOnly_ = false;
        version_ = 11;
        if (server_.observer) {
            server_.observer(Exchange{request, response, 0, 0});
        }
        answer(response);
    }

    template <class Body> struct Outgoing {
        explicit Outgoing(bhttp::response<Body>&& m) : message(std::move(m)), serializer(message) {}
        bhttp::response<Body> message;
        bhttp::response_serializer<Body> serializer;
    };

    template <class Body> void fillHead(bhttp::response<Body>& m, const Response& r, bool close) {
        m.result(static_cast<unsigned>(r.status));
        m.version(version_);
        for (const auto& [name, value] : r.headers) {
            if (!iequals(name, "connection") && !iequals(name, "content-length")) {
                m.insert(name, value);
            }
        }
        m.keep_alive(!close);
    }

    void answer(Response& r) {
        handling_ = false;
        auto it = r.headers.find("Connection");
        const bool close =
            !keepAlive_ || server_.stopping || (it != r.headers.end() && iequals(it->second, "close"));
        if (!r.file_path.empty()) {
            RangeFile range;
            beast::error_code ec;
            range.open(r.file_path.c_str(), beast::file_mode::scan, ec);
            if (!ec) {
                range.select(r.file_offset, r.file_length, ec);
            }
            bhttp::basic_file_body<RangeFile>::value_type file;
            if (!ec) {
                file.reset(std::move(range), ec);
            }
            if (!ec) {
                if (headOnly_) {
                    bhttp::response<bhttp::empty_body> m;
                    fillHead(m, r, close);
                    m.content_length(file.size());
                    send(std::make_shared<Outgoing<bhttp::empty_body>>(std::move(m)), close);
                    return;
                }
                bhttp::response<bhttp::basic_file_body<RangeFile>> m;
                fillHead(m, r, close);
                m.body() = std::move(file);
                m.prepare_payload();
                send(std::make_shared<Outgoing<bhttp::basic_file_body<RangeFile>>>(std::move(m)), close);
                return;
            }
            Response missing;
            missing.status = 404;
            missing.set_content(jsonError("not found"), "application/json");
            answer(missing);
            return;
        }
        bhttp::response<bhttp::string_body> m;
        fillHead(m, r, close);
        if (headOnly_) {
            m.content_length(r.body.size());
        } else {
            m.body() = std::move(r.body);
            m.prepare_payload();
        }
        send(std::make_shared<Outgoing<bhttp::string_body>>(std::move(m)), close);
    }

    // Writes an answer part by part, each part within the body time-out, so a large file goes to a
    // slow but live client while a stalled one is dropped.
    template <class Body> void send(std::shared_ptr<Outgoing<Body>> out, bool close) {
        stream_.expires_after(server_.limits.bodyTimeout);
        bhttp::async_write_some(stream_, out->serializer,
                                [self = shared_from_this(), out, close](beast::error_code ec, size_t) {
                                    if (ec) {
                                        self->closeNow();
                                    } else if (!out->serializer.is_done()) {
                                        self->send(out, close);
                                    } else if (close) {
                                        self->closeAfterDrain();
                                    } else {
                                        self->waitForRequest();
                                    }
                                });
    }

    void closeAfterDrain() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        buffer_.clear();
        stream_.expires_after(kDrainTime);
        drain(0);
    }

    void drain(size_t total) {
        if (total > kDrainBytes) {
            closeNow();
            return;
        }
        buffer_.clear();
        stream_.async_read_some(buffer_.prepare(kFirstReadBytes),
                                [self = shared_from_this(), total](beast::error_code ec, size_t n) {
                                    if (ec) {
                                        self->closeNow();
                                    } else {
                                        self->drain(total + n);
                                    }
                                });
    }

    void closeNow() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.close();
    }

    beast::tcp_stream stream_;
    Impl& server_;
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    std::string remoteAddr_, localAddr_;
    int remotePort_ = 0, localPort_ = 0;
    bool keepAlive_ = true;
    bool headOnly_ = false;
    bool handling_ = false;
    unsigned version_ = 11;
};

void HttpServer::Impl::accept() {
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        if (stopping || !acceptor.is_open()) {
            return;
        }
        if (ec) {
            // Out of descriptors or a connection gone before it was taken: try again shortly
            // instead of spinning.
            retryTimer.expires_after(std::chrono::milliseconds(50));
            retryTimer.async_wait([this](beast::error_code tec) {
                if (!tec) {
                    accept();
                }
            });
            return;
        }
        if (open.load() >= limits.maxConnections) {
            // Refused at once: a short answer the client can read, then the connection closes.
            beast::error_code ignored;
            socket.non_blocking(true, ignored);
            socket.write_some(net::buffer(std::string_view(kRefusedAnswer)), ignored);
            socket.shutdown(tcp::socket::shutdown_both, ignored);
            socket.close(ignored);
        } else {
            auto session = std::make_shared<Session>(std::move(socket), *this);
            {
                std::lock_guard<std::mutex> lock(sessionsMutex);
                sessions.emplace(session.get(), session);
                ++open;
            }
            net::dispatch(session->stream().get_executor(), [session] { session->start(); });
        }
        accept();
    });
}

HttpServer::HttpServer(const Router& router, HttpLimits limits, Observer observer)
    : impl_(std::make_unique<Impl>(router, limits, std::move(observer))) {}

HttpServer::~HttpServer() {
    stop();
}

int HttpServer::bind(const std::string& address, int port, std::string* error) {
    Impl& s = *impl_;
    beast::error_code ec;
    auto ip = net::ip::make_address(address, ec);
    if (ec) {
        // A host name ("localhost"): its first address.
        tcp::resolver resolver(s.ioc);
        const auto found = resolver.resolve(address, std::to_string(port), ec);
        if (ec || found.empty()) {
            *error = address + " is neither an IP address nor a host name that resolves";
            return -1;
        }
        ip = found.begin()->endpoint().address();
    }
    const tcp::endpoint endpoint(ip, static_cast<uint16_t>(port));
    s.acceptor.open(endpoint.protocol(), ec);
    if (!ec) {
        // Only SO_REUSEADDR (a restarted server binds at once), never SO_REUSEPORT: a port in use
        // by another server must be an error rather than a silent share of its requests.
        s.acceptor.set_option(net::socket_base::reuse_address(true), ec);
    }
    if (!ec) {
        s.acceptor.bind(endpoint, ec);
    }
    if (!ec) {
        s.acceptor.listen(net::socket_base::max_listen_connections, ec);
    }
    if (ec) {
        *error = ec.message();
        beast::error_code ignored;
        s.acceptor.close(ignored);
        return -1;
    }
    return s.acceptor.local_endpoint(ec).port();
}

void HttpServer::start() {
    Impl& s = *impl_;
    s.work.emplace(s.ioc.get_executor());
    s.pool.emplace(static_cast<size_t>(std::max(1, s.limits.workers)));
    for (int i = 0; i < std::max(1, s.limits.ioThreads); ++i) {
        s.threads.emplace_back([&s] { s.ioc.run(); });
    }
    s.started = true;
    net::dispatch(s.acceptStrand, [&s] { s.accept(); });
}

void HttpServer::stop() {
    Impl& s = *impl_;
    if (!s.started.exchange(false)) {
        return;
    }
    s.stopping = true;
    std::promise<void> closed;
    net::dispatch(s.acceptStrand, [&s, &closed] {
        beast::error_code ignored;
        s.acceptor.close(ignored);
        s.retryTimer.cancel();
        closed.set_value();
    });
    closed.get_future().wait();
    // Taken under the lock but released outside it: the last reference to a session may be ours,
    // and its destructor takes the lock.
    std::vector<std::shared_ptr<Impl::Session>> live;
    {
        std::lock_guard<std::mutex> lock(s.sessionsMutex);
        for (auto& [raw, weak] : s.sessions) {
            if (auto session = weak.lock()) {
                live.push_back(std::move(session));
            }
        }
    }
    for (auto& session : live) {
        net::post(session->stream().get_executor(), [session] { session->stopSoon(); });
    }
    live.clear();
    // The requests being handled finish; their answers go out and those connections close.
    s.pool->join();
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (s.open.load() > 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    s.work.reset();
    s.ioc.stop();
    for (std::thread& t : s.threads) {
        t.join();
    }
    s.threads.clear();
}

bool HttpServer::running() const {
    return impl_->started && !impl_->stopping;
}

int HttpServer::openConnections() const {
    return impl_->open.load();
}

} // namespace vexbolt::server
