// Stands in for a bad network in front of the game server, for bench/startup_network_run.sh:
//   slow_network_tool silent SECONDS               a server that takes connections and never answers
//   slow_network_tool throttle PORT RATE SECONDS   127.0.0.1:PORT passed on at RATE bytes a second
// Prints the loopback port it listens on, then serves for SECONDS and exits.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "loopback_proxy.h"

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    vexbolt::test::LoopbackProxy::Options options;
    int seconds = 0;
    if (mode == "silent" && argc == 3) {
        seconds = std::atoi(argv[2]);
    } else if (mode == "throttle" && argc == 5) {
        options.upstreamPort = std::atoi(argv[2]);
        options.bytesPerSecond = static_cast<size_t>(std::atol(argv[3]));
        seconds = std::atoi(argv[4]);
    } else {
        std::fputs("usage: slow_network_tool silent SECONDS | throttle PORT RATE SECONDS\n", stderr);
        return 2;
    }
    vexbolt::test::LoopbackProxy proxy(options);
    std::printf("%d\n", proxy.port());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return 0;
}
