/*
 * Assembles a running server from its configuration and takes it apart again. start() claims the
 * port first, then opens the database, builds the context the handlers share, adds the routes and
 * only then serves requests; a failure reported on the way runs stop() and returns -1. stop() ends
 * the HTTP side before it releases the context and the database, since handlers use both. The same
 * object can be started again afterwards.
 */
#include "server/game_server.h"

#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>

#include "daily.h"
#include "handlers.h"
#include "http_server.h"
#include "metrics.h"
#include "storage.h"

namespace vexbolt::server {

namespace {

// Bodies of the game's requests are small; a longer one is refused before it is read.
constexpr size_t kMaxBody = 64 * 1024;

// Shared by every server in the process, because stderr is, so that lines logged from different
// threads do not mix.
std::mutex gStderrMutex;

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

// Route and log callbacks keep raw pointers to this object, so it stays at one heap address while
// they exist. The metrics are not reset by stop(), so their counts carry on over a restart.
struct GameServer::Impl {
    ServerConfig config;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<Context> context;
    Router router;
    Metrics metrics;
    std::unique_ptr<HttpServer> http;
    int port = -1;

    // A configured log function is called without a lock, so it must itself cope with calls from
    // several threads.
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
    // A server still running is ended first, since its callbacks read config.log while the lines
    // below replace config.
    stop();
    Impl& s = *impl_;
    s.config = config;
    if (std::string why; !config.check(&why)) {
        return fail(why);
    }
    using std::chrono::seconds;
    HttpLimits limits;
    limits.headerTimeout = seconds(config.headerTimeoutSeconds);
    limits.bodyTimeout = seconds(config.bodyTimeoutSeconds);
    limits.idleTimeout = seconds(config.idleTimeoutSeconds);
    limits.maxConnections = config.maxConnections;
    limits.maxBodyBytes = kMaxBody;
    limits.ioThreads = config.ioThreads;
    limits.workers = config.workers;
    Impl* impl = &s;
    // A new router keeps a restart from registering every route a second time.
    s.router = Router();
    s.http = std::make_unique<HttpServer>(s.router, limits, [impl](const Exchange& x) {
        // Queue time is given only for requests run on a worker; the others pass no value, so they
        // are not reported as a wait of zero.
        impl->metrics.observe(x.request.route, x.response.status, x.handlerSeconds,
                              x.onWorker ? std::optional<double>(x.queueSeconds) : std::nullopt);
        char took[32];
        std::snprintf(took, sizeof took, "%.2f ms", x.handlerSeconds * 1000);
        std::string line =
            "vexbolt-server: " + escapeForLog(x.request.method.empty() ? "-" : x.request.method) + " " +
            escapeForLog(x.request.path.empty() ? "-" : x.request.path) + " " +
            std::to_string(x.response.status) + " " + took;
        if (x.response.status >= 400 && x.response.body.size() < 200) {
            line += " " + escapeForLog(x.response.body);
        }
        // The note holds the real cause when the client was told only "internal error" or "storage
        // unavailable". It is thread-local, so this callback has to run on the handler's thread;
        // taking the note also empties it for the next request.
        if (std::string note = takeLogNote(); !note.empty()) {
            line += " (" + escapeForLog(note) + ")";
        }
        impl->log(line);
    });
    std::string why;
    s.port = s.http->bind(config.listenAddress, config.port, &why);
    if (s.port <= 0) {
        return fail("cannot listen on " + config.listenAddress + ":" + std::to_string(config.port) + " (" +
                    why + ")");
    }
    // The database is opened (and migrated) only once the port is ours: a second server started
    // by mistake on the same port fails before it touches the database.
    try {
        // The data folder (the daily secret, the store's key, avatars and by default the SQLite
        // database) is made on first start, whichever database is used.
        if (!config.dataDir.empty()) {
            std::filesystem::create_directories(config.dataDir);
        }
        const std::string url = config.effectiveDatabaseUrl();
        if (url.rfind("sqlite:", 0) == 0) {
            // The database's folder is made on first start, like the data folder it defaults to.
            const auto folder = std::filesystem::path(url.substr(7)).parent_path();
            // A database URL with a bare file name has no parent folder to make.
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
        // Comes after the data folder is made, because without a configured secret the first start
        // writes a new one there.
        s.context->dailySecret = daily::resolveSecret(config.dailySecret, config.dataDir);
    } catch (const std::exception& e) {
        return fail(std::string("no daily secret: ") + e.what());
    }

    addEndpoints(s.router, *s.context);
    // What an operator's tools ask: whether the database answers (for a load balancer's health
    // check) and the counters in the Prometheus text format.
    Storage* storage = s.storage.get();
    // The raw pointer stays valid for the handler because stop() ends the HTTP server before it
    // releases the database.
    s.router.get("/healthz", [storage](const Request&, Response& res) {
        try {
            storage->ping();
            res.set_content("ok\n", "text/plain");
        } catch (const std::exception& e) {
            res.status = 503;
            res.set_content(std::string("database not answering: ") + e.what() + "\n", "text/plain");
            res.set_header("Retry-After", "5");
        }
    });
    s.router.get("/metrics", [impl](const Request&, Response& res) {
        res.set_content(impl->metrics.text(impl->http ? impl->http->openConnections() : 0),
                        "text/plain; version=0.0.4");
    });
    // The URL must end in a slash because handlers append "avatars/" or "packages/" to it
    // directly. The default contains the bound port, so it cannot be worked out before bind().
    if (s.config.publicUrl.empty()) {
        s.config.publicUrl = baseUrl();
    } else if (s.config.publicUrl.back() != '/') {
        s.config.publicUrl += '/';
    }
    s.http->start();
    // A PostgreSQL URL can carry a password, so the log names only the kind of database.
    s.log("vexbolt-server: listening on " + baseUrl() + " (database " +
          (config.effectiveDatabaseUrl().rfind("sqlite:", 0) == 0 ? config.effectiveDatabaseUrl()
                                                                  : std::string("postgresql")) +
          ")");
    return s.port;
}

// Also runs on a server that never started or has already stopped, where the resets have no
// effect; start() relies on this at its beginning and when it fails.
void GameServer::stop() {
    Impl& s = *impl_;
    if (s.http) {
        s.http->stop();
    }
    s.http.reset();
    s.context.reset();
    s.storage.reset();
    s.port = -1;
}

bool GameServer::running() const {
    return impl_->http && impl_->http->running();
}

int GameServer::port() const {
    return impl_->port;
}

std::string GameServer::baseUrl() const {
    const std::string& a = impl_->config.listenAddress;
    // An IPv6 address holds colons itself, so brackets keep them apart from the one before the
    // port.
    const std::string host = a.find(':') != std::string::npos ? "[" + a + "]" : a;
    return "http://" + host + ":" + std::to_string(impl_->port) + "/";
}

} // namespace vexbolt::server
