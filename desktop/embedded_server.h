#pragma once

#include <string>
#include <thread>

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
    ~EmbeddedServer() { stop(); }

    // Starts the embedded server when the options ask for it and installs the base URL in the game
    // settings; the embedded server serves the content packages in `packagesDir` (empty: those
    // installed beside the program). False (after one error line in the log) when the settings
    // cannot be read or the server does not start; the game then runs offline. The same as `begin`
    // followed by `finish`.
    bool start(const Options& options, const std::string& packagesDir = {});
    // The first half of `start`: reads the settings and starts the embedded server on a thread of
    // its own (opening its database and, on a first start, making its store key take longer than
    // opening a display), so the caller goes on meanwhile. Nothing of the game is touched until
    // `finish`.
    void begin(const Options& options, const std::string& packagesDir = {});
    // Waits for what `begin` started and points the game's settings at the chosen server; what
    // `start` returns. Main thread; once per `begin`.
    bool finish();
    void stop();
    // The base URL given to the game ("http://127.0.0.1:PORT/"), or empty.
    const std::string& baseUrl() const { return baseUrl_; }

private:
    // Runs on the starting thread: the database check, the server's start, and a second start on
    // a fresh database when the old one is damaged.
    void run(const server::ServerConfig& config);

    server::GameServer server_;
    std::thread starting_;
    std::string baseUrl_;
    // What `begin` decided: true once the settings are known (false: `finish` fails at once),
    // whether a server is started, and what `run` found.
    bool settingsRead_ = false;
    bool embedded_ = false;
    bool started_ = false;
    bool databaseReset_ = false;
};

} // namespace vexbolt::desktop
