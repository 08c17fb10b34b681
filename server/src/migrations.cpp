#include "storage.h"

namespace vexbolt::server {

const char* const kSchemaMigrationsTable =
    "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)";

// Each migration runs once, in its own transaction, and is recorded in schema_migrations. Never
// change what a shipped migration makes: add the next number instead. What the dialects write
// differently is a member of its own (see SeqCounter), so the shared text stays one.
const std::vector<Migration>& migrations() {
    static const std::vector<Migration> list = {
        {1,
         // Players as the game registers them, profiles as last pushed, best score per player and
         // ranking type. `seq` orders equal scores by who reached them first.
         R"(CREATE TABLE players (
                userid TEXT PRIMARY KEY,
                username TEXT NOT NULL,
                avatar TEXT NOT NULL,
                email TEXT NOT NULL,
                first_seen BIGINT NOT NULL);
            CREATE TABLE profiles (
                userid TEXT PRIMARY KEY,
                record TEXT NOT NULL,
                data_version DOUBLE PRECISION NOT NULL,
                updated_at BIGINT NOT NULL);
            CREATE TABLE scores (
                userid TEXT NOT NULL REFERENCES players(userid),
                type TEXT NOT NULL,
                point BIGINT NOT NULL,
                reached_at BIGINT NOT NULL,
                seq BIGINT NOT NULL,
                PRIMARY KEY (userid, type));
            CREATE INDEX scores_rank ON scores (type, point DESC, seq);)",
         {{"scores", "scores_seq", "score_seq"}}},
        {2,
         // Store purchases verified once each: the order id is the receipt's, the device the buying
         // install's.
         R"(CREATE TABLE orders (
                order_id TEXT PRIMARY KEY,
                product_id TEXT NOT NULL,
                device TEXT NOT NULL,
                amount BIGINT NOT NULL,
                created_at BIGINT NOT NULL);)",
         {}},
        {3,
         // The typing statistics of each player's last games, as the game last sent them.
         R"(CREATE TABLE typing_history (
                userid TEXT PRIMARY KEY,
                history TEXT NOT NULL,
                updated_at BIGINT NOT NULL);)",
         {}},
        {4,
         // Each player's secret (its SHA-256; empty for players stored before secrets), and the
         // player an order credits with whether the player has acknowledged the credit.
         R"(ALTER TABLE players ADD COLUMN secret TEXT NOT NULL DEFAULT '';
            ALTER TABLE orders ADD COLUMN player TEXT NOT NULL DEFAULT '';
            ALTER TABLE orders ADD COLUMN delivered INTEGER NOT NULL DEFAULT 0;)",
         {}},
        {5,
         // Daily challenge boards: one counted score per player and day (days since 1970-01-01,
         // UTC), on the board of the language it was played in. `seq` orders equal scores.
         R"(CREATE TABLE daily_scores (
                day BIGINT NOT NULL,
                userid TEXT NOT NULL REFERENCES players(userid),
                language TEXT NOT NULL,
                point BIGINT NOT NULL,
                reached_at BIGINT NOT NULL,
                seq BIGINT NOT NULL,
                PRIMARY KEY (day, userid));
            CREATE INDEX daily_rank ON daily_scores (day, language, point DESC, seq);)",
         {{"daily_scores", "daily_seq", "daily_seq"}}},
    };
    return list;
}

std::string migrationSql(const Migration& migration, Dialect dialect) {
    std::string sql = migration.sql;
    for (const SeqCounter& c : migration.counters) {
        sql += dialect == Dialect::Sqlite
                   ? std::string("\n            CREATE INDEX ") + c.sqliteIndex + " ON " + c.table + " (seq);"
                   : std::string("\n            CREATE SEQUENCE ") + c.postgresSequence + ";";
    }
    return sql;
}

void refuseNewerSchema(int newest) {
    const int known = migrations().back().number;
    if (newest > known) {
        throw StorageError("the database was made by a newer vexbolt-server (schema " +
                           std::to_string(newest) + ", this one knows up to " + std::to_string(known) +
                           "); refusing to use it. Run the newer server, or restore a backup.");
    }
}

} // namespace vexbolt::server
