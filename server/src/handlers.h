#pragma once

#include <httplib.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "server/server_config.h"
#include "storage.h"

namespace vexbolt::server {

// What every handler may use. Shared by all worker threads; both members are thread-safe.
struct Context {
    const ServerConfig& config;
    Storage& storage;
};

// A request the server refuses: answered with HTTP 400 and {"status":false,"error":message}.
class BadRequest : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Registers every endpoint of the game on `server`.
void addEndpoints(httplib::Server& server, Context& context);

// "http://HOST/" as the client reached us (its Host header when well formed, else the address the
// connection came in on).
std::string publicBaseUrl(const httplib::Request& request);

// The current epoch second.
int64_t nowSeconds();

// A PNG picture for a player: initials on a colour chosen by the id.
std::string avatarPng(const std::string& userId, const std::string& userName);

// The public leaderboard page.
std::string leaderboardPage(Storage& storage);

} // namespace vexbolt::server
