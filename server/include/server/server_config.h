#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexbolt::server {

// What the update check answers for one app version of one platform.
struct UpdateRule {
    int status = 0; // 0 none, 1 an update may be installed, 2 an update must be installed
    std::string version;
    std::string url;
    std::string content;
};

// Everything a server needs to run. Built from a config file, the command line, or by code.
struct ServerConfig {
    std::string listenAddress = "127.0.0.1";
    // 0 picks a free port; start() returns the one it got.
    int port = 8470;
    // The server's own folder: the SQLite database lives here unless `databaseUrl` names another.
    std::string dataDir;
    // "sqlite:PATH" or "postgresql://..." (any libpq connection URI); empty means
    // "sqlite:<dataDir>/vexbolt.sqlite".
    std::string databaseUrl;
    // Payload keys: the same values as the game's "keys.server" and "keys.user".
    std::string serverKey;
    std::string userKey;
    // The game's content key (to read the gem packs of the model package) and the store's
    // verification key (base64 of the DER public key) for the receipt check; the same values as
    // the game's "keys.content" and "store.verification_key". Both are required while the store
    // is enabled; with it disabled purchases are not verified (the game keeps them pending).
    std::string contentKey;
    std::string storeVerificationKey;
    // The sandbox store as a service of this server: the checkout of an authenticated player asks
    // for an order, and the server signs its receipt with its own key, made at first start in
    // `dataDir` ("store-sandbox.pem", mode 0600). Off: sandbox receipts are refused.
    bool storeSandbox = false;
    // Whether the server checks store purchases; when it does, both keys above are required.
    bool storeEnabled = true;
    // The address players reach the server at ("https://games.example/"), used for the package
    // and version URLs the server hands out; never taken from a request's Host header, which a
    // client (or a caching proxy fed by one) controls. Empty: "http://LISTEN:PORT/".
    std::string publicUrl;
    // Folder of the game's browser build, served at /play/ (empty: none); the leaderboard page
    // links to it when set.
    std::string siteDir;
    // Folder holding the content packages and their version files.
    std::string packagesDir;
    std::string appId = "18";
    // JSON array text of the ad rules answered by the ad rules request.
    std::string adRulesJson = "[]";
    // Update status per platform, then per app version; the version "*" applies to versions not
    // listed.
    std::map<std::string, std::map<std::string, UpdateRule>> updates;
    // Threads running the request handlers (and with them every database call), and threads
    // multiplexing the connections. An idle or slow connection holds neither.
    int workers = 8;
    int ioThreads = 2;
    // Seconds for a whole request head (from its first byte), for a whole body after the head
    // (also the longest a client may take to accept each part of an answer), and for a
    // keep-alive connection's wait for its next request.
    int headerTimeoutSeconds = 10;
    int bodyTimeoutSeconds = 10;
    int idleTimeoutSeconds = 30;
    // Open connections past which new ones are answered 503 and closed at once.
    int maxConnections = 10000;
    // Requests that change data (token buckets: so many a minute, up to a burst), per client
    // address and per player; past them the answer is 429 with Retry-After. 0 a minute: no limit.
    int addressWritesPerMinute = 1200;
    int addressWriteBurst = 200;
    int playerWritesPerMinute = 60;
    int playerWriteBurst = 30;
    // Addresses of proxies in front of the server whose X-Real-IP header names the client.
    std::vector<std::string> trustedProxies;
    // The secret the daily challenge seeds are derived from: the same on every server of one
    // deployment. Empty: a random one kept in the data folder (file "daily_secret").
    std::string dailySecret;
    // The current epoch second; null reads the system clock. Tests set it to move the day.
    std::function<int64_t()> clock;
    // Where log lines go; null writes them to standard error.
    std::function<void(const std::string&)> log;

    // Whether the server can run with this configuration (keys present, packages folder holding
    // packages); false with `error` set to one line saying what to fix. The database is not
    // opened.
    bool check(std::string* error) const;

    // The database URL in use after defaults.
    std::string effectiveDatabaseUrl() const;

    // Reads a JSON config file over `base` (members absent from the file keep base's values).
    // On failure returns nothing and sets `error` to one line naming the file and the problem.
    static std::optional<ServerConfig> loadFile(const std::string& path, const ServerConfig& base,
                                                std::string* error);
    // Parses config JSON text; `source` names it in errors.
    static std::optional<ServerConfig> parse(const std::string& text, const std::string& source,
                                             const ServerConfig& base, std::string* error);
    // Sets the two payload keys from the game's settings file ("config/game.json").
    static bool loadGameKeys(const std::string& gameJsonPath, ServerConfig* config, std::string* error);
};

} // namespace vexbolt::server
