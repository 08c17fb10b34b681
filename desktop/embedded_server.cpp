#include "embedded_server.h"

#include <optional>

#include "content/GameSettings.h"
#include "engine/files.h"
#include "engine/log.h"
#include "install_paths.h"

namespace vexbolt::desktop {

namespace {

// `url` with exactly one trailing "/".
std::string withSlash(std::string url) {
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url + "/";
}

// Moves every host of the settings that lives on the configured server to `base`; with an empty
// `base` they all become empty (no server: every request fails at once and the game is offline).
GameSettings pointedAt(GameSettings settings, const std::string& base) {
    const std::string old = withSlash(settings.serverBaseUrl);
    for (std::string* host : {&settings.probeUrl, &settings.socialLoginHost, &settings.avatarHost}) {
        if (host->rfind(old, 0) == 0) {
            *host = base.empty() ? std::string() : base + host->substr(old.size());
        }
    }
    settings.serverBaseUrl = base;
    return settings;
}

} // namespace

bool EmbeddedServer::start(const Options& options, const std::string& packagesDir) {
    const GameSettings* settings = GameSettings::shared();
    if (settings == nullptr) {
        return false;
    }
    if (options.noServer) {
        GameSettings::install(pointedAt(*settings, ""));
        return true;
    }
    if (!options.serverUrl.empty()) {
        baseUrl_ = withSlash(options.serverUrl);
        GameSettings::install(pointedAt(*settings, baseUrl_));
        engine::logInfo("game server: " + baseUrl_);
        return true;
    }
    server::ServerConfig config;
    config.listenAddress = "127.0.0.1";
    config.port = 0;
    config.workers = 4;
    config.ioThreads = 1;
    // One player on their own machine: no write limits.
    config.addressWritesPerMinute = 0;
    config.playerWritesPerMinute = 0;
    config.serverKey = settings->serverKey;
    config.userKey = settings->userKey;
    config.contentKey = settings->contentKey;
    config.storeVerificationKey = settings->storeVerificationKey;
    // Settings without the store's keys leave purchases pending, as the game expects of a server
    // that cannot verify them.
    config.storeEnabled = !config.storeVerificationKey.empty() && !config.contentKey.empty();
    config.dataDir = engine::Files::instance().writablePath() + "server";
    config.packagesDir = packagesDir;
    if (config.packagesDir.empty()) {
        std::string error;
        if (std::optional<InstallPaths> paths = findInstallPaths("", error)) {
            config.packagesDir = paths->packages;
        } else {
            engine::logError("embedded game server: " + error);
            return false;
        }
    }
    config.log = [](const std::string& line) { engine::logInfo(line); };
    std::string error;
    if (server_.start(config, &error) < 0) {
        engine::logError("embedded game server did not start: " + error);
        return false;
    }
    baseUrl_ = server_.baseUrl();
    GameSettings::install(pointedAt(*settings, baseUrl_));
    return true;
}

} // namespace vexbolt::desktop
