#include "embedded_server.h"

#include <optional>
#include <sqlite3.h>
#include <unistd.h>

#include "content/GameSettings.h"
#include "engine/files.h"
#include "engine/log.h"
#include "install_paths.h"
#include "profile/DamagedRecords.h"

namespace vexbolt::desktop {

namespace {

// `url` with exactly one trailing "/".
std::string withSlash(std::string url) {
    // "h//" becomes "h/", and an empty url becomes "/".
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url + "/";
}

// Moves every host of the settings that lives on the configured server to `base`; with an empty
// `base` they all become empty (no server: every request fails at once and the game is offline).
GameSettings pointedAt(GameSettings settings, const std::string& base) {
    const std::string old = withSlash(settings.serverBaseUrl);
    for (std::string* host : {&settings.probeUrl, &settings.socialLoginHost, &settings.avatarHost}) {
        // This is a prefix test. The slash that ends `old` keeps "h1/" from matching "h10/ping".
        // `base` is joined without a separator, so it must end in "/" too.
        if (host->rfind(old, 0) == 0) {
            *host = base.empty() ? std::string() : base + host->substr(old.size());
        }
    }
    settings.serverBaseUrl = base;
    return settings;
}

// Whether the SQLite database at `path` answers a quick check of its pages ("ok"). A missing file
// is sound: the server creates it.
bool databaseSound(const std::string& path, std::string& problem) {
    if (::access(path.c_str(), F_OK) != 0) {
        return true;
    }
    sqlite3* db = nullptr;
    bool sound = false;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
            problem = text != nullptr ? text : "";
            sound = problem == "ok";
        } else {
            problem = sqlite3_errmsg(db);
        }
        sqlite3_finalize(check);
    } else {
        problem = db != nullptr ? sqlite3_errmsg(db) : "cannot open";
    }
    sqlite3_close(db);
    return sound;
}

// Moves the database at `path`, with its journal files, to the first free "<path>.corrupt",
// "<path>.corrupt.2", ...; the name it got, or empty when it could not be moved.
std::string moveDatabaseAside(const std::string& path) {
    std::string aside = path + ".corrupt";
    for (int n = 2; ::access(aside.c_str(), F_OK) == 0; ++n) {
        aside = path + ".corrupt." + std::to_string(n);
    }
    if (::rename(path.c_str(), aside.c_str()) != 0) {
        return {};
    }
    for (const char* journal : {"-wal", "-shm"}) {
        ::rename((path + journal).c_str(), (aside + journal).c_str());
    }
    return aside;
}

} // namespace

bool EmbeddedServer::start(const Options& options, const std::string& packagesDir) {
    begin(options, packagesDir);
    return finish();
}

void EmbeddedServer::begin(const Options& options, const std::string& packagesDir) {
    stop();
    settingsRead_ = embedded_ = started_ = databaseReset_ = false;
    baseUrl_.clear();
    const GameSettings* settings = GameSettings::shared();
    if (settings == nullptr) {
        return;
    }
    settingsRead_ = true;
    if (options.noServer) {
        return;
    }
    if (!options.serverUrl.empty()) {
        baseUrl_ = withSlash(options.serverUrl);
        return;
    }
    embedded_ = true;
    server::ServerConfig config;
    config.listenAddress = "127.0.0.1";
    config.port = 0;
    config.workers = 4;
    // One I/O thread: pings and avatars already drawn are answered on it without a worker, and a
    // second one made 20 avatars at once no faster (bench/avatar_bench.sh; one client's own
    // connects and reads bound that figure).
    config.ioThreads = 1;
    // One player on their own machine: no write limits.
    config.addressWritesPerMinute = 0;
    config.playerWritesPerMinute = 0;
    config.serverKey = settings->serverKey;
    config.userKey = settings->userKey;
    config.contentKey = settings->contentKey;
    config.storeVerificationKey = settings->storeVerificationKey;
    // The desktop's sandbox store is a service of its own server, which signs the receipts with a
    // key of its own; settings without the content key (the gem packs) leave purchases pending.
    config.storeSandbox = true;
    config.storeEnabled = !config.contentKey.empty();
    config.dataDir = engine::Files::instance().writablePath() + "server";
    config.packagesDir = packagesDir;
    if (config.packagesDir.empty()) {
        std::string error;
        if (std::optional<InstallPaths> paths = findInstallPaths("", error)) {
            config.packagesDir = paths->packages;
        } else {
            engine::logError("embedded game server: " + error);
            embedded_ = false;
            settingsRead_ = false;
            return;
        }
    }
    config.log = [](const std::string& line) { engine::logInfo(line); };
    starting_ = std::thread([this, config = std::move(config)] { run(config); });
}

void EmbeddedServer::run(const server::ServerConfig& config) {
    // A damaged database is moved aside and a fresh one started, so the game is not offline for
    // good; the player is told once (by `finish`), with the other records that were reset.
    const std::string database = config.dataDir + "/vexbolt.sqlite";
    std::string error;
    std::string problem;
    const bool sound = databaseSound(database, problem);
    bool started = sound && server_.start(config, &error) >= 0;
    // A database that passes the check may still fail to open (its schema, its migrations).
    const bool databaseFailed = !sound || error.find("sqlite") != std::string::npos;
    if (!started && databaseFailed && ::access(database.c_str(), F_OK) == 0) {
        const std::string aside = moveDatabaseAside(database);
        if (!aside.empty()) {
            engine::logError("embedded game server: its database is damaged (" +
                             (problem.empty() ? error : problem) + "); moved it to " + aside +
                             " and starting a fresh one");
            databaseReset_ = true;
            started = server_.start(config, &error) >= 0;
        }
    }
    if (!started) {
        engine::logError("embedded game server did not start: " + error);
    }
    started_ = started;
}

bool EmbeddedServer::finish() {
    if (starting_.joinable()) {
        starting_.join();
    }
    if (!settingsRead_) {
        return false;
    }
    if (databaseReset_) {
        databaseReset_ = false;
        DamagedRecords::noteReset("local server data");
    }
    if (embedded_) {
        if (!started_) {
            return false;
        }
        baseUrl_ = server_.baseUrl();
    } else if (!baseUrl_.empty()) {
        engine::logInfo("game server: " + baseUrl_);
    }
    GameSettings::install(pointedAt(*GameSettings::shared(), baseUrl_));
    return true;
}

void EmbeddedServer::stop() {
    if (starting_.joinable()) {
        starting_.join();
    }
    server_.stop();
}

} // namespace vexbolt::desktop
