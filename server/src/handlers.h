#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "http_types.h"
#include "rate_limit.h"
#include "server/server_config.h"
#include "storage.h"

namespace vexbolt::server {

// The answers to the top-list request, kept briefly: the list is read far more often than it
// changes. A score of this process that can enter a list, or any registration, drops the list at
// once; changes made by other processes on the same database show within `kMaxAge`.
class TopListCache {
public:
    static constexpr std::chrono::milliseconds kMaxAge{1000};

    // The cached answer of `type`, if fresh.
    std::optional<std::string> find(const std::string& type);
    // Keeps `json`, the answer for `rows`, as the answer of `type`. An answer read before a drop
    // that happened meanwhile is not kept.
    void store(const std::string& type, std::string json, const std::vector<TopEntry>& rows,
               uint64_t generation);
    // Counter to pass to store(), taken before reading the list.
    uint64_t generation();
    // A new best `point` in `type`: drops the list if the point can enter it.
    void scoreChanged(const std::string& type, int64_t point);
    void dropAll();

private:
    struct Entry {
        std::string json;
        std::chrono::steady_clock::time_point readAt;
        size_t rows = 0;
        int64_t lowest = 0;
    };
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    uint64_t generation_ = 0;
};

// Player pictures as drawn, kept by what decides their pixels (the player's id and name), so a
// picture asked again costs a lookup instead of drawing and compressing it. A renamed player's
// key is a new one, so the new picture is drawn; the old one ages out. Bounded by the bytes it
// holds: past `maxBytes` the pictures asked least recently go first. Safe to call from many
// threads at once; drawing happens outside the lock, so requests never wait for another's drawing.
// It also keeps, briefly, the name read for each player, so a picture asked again within
// `kNameAge` is answered without the database: a rename by this process shows at once, one by
// another process on the same database within `kNameAge` (as the top lists do).
class AvatarCache {
public:
    static constexpr std::chrono::milliseconds kNameAge{1000};

    struct Picture {
        std::string png;
        // A strong HTTP entity tag of `png` (quoted), the same for the same pixels in every process.
        std::string etag;
    };

    explicit AvatarCache(size_t maxBytes = size_t{8} << 20) : maxBytes_(maxBytes) {}

    // The picture of `userId` under `userName` (as stored, percent-encoded), drawn on first ask.
    std::shared_ptr<const Picture> picture(const std::string& userId, const std::string& userName);
    // The bytes held now: pictures, keys and an estimate of the bookkeeping around each.
    size_t bytes();

    // The picture of `userId` without asking the database: when its name was noted within
    // `kNameAge` and the picture of that name is held. Nothing otherwise.
    std::shared_ptr<const Picture> held(const std::string& userId);
    // Counter to pass to noteName(), taken before the name is read.
    uint64_t nameGeneration();
    // `userName` as just read for `userId` ("" for no such player). A name read before a
    // forgetName() that happened meanwhile is not kept.
    void noteName(const std::string& userId, const std::string& userName, uint64_t generation);
    // This process renamed or removed `userId`: its noted name is dropped.
    void forgetName(const std::string& userId);

private:
    struct Name {
        std::string userName;
        std::chrono::steady_clock::time_point readAt;
    };
    struct Entry {
        std::string key;
        std::shared_ptr<const Picture> picture;
    };
    static std::string keyOf(const std::string& userId, const std::string& userName);
    size_t maxBytes_;
    std::mutex mutex_;
    std::list<Entry> recent_; // most recently asked first
    std::unordered_map<std::string, std::list<Entry>::iterator> byKey_;
    size_t bytes_ = 0;
    std::unordered_map<std::string, Name> names_;
    uint64_t nameGeneration_ = 0;
};

// What every handler may use. Shared by all worker threads; every member is thread-safe.
int64_t nowSeconds();

// The sandbox store's signing key, read (or made) in the data folder at its first use rather
// than when the server starts: making one takes a tenth of a second or more, on the path of the
// embedded server's first start, and most runs sell nothing. A key that cannot be had is logged
// once and the sandbox checkout then fails with a server error.
class SandboxKeys {
public:
    explicit SandboxKeys(const ServerConfig& config) : config_(config) {}
    // The private key (PEM) and the public key (base64 DER); empty when the sandbox is off or its
    // key could not be had.
    const std::string& privateKey() {
        std::call_once(loaded_, [this] { load(); });
        return private_;
    }
    const std::string& publicKey() {
        std::call_once(loaded_, [this] { load(); });
        return public_;
    }

private:
    void load();
    const ServerConfig& config_;
    std::once_flag loaded_;
    std::string private_;
    std::string public_;
};

struct Context {
    Context(const ServerConfig& c, Storage& s);
    const ServerConfig& config;
    Storage& storage;
    TopListCache topLists;
    AvatarCache avatars;
    SandboxKeys sandboxKeys;
    WriteLimits writeLimits;
    // The daily challenge's secret in use (see daily::resolveSecret).
    std::string dailySecret;
    // The current epoch second from the configured clock.
    int64_t now() const { return config.clock ? config.clock() : nowSeconds(); }
};

// The sandbox store's signing key (PEM) kept in `dataDir`: read, or made at first use with mode
// 0600. Nothing, with `error` set, when it can be neither read nor made.
std::optional<std::string> sandboxStoreKey(const std::string& dataDir, std::string* error);

// A request the server refuses: answered with HTTP 400 and {"status":false,"error":message}.
class BadRequest : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A write the player could not prove is theirs: answered with HTTP 403, nothing changed.
class Forbidden : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A detail for the request's log line only (what failed inside), never sent to the client; the
// logger of the same worker thread takes it.
void noteForLog(const std::string& note);
std::string takeLogNote();

// Registers every endpoint of the game on `server`.
void addEndpoints(Router& router, Context& context);

// The server's public address, ending in "/": the configured public URL, or the listening
// address.
std::string publicBaseUrl(const Context& context);

// The current epoch second.
int64_t nowSeconds();

// A PNG picture for a player: initials on a colour chosen by the id.
std::string avatarPng(const std::string& userId, const std::string& userName);

// The public leaderboard page, with the daily boards of day `today`.
std::string leaderboardPage(Storage& storage, int64_t today);
// The public leaderboard page: 100 rows of each list from `?page=N`, and with `?player=ID` that
// player's own place in each; with the daily boards of day `today`.
std::string leaderboardPage(Storage& storage, const Request& request, const ServerConfig& config,
                            int64_t today);

} // namespace vexbolt::server
