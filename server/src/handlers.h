#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

// What every handler may use. Shared by all worker threads; every member is thread-safe.
int64_t nowSeconds();

struct Context {
    Context(const ServerConfig& c, Storage& s) : config(c), storage(s) {}
    const ServerConfig& config;
    Storage& storage;
    TopListCache topLists;
    // The daily challenge's secret in use (see daily::resolveSecret).
    std::string dailySecret;
    // The current epoch second from the configured clock.
    int64_t now() const { return config.clock ? config.clock() : nowSeconds(); }
};

// A request the server refuses: answered with HTTP 400 and {"status":false,"error":message}.
class BadRequest : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A detail for the request's log line only (what failed inside), never sent to the client; the
// logger of the same worker thread takes it.
void noteForLog(const std::string& note);
std::string takeLogNote();

// Registers every endpoint of the game on `server`.
void addEndpoints(httplib::Server& server, Context& context);

// "http://HOST/" as the client reached us (its Host header when well formed, else the address the
// connection came in on).
std::string publicBaseUrl(const httplib::Request& request);

// The current epoch second.
int64_t nowSeconds();

// A PNG picture for a player: initials on a colour chosen by the id.
std::string avatarPng(const std::string& userId, const std::string& userName);

// The public leaderboard page, with the daily boards of day `today`.
std::string leaderboardPage(Storage& storage, int64_t today);

} // namespace vexbolt::server
