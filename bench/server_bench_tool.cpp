// Helper of bench/server_bench.sh: prepares a server for the load runs and writes the encoded
// request bodies wrk sends (wrk cannot encrypt them itself).
//
//   server_bench_tool prepare PORT PLAYERS SECRETS   register PLAYERS players, each with a score
//                                                    of 1; writes the secret the server gave each
//                                                    to the file SECRETS
//   server_bench_tool inserts SECRETS ROUNDS [FIRST] one score body per line: every player of
//                                                    SECRETS, ROUNDS rounds of points FIRST
//                                                    (default 2) and up
//   server_bench_tool toplist                        one top-list body
//   server_bench_tool acked PORT SECRETS COUNT       COUNT scores (50000 and up, spread over the
//                                                    players) from four connections; prints
//                                                    "userid point" of every one answered 200
//   server_bench_tool cachecheck PORT_A PORT_B SECRETS  a new best sent to A, B's top list read
//                                                    until it shows; prints the milliseconds it took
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

// The secret of each player, by number, as the server issued them at registration.
using Secrets = std::vector<std::string>;

Secrets readSecrets(const char* path) {
    Secrets secrets;
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) {
        std::fprintf(stderr, "server_bench_tool: cannot read %s\n", path);
        std::exit(1);
    }
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        std::string secret(line);
        while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) {
            secret.pop_back();
        }
        secrets.push_back(secret);
    }
    std::fclose(f);
    return secrets;
}

// A score as the game sends it: the player's secret, and letters and time enough for the points
// (the fewest letters they need, at 1000 a minute).
std::string scoreJson(int player, int point, const std::string& secret) {
    const int letters = point / 1002 + 1;
    return R"({"appid":"18","userid":"bench-)" + std::to_string(player) + R"(","point":")" +
           std::to_string(point) + R"(","type":"Survey","secret":")" + secret + R"(","letters":)" +
           std::to_string(letters) + R"(,"seconds":)" + std::to_string(letters * 60.0 / 1000.0) + "}";
}

// Registers the players from eight connections at once (each registration is a commit), each with
// a first score; writes their secrets to `secretsPath`, one a line in the players' order.
int prepare(int port, int players, const char* secretsPath) {
    std::atomic<int> failures{0};
    Secrets secrets(static_cast<size_t>(players));
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w) {
        workers.emplace_back([&, w] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            for (int i = w; i < players; i += 8) {
                const std::string reg = R"({"appid":"18","username":"Bench%20)" + std::to_string(i) +
                                        R"(","avatar":"","userid":"bench-)" + std::to_string(i) +
                                        R"(","email":""})";
                auto r = client.Post("/minigame/user/insertuser", PayloadCodec::encodeBody(key(), reg),
                                     "application/x-www-form-urlencoded");
                const std::string tag = "\"secret\":\"";
                const size_t at = r && r->status == 200 ? r->body.find(tag) : std::string::npos;
                if (at == std::string::npos) {
                    ++failures;
                    continue;
                }
                const size_t start = at + tag.size();
                std::string& secret = secrets[static_cast<size_t>(i)];
                secret = r->body.substr(start, r->body.find('"', start) - start);
                r = client.Post("/minigame/user/insertpoint",
                                PayloadCodec::encodeBody(key(), scoreJson(i, 1, secret)),
                                "application/x-www-form-urlencoded");
                if (!r || r->status != 200) {
                    ++failures;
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
    FILE* f = std::fopen(secretsPath, "w");
    if (f == nullptr) {
        std::fprintf(stderr, "server_bench_tool: cannot write %s\n", secretsPath);
        return 1;
    }
    for (const std::string& secret : secrets) {
        std::fprintf(f, "%s\n", secret.c_str());
    }
    return std::fclose(f) == 0 ? 0 : 1;
}

// The highest score the server takes: the one the cache check sends.
constexpr int kMaxPoint = 100000;

std::string post(httplib::Client& client, const char* path, const std::string& json) {
    auto r = client.Post(path, PayloadCodec::encodeBody(key(), json), "application/x-www-form-urlencoded");
    return r && r->status == 200 ? r->body : std::string();
}

int acked(int port, const Secrets& secrets, int count) {
    const int players = static_cast<int>(secrets.size());
    std::vector<std::string> lines(static_cast<size_t>(count));
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            for (int i = w; i < count; i += 4) {
                const int point = 50000 + i;
                if (!post(client, "/minigame/user/insertpoint",
                          scoreJson(i % players, point, secrets[static_cast<size_t>(i % players)]))
                         .empty()) {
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

int cacheCheck(int portA, int portB, const Secrets& secrets) {
    httplib::Client a("127.0.0.1", portA), b("127.0.0.1", portB);
    const std::string topList = R"({"appid":"18","type":"Survey"})";
    post(b, "/minigame/user/getpoint", topList); // B now keeps its list
    const auto start = std::chrono::steady_clock::now();
    if (post(a, "/minigame/user/insertpoint", scoreJson(0, kMaxPoint, secrets.at(0))).empty()) {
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
    if (mode == "prepare" && argc == 5) {
        return prepare(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    }
    if (mode == "inserts" && (argc == 4 || argc == 5)) {
        const Secrets secrets = readSecrets(argv[2]);
        const int first = argc == 5 ? std::atoi(argv[4]) : 2, rounds = std::atoi(argv[3]);
        for (int r = first; r < first + rounds; ++r) {
            for (size_t p = 0; p < secrets.size(); ++p) {
                std::printf(
                    "%s\n",
                    PayloadCodec::encodeBody(key(), scoreJson(static_cast<int>(p), r, secrets[p])).c_str());
            }
        }
        return 0;
    }
    if (mode == "acked" && argc == 5) {
        return acked(std::atoi(argv[2]), readSecrets(argv[3]), std::atoi(argv[4]));
    }
    if (mode == "cachecheck" && argc == 5) {
        return cacheCheck(std::atoi(argv[2]), std::atoi(argv[3]), readSecrets(argv[4]));
    }
    if (mode == "toplist" && argc == 2) {
        std::printf("%s\n", PayloadCodec::encodeBody(key(), R"({"appid":"18","type":"Survey"})").c_str());
        return 0;
    }
    std::fprintf(
        stderr,
        "usage: server_bench_tool prepare PORT PLAYERS SECRETS | inserts SECRETS ROUNDS [FIRST] | toplist | "
        "acked PORT SECRETS COUNT | cachecheck PORT_A PORT_B SECRETS\n");
    return 2;
}
