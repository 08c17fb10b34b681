// The game server's top-list query as it runs when its in-memory cache has no answer (the load
// benchmark in server_bench.sh is served from that cache): the 100 best of 2000 players read from
// SQLite by the server's storage, against the floor of the same SQL statement, prepared once and
// stepped by sqlite3 itself on its own connection to the same file. Each iteration runs both, in
// an order that alternates with the iteration; the figures are the medians of 5 repetitions.
#include <filesystem>
#include <memory>
#include <string>

#include <sqlite3.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "against_floor.h"

#include "../server/src/storage.h"

namespace fs = std::filesystem;
using namespace vexbolt::server;

namespace {

constexpr int kPlayers = 2000;
constexpr int kRows = 100;
constexpr const char* kTopListSql =
    "SELECT s.point, s.userid, p.username, p.avatar FROM scores s JOIN players p ON p.userid = s.userid "
    "WHERE s.type = ?1 ORDER BY s.point DESC, s.seq LIMIT ?2";

struct Database {
    fs::path dir;
    std::unique_ptr<Storage> storage;
    sqlite3* raw = nullptr;
    sqlite3_stmt* query = nullptr;

    Database() {
        dir = fs::temp_directory_path() / ("vexbolt-storage-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const std::string file = (dir / "bench.sqlite").string();
        storage = openSqliteStorage(file);
        for (int i = 0; i < kPlayers; ++i) {
            const std::string id = "player-" + std::to_string(i);
            storage->addPlayer({id, "Player%20" + std::to_string(i), "http://127.0.0.1/a.png", ""}, "", 1);
            storage->insertScore(id, "Survey", (i * 7919) % 100000, 2);
        }
        sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(raw, kTopListSql, -1, &query, nullptr);
    }
    ~Database() {
        sqlite3_finalize(query);
        sqlite3_close(raw);
        storage.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Database& database() {
    static Database db;
    return db;
}

// The floor: the statement stepped, each row's four columns copied out.
size_t rawTopList(Database& db) {
    sqlite3_reset(db.query);
    sqlite3_bind_text(db.query, 1, "Survey", -1, SQLITE_STATIC);
    sqlite3_bind_int64(db.query, 2, kRows);
    size_t rows = 0;
    while (sqlite3_step(db.query) == SQLITE_ROW) {
        TopEntry entry{sqlite3_column_int64(db.query, 0),
                       reinterpret_cast<const char*>(sqlite3_column_text(db.query, 1)),
                       reinterpret_cast<const char*>(sqlite3_column_text(db.query, 2)),
                       reinterpret_cast<const char*>(sqlite3_column_text(db.query, 3))};
        benchmark::DoNotOptimize(entry);
        ++rows;
    }
    return rows;
}

void BM_UncachedTopListAgainstSqlite(benchmark::State& state) {
    Database& db = database();
    double oursMs = 0, floorMs = 0;
    long iteration = 0;
    size_t rows = 0;
    auto ours = [&] { rows = db.storage->topList("Survey", kRows).size(); };
    auto floor = [&] { benchmark::DoNotOptimize(rawTopList(db)); };
    for (auto _ : state) {
        const double before = oursMs;
        bench::timeAgainstFloor(iteration++, ours, floor, oursMs, floorMs);
        state.SetIterationTime((oursMs - before) / 1e3);
    }
    if (rows != static_cast<size_t>(kRows)) {
        state.SkipWithError("the top list came back short");
    }
    const double n = static_cast<double>(iteration);
    state.counters["ours_us"] = 1e3 * oursMs / n;
    state.counters["floor_us"] = 1e3 * floorMs / n;
    state.counters["ratio"] = floorMs > 0 ? oursMs / floorMs : 0;
}
BENCHMARK(BM_UncachedTopListAgainstSqlite)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->MinTime(1.0)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
