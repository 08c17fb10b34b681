// vexbolt-server: the game server on its own.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <arpa/inet.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/game_server.h"

using vexbolt::server::GameServer;
using vexbolt::server::ServerConfig;

namespace {

const char* const kUsage = R"(Usage: vexbolt-server [--config FILE] [--listen ADDR:PORT] [--data DIR]
                     [--database URL] [--packages DIR] [--site DIR] [--check-config]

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
  --check-config    check the configuration (keys, store keys, packages folder) and exit:
                    0 when the server could start with it, 1 with the problem otherwise
  --help            this text

Without a config file the payload keys come from the game's config/game.json.
Stops cleanly on SIGINT or SIGTERM.
)";

// The folder used when neither the config file nor --data names one. A variable that is set but
// empty counts as unset. With only HOME=/home/me the result is
// /home/me/.local/share/vexbolt-server; with neither variable it is a folder relative to the
// working directory.
std::string defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
        return std::string(xdg) + "/vexbolt-server";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::string(home) + "/.local/share/vexbolt-server";
    }
    return "vexbolt-server-data";
}

// Returns the exit status so that main() can report and leave in one statement. Status 2 marks bad
// arguments or an unusable config file; missing game keys, a failed --check-config and a failed
// start give 1.
int usageError(const std::string& message) {
    std::fprintf(stderr, "vexbolt-server: %s\n(see vexbolt-server --help)\n", message.c_str());
    return 2;
}

// stat() follows symbolic links, so a dangling link counts as absent, and so does a path whose
// parent folder may not be searched.
bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isReadableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

