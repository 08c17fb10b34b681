#include "server/game_server.h"

#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "daily.h"
#include "handlers.h"
#include "http_server.h"
#include "storage.h"

namespace vexbolt::server {

namespace {

constexpr size_t kMaxBody = 64 * 1024;

using Clock = std::chrono::steady_clock;

// When the request on this worker thread was routed; the logger reads and clears it.
thread_local Clock::time_point tRequestStart;
thread_local bool tRequestTimed = false;

std::mutex gStderrMutex;

const char* reasonFor(int status) {
    switch (status) {
    case 400:
        return "bad request";
    case 404:
        return "not found";
    case 405:
        return "method not allowed";
    case 413:
        return "body over 64 KB";
    case 414:
        return "request line too long";
    default:
        return status >= 500 ? "server error" : "request refused";
    }
}

} // namespace

std::unique_ptr<Storage> openStorage(const std::string& url) {
    if (url.rfind("sqlite:", 0) == 0) {
        const std::string path = url.substr(7);
        if (path.empty()) {
            throw StorageError("sqlite: the database URL names no file");
        }
        return openSqliteStorage(path);
    }
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        return openPostgresStorage(url);
    }
    throw StorageError("database URL must start with sqlite: or postgresql://");
}

struct GameServer::Impl {
    ServerConfig config;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<Context> context;
    std::unique_ptr<HttpServer> http;
    std::thread thread;
    int port = -1;

    void log(const std::string& line) const {
        if (config.log) {
            config.log(line);
            return;
        }
        std::lock_guard<std::mutex> lock(gStderrMutex);
        std::fprintf(stderr, "%s\n", line.c_str());
    }
};

GameServer::GameServer() : impl_(std::make_unique<Impl>()) {}

GameServer::~GameServer() {
    stop();
}

int GameServer::start(const ServerConfig& config, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) {
            *error = why;
        }
        impl_->log("vexbolt-server: " + why);
        stop();
        return -1;
    };
    stop();
    Impl& s = *impl_;
    s.config = config;
    if (config.serverKey.empty() || config.userKey.empty()) {
        return fail("the server and user payload keys are not set");
    }
    try {
        const std::string url = config.effectiveDatabaseUrl();
        if (url.rfind("sqlite:", 0) == 0) {
            // The database's folder is made on first start, like the data folder it defaults to.
            const auto folder = std::filesystem::path(url.substr(7)).parent_path();
            if (!folder.empty()) {
                std::filesystem::create_directories(folder);
            }
        }
        s.storage = openStorage(url);
    } catch (const std::exception& e) {
        return fail(std::string("cannot open the database: ") + e.what());
    }
    s.context = std::make_unique<Context>(s.config, *s.storage);
    try {
        s.context->dailySecret = daily::resolveSecret(config.dailySecret, config.dataDir);
    } catch (const std::exception& e) {
        return fail(std::string("no daily secret: ") + e.what());
    }

    using std::chrono::seconds;
    s.http = std::make_unique<HttpServer>(seconds(config.readTimeoutSeconds),
                                          seconds(config.requestDeadlineSeconds), seconds(5), 10000);
    HttpServer& http = *s.http;
    const int workers = config.workers;
    http.new_task_queue = [workers] { return new httplib::ThreadPool(static_cast<size_t>(workers)); };
    http.set_payload_max_length(kMaxBody);
    // The library's default also sets SO_REUSEPORT, which would let a second server bind the same
    // port and silently share its requests; a port in use must be an error.
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    http.set_keep_alive_max_count(10000);
    http.set_keep_alive_timeout(5);
    http.set_read_timeout(config.readTimeoutSeconds, 0);
    http.set_write_timeout(config.readTimeoutSeconds, 0);
    http.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        tRequestStart = Clock::now();
        tRequestTimed = true;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            // The library's own refusals (unknown path, body too long, unreadable request) get the
            // same short JSON as ours; an over-long body is a bad request like any other.
            if (res.status == 413) {
                res.status = 400;
                res.set_content(R"({"status":false,"error":"body over 64 KB"})", "application/json");
            } else if (res.body.empty()) {
                res.set_content(std::string(R"({"status":false,"error":")") + reasonFor(res.status) + "\"}",
                                "application/json");
            }
            return httplib::Server::HandlerResponse::Handled;
        }));
    const Impl* impl = &s;
    http.set_logger([impl](const httplib::Request& req, const httplib::Response& res) {
        char took[32] = "-";
        if (tRequestTimed) {
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - tRequestStart).count();
            std::snprintf(took, sizeof took, "%.2f ms", ms);
            tRequestTimed = false;
        }
        std::string line =
            "vexbolt-server: " + req.method + " " + req.path + " " + std::to_string(res.status) + " " + took;
        if (res.status >= 400 && res.body.size() < 200) {
            line += " " + res.body;
        }
        if (std::string note = takeLogNote(); !note.empty()) {
            line += " (" + note + ")";
        }
        impl->log(line);
    });
    addEndpoints(http, *s.context);

    if (config.port == 0) {
        s.port = http.bind_to_any_port(config.listenAddress);
    } else {
        s.port = http.bind_to_port(config.listenAddress, config.port) ? config.port : -1;
    }
    if (s.port <= 0) {
        return fail("cannot listen on " + config.listenAddress + ":" + std::to_string(config.port));
    }
    s.thread = std::thread([&http] { http.listen_after_bind(); });
    for (int i = 0; i < 500 && !http.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    s.log("vexbolt-server: listening on " + baseUrl() + " (database " +
          (config.effectiveDatabaseUrl().rfind("sqlite:", 0) == 0 ? config.effectiveDatabaseUrl()
                                                                  : std::string("postgresql")) +
          ")");
    return s.port;
}

void GameServer::stop() {
    Impl& s = *impl_;
    if (s.http) {
        s.http->stop();
    }
    if (s.thread.joinable()) {
        s.thread.join();
    }
    s.http.reset();
    s.context.reset();
    s.storage.reset();
    s.port = -1;
}

bool GameServer::running() const {
    return impl_->http && impl_->http->is_running();
}

int GameServer::port() const {
    return impl_->port;
}

std::string GameServer::baseUrl() const {
    const std::string& a = impl_->config.listenAddress;
    const std::string host = a.find(':') != std::string::npos ? "[" + a + "]" : a;
    return "http://" + host + ":" + std::to_string(impl_->port) + "/";
}

} // namespace vexbolt::server
