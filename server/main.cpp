// vexbolt-server: the game server on its own.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <pthread.h>

#include "server/game_server.h"

using vexbolt::server::GameServer;
using vexbolt::server::ServerConfig;

namespace {

const char* const kUsage = R"(Usage: vexbolt-server [--config FILE] [--listen ADDR:PORT] [--data DIR]
                     [--database URL] [--packages DIR] [--site DIR]

Serves every endpoint of the Vexbolt game, its content packages and the public leaderboard
page at "/".

  --config FILE     JSON config file (listen, port, data_dir, database, keys, packages_dir,
                    ad_rules, updates; see the README). Flags override it.
  --listen ADDR:PORT  address and port to listen on (default 127.0.0.1:8470; port 0 picks one)
  --data DIR        the server's data folder (default $XDG_DATA_HOME/vexbolt-server)
  --database URL    sqlite:PATH or postgresql://... (default sqlite:DIR/vexbolt.sqlite)
  --packages DIR    folder of the content packages and their version files
                    (default: the build's packages)
  --site DIR        the browser build's site, served at /play/ (config "site_dir";
                    default: the build's build/web/site when it exists)
  --help            this text

Without a config file the payload keys come from the game's config/game.json.
Stops cleanly on SIGINT or SIGTERM.
)";

std::string defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        return std::string(xdg) + "/vexbolt-server";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::string(home) + "/.local/share/vexbolt-server";
    }
    return "vexbolt-server-data";
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "vexbolt-server: %s\n(see vexbolt-server --help)\n", message.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string configFile, listen, dataDir, database, packages, site;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::string* target = arg == "--config"     ? &configFile
                              : arg == "--listen"   ? &listen
                              : arg == "--data"     ? &dataDir
                              : arg == "--database" ? &database
                              : arg == "--packages" ? &packages
                              : arg == "--site"     ? &site
                                                    : nullptr;
        if (target == nullptr) {
            return usageError("unknown argument " + arg);
        }
        if (i + 1 >= argc || std::string(argv[i + 1]).empty()) {
            return usageError(arg + " needs a value");
        }
        *target = argv[++i];
    }

    ServerConfig config;
    config.dataDir = defaultDataDir();
    config.packagesDir = VEXBOLT_PACKAGES_DIR;
    if (std::error_code ec; std::filesystem::is_regular_file(VEXBOLT_WEB_SITE_DIR "/index.html", ec)) {
        config.siteDir = VEXBOLT_WEB_SITE_DIR;
    }
    std::string error;
    if (!ServerConfig::loadGameKeys(std::string(VEXBOLT_RESOURCE_DIR) + "/config/game.json", &config,
                                    &error) &&
        configFile.empty()) {
        std::fprintf(stderr, "vexbolt-server: %s\n", error.c_str());
        return 1;
    }
    if (!configFile.empty()) {
        auto loaded = ServerConfig::loadFile(configFile, config, &error);
        if (!loaded) {
            std::fprintf(stderr, "vexbolt-server: %s\n", error.c_str());
            return 1;
        }
        config = *loaded;
    }
    if (!listen.empty()) {
        const size_t colon = listen.rfind(':');
        const std::string port = colon == std::string::npos ? "" : listen.substr(colon + 1);
        char* end = nullptr;
        const long value = port.empty() ? -1 : std::strtol(port.c_str(), &end, 10);
        if (colon == 0 || colon == std::string::npos || *end != '\0' || value < 0 || value > 65535) {
            return usageError("--listen wants ADDR:PORT, e.g. 127.0.0.1:8470");
        }
        std::string address = listen.substr(0, colon);
        if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
            address = address.substr(1, address.size() - 2);
        }
        config.listenAddress = address;
        config.port = static_cast<int>(value);
    }
    if (!dataDir.empty()) {
        config.dataDir = dataDir;
    }
    if (!database.empty()) {
        config.databaseUrl = database;
    }
    if (!packages.empty()) {
        config.packagesDir = packages;
    }
    if (!site.empty()) {
        config.siteDir = site;
    }

    // The signals are taken by sigwait below, never by a worker thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    GameServer server;
    if (server.start(config, &error) < 0) {
        return 1;
    }
    int received = 0;
    sigwait(&signals, &received);
    std::fprintf(stderr, "vexbolt-server: %s, stopping\n", received == SIGINT ? "SIGINT" : "SIGTERM");
    server.stop();
    std::fprintf(stderr, "vexbolt-server: stopped\n");
    return 0;
}
