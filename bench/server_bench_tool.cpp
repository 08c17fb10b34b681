// Helper of bench/server_bench.sh: prepares a server for the load runs and writes the encoded
// request bodies wrk sends (wrk cannot encrypt them itself).
//
//   server_bench_tool prepare PORT PLAYERS      register PLAYERS players, each with a score of 1
//   server_bench_tool inserts PLAYERS ROUNDS    one score body per line: every player, rounds 2..
//   server_bench_tool toplist                   one top-list body
//
// Keys come from the environment: VEXBOLT_SERVER_KEY.
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "content/PayloadCodec.h"

using vexbolt::PayloadCodec;

namespace {

std::string key() {
    const char* k = std::getenv("VEXBOLT_SERVER_KEY");
    return k != nullptr ? k : "";
}

std::string scoreJson(int player, int point) {
    return R"({"appid":"18","userid":"bench-)" + std::to_string(player) + R"(","point":")" +
           std::to_string(point) + R"(","type":"Survey"})";
}

// Registers the players from eight connections at once (each registration is a commit).
int prepare(int port, int players) {
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w) {
        workers.emplace_back([&, w] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            for (int i = w; i < players; i += 8) {
                const std::string reg = R"({"appid":"18","username":"Bench%20)" + std::to_string(i) +
                                        R"(","avatar":"","userid":"bench-)" + std::to_string(i) +
                                        R"(","email":""})";
                for (const std::string& json : {reg, scoreJson(i, 1)}) {
                    const char* path =
                        json == reg ? "/minigame/user/insertuser" : "/minigame/user/insertpoint";
                    auto r = client.Post(path, PayloadCodec::encodeBody(key(), json),
                                         "application/x-www-form-urlencoded");
                    if (!r || r->status != 200) {
                        ++failures;
                    }
                }
            }
        });
    }
    for (auto& t : workers) {
        t.join();
    }
    if (failures > 0) {
        std::fprintf(stderr, "server_bench_tool: %d set-up requests failed\n", failures.load());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (key().empty()) {
        std::fprintf(stderr, "server_bench_tool: set VEXBOLT_SERVER_KEY\n");
        return 2;
    }
    if (mode == "prepare" && argc == 4) {
        return prepare(std::atoi(argv[2]), std::atoi(argv[3]));
    }
    if (mode == "inserts" && argc == 4) {
        const int players = std::atoi(argv[2]), rounds = std::atoi(argv[3]);
        for (int r = 2; r < rounds + 2; ++r) {
            for (int p = 0; p < players; ++p) {
                std::printf("%s\n", PayloadCodec::encodeBody(key(), scoreJson(p, r)).c_str());
            }
        }
        return 0;
    }
    if (mode == "toplist" && argc == 2) {
        std::printf("%s\n", PayloadCodec::encodeBody(key(), R"({"appid":"18","type":"Survey"})").c_str());
        return 0;
    }
    std::fprintf(stderr,
                 "usage: server_bench_tool prepare PORT PLAYERS | inserts PLAYERS ROUNDS | toplist\n");
    return 2;
}
