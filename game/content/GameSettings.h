#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexbolt {

// The provisioned settings of a build: the four cipher keys and the host-dependent values.
// They live in "config/game.json" under the resource root; nothing of this is compiled in.
struct GameSettings {
    // Cipher keys.
    std::string contentKey; // content files and word files: 12 lower-case letters and digits
    std::string saveKey;    // local save records: 12 lower-case letters and digits
    std::string serverKey;  // server payloads: 32 letters and digits
    std::string userKey;    // user data sent to the server: 32 lower-case hex digits
    // Hosts.
    std::string serverBaseUrl;
    std::string probeUrl;
    std::string socialLoginHost;
    std::string avatarHost;
    // Optional ("hosts.google_content_host"); empty when not configured.
    std::string googleContentHost;
    // Store.
    std::string storeVerificationKey;
    std::string customSecret;
    // Store switches: sandbox test purchases, purchases verified on the game server, and a
    // purchase kept for a later verification when that server cannot be reached.
    bool storeTestPurchases = false;
    bool storeServerVerification = true;
    bool storeVerifyOnServerFailure = true;
    // Start-up ("startup.check_seconds", optional): the longest the loading screen's check of the
    // server (update, ad rules, packages) may take in all before the game enters with what it has.
    double startupCheckSeconds = 8;

    // Path of the file under a resource root.
    static constexpr std::string_view kRelativePath = "config/game.json";

    // Parses the JSON text of the file. On failure returns nothing and sets `error` to one line
    // naming `source` and the offending key ("config/game.json: key \"keys.content\" missing").
    static std::optional<GameSettings> parse(std::string_view text, std::string_view source,
                                             std::string* error);
    // Reads and parses a file; a missing file is an error naming it.
    static std::optional<GameSettings> loadFile(const std::string& path, std::string* error);
    // Reads "config/game.json" under engine::Files' resource root.
    static std::optional<GameSettings> loadFromResourceRoot(std::string* error);

    // The settings in use, those of the current services (Services::settings). The first call
    // loads them from the resource root unless `install` ran before; null (after one error line
    // in the log) when that fails.
    static const GameSettings* shared();
    // Replaces the settings in use (start-up code and tests).
    static void install(const GameSettings& settings);
};

} // namespace vexbolt
