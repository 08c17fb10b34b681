#pragma once

#include <memory>
#include <string>

#include "server/server_config.h"

namespace vexbolt::server {

// The game server: every endpoint the game calls, over HTTP, on one storage backend.
//
// start() opens the database (applying its migrations), binds the listening socket and answers
// requests on worker threads until stop(). The object may be started again after a stop.
class GameServer {
public:
    GameServer();
    ~GameServer(); // stops the server
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Returns the port it listens on, or -1 with `error` set (database unreachable, migrations
    // failed, address in use, missing keys). Returns once requests are being accepted.
    int start(const ServerConfig& config, std::string* error = nullptr);
    // Stops accepting, finishes the requests in progress, closes the database. Safe to call twice.
    void stop();
    bool running() const;
    int port() const;
    // "http://ADDR:PORT/" of the listening socket.
    std::string baseUrl() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace vexbolt::server
