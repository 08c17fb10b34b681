#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "profile/ProfileServer.h"

namespace engine {
class SettingsStore;
}

namespace vexbolt {

// What the profile and the score books take from outside: the settings store they save into,
// the wall clock, the game server and the local save key. The clock and the server are kept in the
// current services (a fresh set: the system clock and the offline server). Start-up code leaves
// the defaults; tests install a clock and a server of their own.
class ProfileEnvironment {
public:
    using Clock = std::function<int64_t()>;

    // The process-wide settings store.
    static engine::SettingsStore& store();

    // Seconds since the epoch from the installed clock (the system clock by default).
    static int64_t now();
    // An empty function restores the system clock.
    static void setClock(Clock clock);

    // The installed game server; the offline one when none was installed. Never null.
    static ProfileServer* server();
    // Null restores the offline server. The environment retains the server.
    static void setServer(ProfileServer* server);

    // Talks to the game server at `baseUrl` over HTTP from now on; an empty URL goes offline.
    static void useGameServer(const std::string& baseUrl);
    // Base URL of the server in use, without a trailing "/"; empty when offline.
    static const std::string& serverBaseUrl();
    // The reachability probe's URL: the configured one, moved onto the server in use when it
    // pointed at the configured server (an embedded server listens elsewhere); the server's
    // "/ping" when none is configured. Empty when offline.
    static std::string probeUrl();
    // The avatar URL the game server serves for a player id, on the server in use.
    static std::string avatarUrlFor(const std::string& userId);

    // Called with every request to the game server once it is answered: `reached` when an answer
    // came back (any status), false when none did. The first answer after a failed request sends
    // what waits for the server (`sendPendingToServer`), so it does not wait for the next start.
    static void noteServerAnswer(bool reached);

    // The local save key of the game settings; nothing (after one log line) when the settings
    // could not be loaded. Without it the profile neither reads nor writes its records, so a save
    // made under the right key is never overwritten.
    static std::optional<std::string> saveKey();
};

} // namespace vexbolt
