#pragma once

#include <string>

#include "options.h"
#include "server/game_server.h"

namespace vexbolt::desktop {

// The game server the desktop program talks to. By default an embedded server on a free loopback
// port (its database and files in the writable folder's "server/"), so a fresh machine plays
// offline; `--server URL` uses a remote one instead, `--no-server` none (the game is offline).
// Whichever is chosen, the game's settings are pointed at it before the first scene: every
// configured host on the configured server base URL moves to the chosen base URL (or is cleared).
class EmbeddedServer {
public:
    // Starts the embedded server when the options ask for it and installs the base URL in the game
    // settings; the embedded server serves the content packages in `packagesDir` (empty: those
    // installed beside the program). False (after one error line in the log) when the settings
    // cannot be read or the server does not start; the game then runs offline.
    bool start(const Options& options, const std::string& packagesDir = {});
    void stop() { server_.stop(); }
    // The base URL given to the game ("http://127.0.0.1:PORT/"), or empty.
    const std::string& baseUrl() const { return baseUrl_; }

private:
    server::GameServer server_;
    std::string baseUrl_;
};

} // namespace vexbolt::desktop
