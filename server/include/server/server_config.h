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
    // the game's "keys.content" and "store.verification_key". Without them purchases are not
    // verified (the game keeps them pending).
    std::string contentKey;
    std::string storeVerificationKey;
    // Folder holding the content packages and their version files.
    std::string packagesDir;
    std::string appId = "18";
    // JSON array text of the ad rules answered by the ad rules request.
    std::string adRulesJson = "[]";
    // Update status per platform, then per app version; the version "*" applies to versions not
    // listed.
    std::map<std::string, std::map<std::string, UpdateRule>> updates;
    // Threads answering requests (each keep-alive connection holds one while it is open).
    int workers = 8;
    // Seconds a client may stay silent mid-request, and a whole request may take, before the
    // connection is dropped.
    int readTimeoutSeconds = 5;
    int requestDeadlineSeconds = 30;
    // The secret the daily challenge seeds are derived from: the same on every server of one
    // deployment. Empty: a random one kept in the data folder (file "daily_secret").
    std::string dailySecret;
    // The current epoch second; null reads the system clock. Tests set it to move the day.
    std::function<int64_t()> clock;
    // Where log lines go; null writes them to standard error.
    std::function<void(const std::string&)> log;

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