// "ADDR:PORT" with an IPv6 address in brackets ("[::1]:8470"). The port is decimal digits only, from
// 0 (any free port) to 65535; the address is a numeric IPv4 or IPv6 address or a host name.
bool parseListen(const std::string& text, std::string* address, int* port) {
    // The last colon splits the text, so "[::1]:8470" gives the host "[::1]" and the digits
    // "8470". An IPv6 address without brackets, such as "::1:8470", leaves the host "::1", which
    // is neither IPv4 nor a valid host name and is refused. The outputs are written only after all
    // checks, so a refused text leaves them as they were.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    const std::string digits = text.substr(colon + 1);
    // At most five digits and nothing else means std::stoi cannot throw: the largest value it sees
    // is 99999, and the range check below refuses that.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int value = std::stoi(digits);
    if (value > 65535) {
        return false;
    }
    std::string host = text.substr(0, colon);
    unsigned char scratch[sizeof(in6_addr)];
    if (host.front() == '[') {
        // Three characters is the least that leaves something between the brackets, so "[]" is
        // refused before it is cut.
        if (host.size() < 3 || host.back() != ']') {
            return false;
        }
        host = host.substr(1, host.size() - 2);
        if (::inet_pton(AF_INET6, host.c_str(), scratch) != 1) {
            return false;
        }
    } else if (::inet_pton(AF_INET, host.c_str(), scratch) != 1) {
        // A host name: letters, digits, '-' and '.', no empty label.
        if (host.size() > 253 ||
            host.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                   "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.") != std::string::npos ||
            host.front() == '.' || host.back() == '.' || host.find("..") != std::string::npos ||
            host.front() == '-') {
            return false;
        }
    }
    *address = host;
    *port = value;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // The flags are only collected here and applied after the config file is read, so they win
    // over it wherever they stand on the command line. An empty string means the flag was not
    // given, which works because an empty value is refused below. A flag given twice keeps its
    // last value.
    std::string configFile, listen, dataDir, database, packages, site;
    bool checkOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--check-config") {
            checkOnly = true;
            continue;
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
    std::string listenAddress;
    int listenPort = 0;
    if (!listen.empty() && !parseListen(listen, &listenAddress, &listenPort)) {
        return usageError("--listen wants ADDR:PORT with a port from 0 to 65535, e.g. 127.0.0.1:8470, "
                          "[::1]:8470 (got \"" +
                          listen + "\")");
    }
    if (!database.empty()) {
        // rfind() from position 0 is a test for a prefix. "sqlite:" is seven characters long, so a
        // longer text is needed for a path to follow it.
        const bool sqlite = database.rfind("sqlite:", 0) == 0 && database.size() > 7;
        const bool postgres =
            database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
        if (!sqlite && !postgres) {
            return usageError("--database wants sqlite:PATH or postgresql://... (got \"" + database + "\")");
        }
    }
    if (!packages.empty() && !isFolder(packages)) {
        return usageError("--packages: \"" + packages + "\" is not a folder");
    }
    // A data folder that does not exist yet is accepted; only a path taken by something else is
    // refused.
    if (!dataDir.empty() && exists(dataDir) && !isFolder(dataDir)) {
        return usageError("--data: \"" + dataDir + "\" exists and is not a folder");
    }
    if (!configFile.empty() && !isReadableFile(configFile)) {
        return usageError("--config: cannot read \"" + configFile + "\"");
    }

    // The configuration is built in layers, each over the one before: built-in defaults, the
    // game's keys, the config file, then the flags. Moving a layer changes which setting wins.
    ServerConfig config;
    config.dataDir = defaultDataDir();
    config.packagesDir = VEXBOLT_PACKAGES_DIR;
    // The path is joined by the compiler from adjacent literals, so the macro must be a string
    // literal. The overload with an error code does not throw for a missing folder; the site is
    // then left unset.
    if (std::error_code ec; std::filesystem::is_regular_file(VEXBOLT_WEB_SITE_DIR "/index.html", ec)) {
        config.siteDir = VEXBOLT_WEB_SITE_DIR;
    }
    std::string error;
    // The keys are read even when a config file is given, since they are the base it is laid over.
    // Failing to read them ends the program only without a config file, because that file may
    // bring the keys itself.
    if (!ServerConfig::loadGameKeys(std::string(VEXBOLT_RESOURCE_DIR) + "/config/game.json", &config,
                                    &error) &&
        configFile.empty()) {
        std::fprintf(stderr, "vexbolt-server: %s\n", error.c_str());
        return 1;
    }
    if (!configFile.empty()) {
        // The configuration so far goes in as the base, so members absent from the file keep the
        // values set above.
        auto loaded = ServerConfig::loadFile(configFile, config, &error);
        if (!loaded) {
            return usageError(error);
        }
        config = *loaded;
    }
    // Address and port are replaced together, as --listen always carries both.
    if (!listen.empty()) {
        config.listenAddress = listenAddress;
        config.port = listenPort;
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

    // The check comes after the last layer, so it judges the same configuration that a normal run
    // would start with.
    if (checkOnly) {
        if (!config.check(&error)) {
            std::fprintf(stderr, "vexbolt-server: %s\n", error.c_str());
            return 1;
        }
        std::printf("vexbolt-server: the configuration is valid\n");
        return 0;
    }

    // The signals are taken by sigwait below, never by a worker thread.
    sigset_t signals;
    // The signals must be blocked before start() creates its threads, because a new thread
    // inherits the mask of the one that creates it. sigwait() also needs them blocked in the
    // calling thread; otherwise the default action would end the process without stop().
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the client has closed then fails with EPIPE instead of ending the
    // whole process.
    std::signal(SIGPIPE, SIG_IGN);

    GameServer server;
    if (server.start(config, &error) < 0) {
        return 1;
    }
    int received = 0;
    // The main thread sleeps here for the server's whole run. Both signals stay blocked
    // afterwards, so a second Ctrl-C does not cut stop() short.
    sigwait(&signals, &received);
    std::fprintf(stderr, "vexbolt-server: %s, stopping\n", received == SIGINT ? "SIGINT" : "SIGTERM");
    server.stop();
    std::fprintf(stderr, "vexbolt-server: stopped\n");
    return 0;
}
