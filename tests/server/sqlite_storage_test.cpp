/*
 * Tests how the SQLite storage answers scores that arrive at the same time and are committed
 * together in batches. One test puts many threads on a single storage, then reopens the file to
 * see what was really written. The other two use heldBatch(), which blocks the database from a
 * second connection so that chosen scores land in one batch behind a first one. They check that an
 * unknown player spoils only its own answer, while a database error fails the whole batch.
 */
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "storage.h"
#include "test_paths.h"

using namespace vexbolt::server;

namespace {

// A storage on a fresh file with players p0..p{count-1}.
std::unique_ptr<Storage> storageWithPlayers(const std::string& path, int count) {
    auto storage = openSqliteStorage(path);
    for (int i = 0; i < count; ++i) {
        storage->addPlayer({"p" + std::to_string(i), "P", "", ""}, "", 1);
    }
    return storage;
}

// Runs `first` while another connection holds the database's write lock, then `rest` (each on a
// thread of its own) once `first` waits for the lock: `rest` queue behind it and are committed as
// one batch after the lock is let go. Returns the futures of `first` and then of `rest`.
std::vector<std::future<ScoreResult>> heldBatch(const std::string& path, std::function<ScoreResult()> first,
                                                std::vector<std::function<ScoreResult()>> rest) {
    sqlite3* other = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock now instead of at the first write, so nothing can commit
    // until this connection lets go.
    EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::vector<std::future<ScoreResult>> out;
    out.push_back(std::async(std::launch::async, first));
    // Gives the first call time to reach the lock on its own; if the others came sooner, they
    // could join its batch.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    for (auto& f : rest) {
        out.push_back(std::async(std::launch::async, f));
    }
    // Time for the rest to queue up. The first call has by now waited about 250 + 750 = 1000 ms,
    // so the storage has to tolerate a lock held that long.
    std::this_thread::sleep_for(std::chrono::milliseconds(750));
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    return out;
}

int64_t bestOf(Storage& storage, const std::string& id) {
    const auto best = storage.scores(id, "Survey");
    // -1 means no stored score; the points used in these tests are all positive.
    return best.empty() ? -1 : best.front().point;
}

} // namespace

TEST(SqliteStorage, ScoresSentAtOnceAreEachAnsweredForThemselvesAndAllStored) {
    vexbolt::test::TempDir dir;
    const std::string path = dir.file("db.sqlite");
    constexpr int kThreads = 16, kPlayersEach = 4, kRounds = 25;
    auto storage = storageWithPlayers(path, kThreads * kPlayersEach);
    std::vector<std::thread> threads;
    // One slot per thread, written by that thread alone and read after the joins, so no lock is
    // needed.
    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 1; round <= kRounds; ++round) {
                for (int k = 0; k < kPlayersEach; ++k) {
                    // Each thread has four players to itself, so the expected answers do not
                    // depend on timing: thread 3 with k = 2 writes p14.
                    const std::string id = "p" + std::to_string(t * kPlayersEach + k);
                    wrong[t] += storage->insertScore(id, "Survey", round * 10, 0) != ScoreResult::NewBest;
                    // In round 2 this sends 15, above the previous best of 10 but below the 20
                    // just stored. Judged against an outdated best it would wrongly count as new.
                    wrong[t] += storage->insertScore(id, "Survey", round * 10 - 5, 0) != ScoreResult::Kept;
                }
                wrong[t] += storage->insertScore("nobody", "Survey", 5, 0) != ScoreResult::UnknownPlayer;
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
    }
    // What another open of the file reads: every best, and ties in the order they were reached.
    storage.reset();
    // The first storage is closed by now, so these values come from the file and not from anything
    // it held in memory.
    storage = openSqliteStorage(path);
    for (int i = 0; i < kThreads * kPlayersEach; ++i) {
        EXPECT_EQ(bestOf(*storage, "p" + std::to_string(i)), kRounds * 10) << i;
    }
    EXPECT_EQ(storage->topList("Survey", 1000).size(), static_cast<size_t>(kThreads * kPlayersEach));
}

TEST(SqliteStorage, AScoreOfAnUnknownPlayerIsRefusedAloneInItsBatch) {
    vexbolt::test::TempDir dir;
    const std::string path = dir.file("db.sqlite");
    auto storage = storageWithPlayers(path, 3);
    auto insert = [&](const std::string& id, int64_t point) {
        // The id is copied because the call runs later on another thread. The storage is captured
        // by reference and outlives the futures, which are declared after it.
        return [&storage, id, point] { return storage->insertScore(id, "Survey", point, 0); };
    };
    // Results keep the order of the calls: index 0 ran alone, and 1 to 3 shared the batch with the
    // unknown player in the middle.
    auto results =
        heldBatch(path, insert("p0", 10), {insert("p1", 20), insert("gone", 30), insert("p2", 40)});
    EXPECT_EQ(results[0].get(), ScoreResult::NewBest);
    EXPECT_EQ(results[1].get(), ScoreResult::NewBest);
    EXPECT_EQ(results[2].get(), ScoreResult::UnknownPlayer);
    EXPECT_EQ(results[3].get(), ScoreResult::NewBest);
    EXPECT_EQ(bestOf(*storage, "p1"), 20);
    EXPECT_EQ(bestOf(*storage, "p2"), 40);
}

TEST(SqliteStorage, ABatchThatFailsFailsEveryScoreInItAndStoresNone) {
    vexbolt::test::TempDir dir;
    const std::string path = dir.file("db.sqlite");
    auto storage = storageWithPlayers(path, 4);
    // The database refuses one player's score, as a full disk or a broken file would refuse all.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // A trigger is part of the database file, so it also applies to the storage's own connection.
    // ABORT undoes just the failing statement and leaves the transaction open, so p1 disappears
    // only if the storage rolls the whole batch back.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse BEFORE INSERT ON scores WHEN NEW.userid = 'p3' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    auto insert = [&](const std::string& id, int64_t point) {
        return [&storage, id, point] { return storage->insertScore(id, "Survey", point, 0); };
    };
    auto results = heldBatch(path, insert("p0", 10), {insert("p1", 20), insert("p3", 30), insert("p2", 40)});
    EXPECT_EQ(results[0].get(), ScoreResult::NewBest) << "committed before the failing batch";
    for (size_t i = 1; i < results.size(); ++i) {
        // get() rethrows on this thread what the insert threw on its own.
        EXPECT_THROW(results[i].get(), StorageError) << i;
    }
    EXPECT_EQ(bestOf(*storage, "p0"), 10);
    EXPECT_EQ(bestOf(*storage, "p1"), -1) << "not acknowledged, not stored";
    EXPECT_EQ(bestOf(*storage, "p2"), -1);
    // Also shows that the failure left no open transaction behind on the storage's connection.
    EXPECT_EQ(storage->insertScore("p1", "Survey", 20, 0), ScoreResult::NewBest) << "the next batch is fine";
}
