// Helper of bench/server_bench.sh: prepares a server for the load runs and writes the encoded
// request bodies wrk sends (wrk cannot encrypt them itself).
//
//   server_bench_tool prepare PORT PLAYERS      register PLAYERS players, each with a score of 1
//   server_bench_tool inserts PLAYERS ROUNDS    one score body per line: every player, rounds 2..
//   server_bench_tool toplist                   one top-list body
//   server_bench_tool acked PORT PLAYERS COUNT  COUNT scores (50000 and up, spread over the players)
//                                               from four connections; prints "userid point" of
//                                               every one answered 200
//   server_bench_tool cachecheck PORT_A PORT_B  a new best sent to A, B's top list read until it
//                                               shows; prints the milliseconds it took
//
// Keys come from the environment: VEXBOLT_SERVER_KEY.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "codec/PayloadCodec.h"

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

// The highest score the server takes: the one the cache check sends.
constexpr int kMaxPoint = 100000;

std::string post(httplib::Client& client, const char* path, const std::string& json) {
    auto r = client.Post(path, PayloadCodec::encodeBody(key(), json), "application/x-www-form-urlencoded");
    return r && r->status == 200 ? r->body : std::string();
}

int acked(int port, int players, int count) {
    std::vector<std::string> lines(static_cast<size_t>(count));
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            for (int i = w; i < count; i += 4) {
                const int point = 50000 + i;
                if (!post(client, "/minigame/user/insertpoint", scoreJson(i % players, point)).empty()) {
                    lines[static_cast<size_t>(i)] =
                        "bench-" + std::to_string(i % players) + " " + std::to_string(point);
                }
            }
        });
    }
    for (auto& t : workers) {
        t.join();
    }
    for (const std::string& line : lines) {
        if (!line.empty()) {
            std::printf("%s\n", line.c_str());
        }
    }
    return 0;
}

int cacheCheck(int portA, int portB) {
    httplib::Client a("127.0.0.1", portA), b("127.0.0.1", portB);
    const std::string topList = R"({"appid":"18","type":"Survey"})";
    post(b, "/minigame/user/getpoint", topList); // B now keeps its list
    const auto start = std::chrono::steady_clock::now();
    if (post(a, "/minigame/user/insertpoint", scoreJson(0, kMaxPoint)).empty()) {
        std::fprintf(stderr, "server_bench_tool: the score was refused\n");
        return 1;
    }
    for (;;) {
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (post(b, "/minigame/user/getpoint", topList).find("\"" + std::to_string(kMaxPoint) + "\"") !=
            std::string::npos) {
            std::printf("%.0f\n", ms);
            return 0;
        }
        if (ms > 5000) {
            std::fprintf(stderr, "server_bench_tool: the other server never showed the score\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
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
    if (mode == "acked" && argc == 5) {
        return acked(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    }
    if (mode == "cachecheck" && argc == 4) {
        return cacheCheck(std::atoi(argv[2]), std::atoi(argv[3]));
    }
    if (mode == "toplist" && argc == 2) {
        std::printf("%s\n", PayloadCodec::encodeBody(key(), R"({"appid":"18","type":"Survey"})").c_str());
        return 0;
    }
    std::fprintf(stderr, "usage: server_bench_tool prepare PORT PLAYERS | inserts PLAYERS ROUNDS | toplist | "
                         "acked PORT PLAYERS COUNT | cachecheck PORT_A PORT_B\n");
    return 2;
}
