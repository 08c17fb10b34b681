/*
 * Keeps players, profiles, scores, orders and daily boards in PostgreSQL through libpq. A storage
 * call leases a Connection from pool_, runs SQL with text parameters and turns the Result into
 * records while it holds the lease. run() hands constraint violations back as results, so methods
 * that expect one read the SQL state; other failures throw StorageError. Building the storage
 * migrates the schema on a connection of its own, which has to happen before statements are
 * prepared. Outside migrate() no transaction is opened, so a statement commits by itself.
 */
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "connection_pool.h"
#include "storage.h"

namespace vexbolt::server {

namespace {

// The name is the key run() passes to the server, so it must be unique within kStatements.
// Parameters are bound by position: a caller's list has to follow the $1, $2 order of the SQL,
// which is not always the order of the method's own arguments.
struct StatementSql {
    const char* name;
    const char* sql;
};

// Every statement the storage runs, prepared once per connection; values are always parameters.
const StatementSql kStatements[] = {
    {"select_secret", "SELECT secret FROM players WHERE userid = $1"},
    {"insert_player", "INSERT INTO players (userid, username, avatar, email, first_seen, secret) VALUES ($1, "
                      "$2, $3, $4, $5, $6) "
                      "ON CONFLICT (userid) DO NOTHING"},
    {"claim_secret", "UPDATE players SET secret = $2 WHERE userid = $1 AND secret = ''"},
    {"update_player", "UPDATE players SET username = $2, avatar = $3, email = $4 WHERE userid = $1"},
    // One statement, so the player and everything of theirs leave together.
    {"delete_player",
     "WITH s AS (DELETE FROM scores WHERE userid = $1), p AS (DELETE FROM profiles WHERE userid = $1), "
     "t AS (DELETE FROM typing_history WHERE userid = $1) DELETE FROM players WHERE userid = $1"},
    {"select_player", "SELECT username, avatar, email FROM players WHERE userid = $1"},
    {"upsert_profile",
     "INSERT INTO profiles (userid, record, data_version, updated_at) VALUES ($1, $2, $3, $4) "
     "ON CONFLICT (userid) DO UPDATE SET record = EXCLUDED.record, data_version = EXCLUDED.data_version, "
     "updated_at = EXCLUDED.updated_at"},
    {"select_profile", "SELECT record FROM profiles WHERE userid = $1"},
    // One statement: the higher score wins inside the database, across every server process.
    {"upsert_score",
     "INSERT INTO scores (userid, type, point, reached_at, seq) VALUES ($1, $2, $3, $4, "
     "nextval('score_seq')) "
     "ON CONFLICT (userid, type) DO UPDATE SET point = EXCLUDED.point, reached_at = EXCLUDED.reached_at, "
     "seq = EXCLUDED.seq WHERE EXCLUDED.point > scores.point"},
    {"top_list",
     "SELECT s.point, s.userid, p.username, p.avatar FROM scores s JOIN players p ON p.userid = s.userid "
     "WHERE s.type = $1 ORDER BY s.point DESC, s.seq LIMIT $2"},
    {"player_scores", "SELECT type, point FROM scores WHERE userid = $1 ORDER BY type"},
    {"player_score_of_type", "SELECT type, point FROM scores WHERE userid = $1 AND type = $2"},
    {"insert_order", "INSERT INTO orders (order_id, product_id, device, player, amount, created_at) "
                     "VALUES ($1, $2, $3, $3, $4, $5) ON CONFLICT (order_id) DO NOTHING"},
    {"order_state", "SELECT player, delivered FROM orders WHERE order_id = $1"},
    {"ack_order", "UPDATE orders SET delivered = 1 WHERE order_id = $1 AND player = $2"},
    {"upsert_typing",
     "INSERT INTO typing_history (userid, history, updated_at) VALUES ($1, $2, $3) "
     "ON CONFLICT (userid) DO UPDATE SET history = EXCLUDED.history, updated_at = EXCLUDED.updated_at"},
    {"select_typing", "SELECT history FROM typing_history WHERE userid = $1"},
    // The first score of the day wins inside the database; later ones change nothing.
    {"insert_daily",
     "INSERT INTO daily_scores (day, userid, language, point, reached_at, seq) VALUES ($1, $2, $3, $4, $5, "
     "nextval('daily_seq')) ON CONFLICT (day, userid) DO NOTHING"},
    {"prune_daily", "DELETE FROM daily_scores WHERE day < $1"},
    {"daily_top", "SELECT d.point, d.userid, p.username, p.avatar FROM daily_scores d JOIN players p ON "
                  "p.userid = d.userid "
                  "WHERE d.day = $1 AND d.language = $2 ORDER BY d.point DESC, d.seq LIMIT $3"},
    {"daily_total", "SELECT COUNT(*) FROM daily_scores WHERE day = $1 AND language = $2"},
    {"daily_own",
     "SELECT d.point, p.username, p.avatar, (SELECT COUNT(*) FROM daily_scores o WHERE o.day = d.day AND "
     "o.language = d.language AND (o.point > d.point OR (o.point = d.point AND o.seq < d.seq))) + 1 "
     "FROM daily_scores d JOIN players p ON p.userid = d.userid "
     "WHERE d.day = $1 AND d.language = $2 AND d.userid = $3"},
    {"daily_languages", "SELECT DISTINCT language FROM daily_scores WHERE day = $1 ORDER BY language"},
};

// libpq prints notices to stderr by default, and CREATE TABLE IF NOT EXISTS raises one whenever
// the table is already there, as on a normal restart. This swallows them.
void ignoreNotice(void*, const char*) {}

// A query result that frees itself.
class Result {
public:
    // Takes ownership of the PGresult. Null is allowed, since PQclear accepts it and
    // PQresultStatus reports it as a fatal error. Copying is deleted because two owners would
    // clear the same result twice.
    explicit Result(PGresult* r) : r_(r) {}
    ~Result() { PQclear(r_); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    PGresult* get() const { return r_; }
    int rows() const { return PQntuples(r_); }
    // The row must exist: callers test rows() or loop up to it first, since PQgetvalue returns
    // null for a row out of range. The bytes are copied, so the string outlives the result.
    std::string text(int row, int col) const {
        return std::string(PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col)));
    }
    // Values arrive as text, so "700" is parsed to 700. An SQL NULL arrives as an empty string, on
    // which std::stoll throws, so this suits columns that are never null.
    int64_t integer(int row, int col) const { return std::stoll(PQgetvalue(r_, row, col)); }
    // Empty when the statement succeeded, and also when the failure carries no state, such as a
    // lost connection. Callers can therefore test for empty once run() has returned.
    std::string sqlState() const {
        const char* s = PQresultErrorField(r_, PG_DIAG_SQLSTATE);
        return s ? s : "";
    }

private:
    PGresult* r_;
};

// One libpq session and its owner. Prepared statements belong to the session, so a new Connection
// knows none until prepareAll() has run on it; migrate() and runOnce() work without them.
class Connection {
public:
    explicit Connection(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str())) {
        if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
            const std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
            // A failed attempt still leaves a connection object to free, and a constructor that
            // throws never reaches its destructor, so it is finished here. The message was copied
            // into `why` first, because its buffer belongs to the connection.
            PQfinish(conn_);
            conn_ = nullptr;
            throw StorageError("postgresql: cannot connect: " + trim(why));
        }
        PQsetNoticeProcessor(conn_, ignoreNotice, nullptr);
    }
    ~Connection() { PQfinish(conn_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Reads the state libpq holds locally, without asking the server. A dropped link therefore
    // shows only after a call has failed on it, which is why withConnection() asks after an
    // exception.
    bool healthy() const { return PQstatus(conn_) == CONNECTION_OK; }

    // Takes no parameters, and so may hold several statements separated by semicolons, as the
    // migrations do; PQexecParams accepts just one. Both a plain command and a query that returns
    // rows count as success.
    void exec(const std::string& sql) {
        Result r(PQexec(conn_, sql.c_str()));
        const auto st = PQresultStatus(r.get());
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            throw StorageError("postgresql: " + trim(PQerrorMessage(conn_)));
        }
    }

    void prepareAll() {
        for (const StatementSql& s : kStatements) {
            // With no parameter types given, the server infers them from the SQL, so the text "42"
            // bound to a BIGINT column is read as a number. The tables must already exist, because
            // names are resolved during the prepare.
            Result r(PQprepare(conn_, s.name, s.sql, 0, nullptr));
            if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
                throw StorageError("postgresql: cannot prepare: " + trim(PQerrorMessage(conn_)));
            }
        }
    }

    // Runs `sql` (not prepared: for the rarely asked queries) with text parameters; throws on
    // any failure.
    std::unique_ptr<Result> runOnce(const char* sql, const std::vector<std::string>& params) {
        // The pointers borrow from `params`, which the caller keeps alive until the call returns.
        // Unlike run(), a constraint violation throws here as well.
        std::vector<const char*> values;
        std::vector<int> lengths;
        for (const std::string& p : params) {
            values.push_back(p.c_str());
            lengths.push_back(static_cast<int>(p.size()));
        }
        // Result can be neither copied nor moved, so it is handed back through a unique_ptr. The
        // final 0 asks for text results, which text() and integer() rely on.
        auto r = std::make_unique<Result>(PQexecParams(conn_, sql, static_cast<int>(params.size()), nullptr,
                                                       values.data(), lengths.data(), nullptr, 0));
        const auto st = PQresultStatus(r->get());
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            throw StorageError("postgresql: " + trim(PQerrorMessage(conn_)));
        }
        return r;
    }

    // Runs a prepared statement with text parameters. A failure other than a constraint
    // violation throws; a constraint violation comes back as a result carrying its SQL state.
    std::unique_ptr<Result> run(const char* name, const std::vector<std::string>& params) {
        // Parameters go as text, for which libpq ignores the lengths and reads up to the
        // terminating null character. There is no way to pass an SQL NULL through this list.
        std::vector<const char*> values;
        std::vector<int> lengths;
        for (const std::string& p : params) {
            values.push_back(p.c_str());
            lengths.push_back(static_cast<int>(p.size()));
        }
        auto r = std::make_unique<Result>(PQexecPrepared(conn_, name, static_cast<int>(params.size()),
                                                         values.data(), lengths.data(), nullptr, 0));
        const auto st = PQresultStatus(r->get());
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
            return r;
        }
        // SQL states of class 23 are integrity violations: "23503", a missing foreign key row,
        // matches, while "42P01", an unknown table, does not. An empty state does not match
        // either, so a lost connection goes on to the throw.
        if (r->sqlState().rfind("23", 0) == 0) {
            return r;
        }
        throw StorageError("postgresql: " + trim(PQerrorMessage(conn_)));
    }

    // Brings the schema up to date in one transaction that covers all pending migrations.
    // PostgreSQL can roll back table changes, so if migration 5 fails, a migration 4 applied in
    // the same run is undone too. The advisory lock belongs to the transaction and is released by
    // COMMIT or ROLLBACK, so it needs no unlock.
    void migrate() {
        exec("BEGIN");
        try {
            // Several server processes may start at once: one applies, the others then see it done.
            exec("SELECT pg_advisory_xact_lock(8470001)");
            exec(kSchemaMigrationsTable);
            {
                // A new database has no rows here, and coalesce turns the missing maximum into 0,
                // which passes the check below.
                Result newest(PQexec(conn_, "SELECT coalesce(max(version), 0) FROM schema_migrations"));
                if (PQresultStatus(newest.get()) != PGRES_TUPLES_OK) {
                    throw StorageError("postgresql: " + trim(PQerrorMessage(conn_)));
                }
                // Checked before any migration runs, so a database from a newer server is left as
                // it was: with migrations known up to 5, a recorded 6 throws and the catch block
                // rolls back.
                refuseNewerSchema(std::atoi(PQgetvalue(newest.get(), 0, 0)));
            }
            // Each number is looked up by itself rather than compared with the newest. With 1, 2
            // and 4 recorded, 3 and 5 would be applied, in list order.
            for (const Migration& m : migrations()) {
                const std::string number = std::to_string(m.number);
                // Points into `number`, which must stay alive until both queries of this round
                // have run.
                const char* values[] = {number.c_str()};
                Result r(PQexecParams(conn_, "SELECT 1 FROM schema_migrations WHERE version = $1::integer", 1,
                                      nullptr, values, nullptr, nullptr, 0));
                if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
                    throw StorageError("postgresql: " + trim(PQerrorMessage(conn_)));
                }
                if (r.rows() > 0) {
                    continue;
                }
                exec(migrationSql(m, Dialect::Postgres));
                // The record commits together with the tables it stands for. Were it written
                // outside this transaction, a crash in between could make the next start run the
                // same CREATE TABLE again and fail.
                Result w(
                    PQexecParams(conn_,
                                 "INSERT INTO schema_migrations (version, applied_at) VALUES ($1::integer, "
                                 "EXTRACT(EPOCH FROM now())::bigint)",
                                 1, nullptr, values, nullptr, nullptr, 0));
                if (PQresultStatus(w.get()) != PGRES_COMMAND_OK) {
                    throw StorageError("postgresql: " + trim(PQerrorMessage(conn_)));
                }
            }
            exec("COMMIT");
        } catch (...) {
            // Uses PQexec directly, because exec() would throw on a dead connection and replace
            // the error that led here. The outcome is ignored, and the original exception goes on
            // to the caller.
            Result r(PQexec(conn_, "ROLLBACK"));
            throw;
        }
    }

private:
    // libpq ends its messages with a newline, which would otherwise land in the middle of a log
    // line or a longer message.
    static std::string trim(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
            s.pop_back();
        }
        return s;
    }

    PGconn* conn_ = nullptr;
};

// Seventeen significant digits are enough to read back the same double: 0.1 is written as
// 0.10000000000000001 and parses to the identical value. std::to_string would keep just six
// decimals.
std::string decimal(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Storage on top of the connection pool. Ranking, duplicates and "best score wins" are decided
// inside single SQL statements, so several threads or server processes can share one database
// without locks here.
class PostgresStorage : public Storage {
public:
    explicit PostgresStorage(const std::string& conninfo)
        : pool_([conninfo] {
              // The factory keeps its own copy of conninfo, because the pool may open connections
              // long after the constructor's argument is gone. Statements are prepared before the
              // connection is handed over, so run() can count on them.
              auto c = std::make_unique<Connection>(conninfo);
              c->prepareAll();
              return c;
          }) {
        // This connection skips prepareAll(): on an empty database the tables those statements
        // name do not exist until migrate() has made them. It closes at the end of the
        // constructor, and an unreachable server makes the constructor throw.
        Connection first(conninfo);
        first.migrate();
    }

    // Leases a connection for `f`; one that broke (the database restarted) is dropped, not reused.
    template <class F> auto withConnection(F f) {
        // The lease lasts until `f` has returned, so `f` must hand back copied values and not a
        // reference to the Connection.
        auto lease = pool_.lease();
        try {
            return f(*lease);
        } catch (...) {
            // An exception alone does not condemn a connection: after a rejected statement the
            // session is still usable and is kept. It is discarded only when libpq reports the
            // link itself as bad.
            if (!lease->healthy()) {
                lease.discard();
            }
            throw;
        }
    }

    std::optional<std::string> secretHash(const std::string& userId) override {
        return withConnection([&](Connection& c) -> std::optional<std::string> {
            auto r = c.run("select_secret", {userId});
            if (r->rows() == 0) {
                // No value means the player is unknown, while an empty string means the player
                // exists without a secret. Callers must keep the two apart, as claimSecret() works
                // for the second case only.
                return std::nullopt;
            }
            return r->text(0, 0);
        });
    }

    bool addPlayer(const PlayerRecord& p, const std::string& secretHash, int64_t now) override {
        return withConnection([&](Connection& c) {
            auto r = c.run("insert_player",
                           {p.userId, p.userName, p.avatar, p.email, std::to_string(now), secretHash});
            // False when the userid is already taken: the insert then does nothing and the stored
            // row stays as it was.
            return changedOne(*r);
        });
    }

    // The statement matches only a row whose secret is still empty, so of two claims made at once
    // the first wins and the other gets false. An unknown player gives false too.
    bool claimSecret(const std::string& userId, const std::string& secretHash) override {
        return withConnection([&](Connection& c) {
            return changedOne(*c.run("claim_secret", {userId, secretHash}));
        });
    }

    void updatePlayer(const PlayerRecord& p) override {
        withConnection([&](Connection& c) {
            // An unknown userid matches no row and is not reported. The first_seen and secret
            // columns are left alone.
            c.run("update_player", {p.userId, p.userName, p.avatar, p.email});
            return 0;
        });
    }

    std::vector<ScoreEntry> playerScores(const std::string& userId) override {
        return withConnection([&](Connection& c) { return scoreRows(*c.run("player_scores", {userId})); });
    }

    void deletePlayer(const std::string& userId) override {
        withConnection([&](Connection& c) {
            auto r = c.run("delete_player", {userId});
            if (!r->sqlState().empty()) {
                throw StorageError("postgresql: deleting a player broke a constraint");
            }
            return 0;
        });
    }

    std::optional<PlayerRecord> player(const std::string& userId) override {
        return withConnection([&](Connection& c) -> std::optional<PlayerRecord> {
            auto r = c.run("select_player", {userId});
            if (r->rows() == 0) {
                return std::nullopt;
            }
            return PlayerRecord{userId, r->text(0, 0), r->text(0, 1), r->text(0, 2)};
        });
    }

    void putProfile(const std::string& userId, const std::string& record, double dataVersion,
                    int64_t now) override {
        withConnection([&](Connection& c) {
            // The first push inserts the row and later ones replace it, whatever their data
            // version: the statement does not compare versions.
            c.run("upsert_profile", {userId, record, decimal(dataVersion), std::to_string(now)});
            return 0;
        });
    }

    std::optional<std::string> profile(const std::string& userId) override {
        return withConnection([&](Connection& c) -> std::optional<std::string> {
            auto r = c.run("select_profile", {userId});
            if (r->rows() == 0) {
                return std::nullopt;
            }
            return r->text(0, 0);
        });
    }

    ScoreResult insertScore(const std::string& userId, const std::string& type, int64_t point,
                            int64_t now) override {
        return withConnection([&](Connection& c) {
            auto r = c.run("upsert_score", {userId, type, std::to_string(point), std::to_string(now)});
            // 23503 is a foreign key violation: scores.userid refers to players, so here it means
            // that the player is not registered.
            if (r->sqlState() == "23503") {
                return ScoreResult::UnknownPlayer;
            }
            if (!r->sqlState().empty()) {
                throw StorageError("postgresql: score insert broke a constraint");
            }
            // The upsert touches a row only for a first or a strictly higher score. With 500
            // stored, 501 reports "1" and is NewBest; another 500 reports "0" and is Kept, so the
            // earlier seq, and with it the place among equals, survives.
            return std::string(PQcmdTuples(r->get())) == "1" ? ScoreResult::NewBest : ScoreResult::Kept;
        });
    }

    std::vector<TopEntry> topList(const std::string& type, int limit) override {
        return withConnection([&](Connection& c) {
            auto r = c.run("top_list", {type, std::to_string(limit)});
            std::vector<TopEntry> out;
            for (int i = 0; i < r->rows(); ++i) {
                // Fields are filled by position, so the column order of top_list (point, userid,
                // username, avatar) must stay in step with TopEntry.
                out.push_back({r->integer(i, 0), r->text(i, 1), r->text(i, 2), r->text(i, 3)});
            }
            return out;
        });
    }

    std::vector<ScoreEntry> scores(const std::string& userId, const std::string& type) override {
        return withConnection([&](Connection& c) {
            return scoreRows(*c.run("player_score_of_type", {userId, type}));
        });
    }

    OrderResult recordOrder(const OrderRecord& o, int64_t now) override {
        return withConnection([&](Connection& c) {
            // The third parameter fills both the device and the player column, which is why five
            // values serve six columns.
            auto r = c.run("insert_order",
                           {o.orderId, o.productId, o.player, std::to_string(o.amount), std::to_string(now)});
            if (!r->sqlState().empty()) {
                throw StorageError("postgresql: order insert failed");
            }
            // "0" means the order id was already there and nothing was written, so the stored row
            // decides the answer: another player's gives OtherBuyer, the same player's gives
            // Delivered or Pending by its delivered flag. Sending the same receipt again is
            // therefore harmless.
            if (std::string(PQcmdTuples(r->get())) == "1") {
                return OrderResult::New;
            }
            auto existing = c.run("order_state", {o.orderId});
            if (existing->rows() != 1 || existing->text(0, 0) != o.player) {
                return OrderResult::OtherBuyer;
            }
            return existing->integer(0, 1) != 0 ? OrderResult::Delivered : OrderResult::Pending;
        });
    }

    bool acknowledgeOrder(const std::string& orderId, const std::string& player) override {
        return withConnection([&](Connection& c) {
            // The update does not look at the delivered flag, and PostgreSQL counts matched rows
            // even when the value stays the same, so acknowledging twice gives true both times. An
            // unknown order or another player gives false.
            return changedOne(*c.run("ack_order", {orderId, player}));
        });
    }

    void putTypingHistory(const std::string& userId, const std::string& history, int64_t now) override {
        withConnection([&](Connection& c) {
            c.run("upsert_typing", {userId, history, std::to_string(now)});
            return 0;
        });
    }

    std::optional<std::string> typingHistory(const std::string& userId) override {
        return withConnection([&](Connection& c) -> std::optional<std::string> {
            auto r = c.run("select_typing", {userId});
            if (r->rows() == 0) {
                return std::nullopt;
            }
            return r->text(0, 0);
        });
    }

    DailyResult insertDailyScore(int64_t day, const std::string& language, const std::string& userId,
                                 int64_t point, int64_t now, int64_t oldestKeptDay) override {
        return withConnection([&](Connection& c) {
            // Removes days before oldestKeptDay and keeps that day itself: with 20000, day 19999
            // goes and 20000 stays. It commits separately, so the old rows stay deleted even if
            // the insert below is refused.
            c.run("prune_daily", {std::to_string(oldestKeptDay)});
            // The statement takes the userid before the language, the reverse of this method's
            // arguments. Both are text, so swapping them would raise no type error.
            auto r = c.run("insert_daily", {std::to_string(day), userId, language, std::to_string(point),
                                            std::to_string(now)});
            if (r->sqlState() == "23503") {
                return DailyResult::UnknownPlayer;
            }
            if (!r->sqlState().empty()) {
                throw StorageError("postgresql: daily score insert broke a constraint");
            }
            // The key is day and player, without the language, so a second game on the same day is
            // Practice even when it is played in another language or scores higher.
            return std::string(PQcmdTuples(r->get())) == "1" ? DailyResult::Counted : DailyResult::Practice;
        });
    }

    DailyBoard dailyBoard(int64_t day, const std::string& language, int limit,
                          const std::string& userId) override {
        return withConnection([&](Connection& c) {
            DailyBoard board;
            const std::string dayText = std::to_string(day);
            auto top = c.run("daily_top", {dayText, language, std::to_string(limit)});
            for (int i = 0; i < top->rows(); ++i) {
                // Rows arrive ranked, so the place is the index plus one. Equal points still get
                // different places, in the order of seq.
                board.rows.push_back(
                    {i + 1, top->integer(i, 0), top->text(i, 1), top->text(i, 2), top->text(i, 3)});
            }
            auto total = c.run("daily_total", {dayText, language});
            board.total = total->rows() == 1 ? total->integer(0, 0) : 0;
            if (!userId.empty()) {
                // The player's place is counted in SQL, so it is right even beyond `limit`. With
                // 900, 700 and 700 on the board, the later 700 has two rows ahead of it and gets
                // 3. A player without a score on this day's board in this language leaves
                // board.own unset.
                auto own = c.run("daily_own", {dayText, language, userId});
                if (own->rows() == 1) {
                    board.own = DailyEntry{own->integer(0, 3), own->integer(0, 0), userId, own->text(0, 1),
                                           own->text(0, 2)};
                }
            }
            return board;
        });
    }

    std::vector<std::string> dailyLanguages(int64_t day) override {
        return withConnection([&](Connection& c) {
            auto r = c.run("daily_languages", {std::to_string(day)});
            std::vector<std::string> out;
            for (int i = 0; i < r->rows(); ++i) {
                out.push_back(r->text(i, 0));
            }
            return out;
        });
    }

    void ping() override {
        withConnection([](Connection& c) {
            // Throws when the database does not answer, and withConnection() then drops the
            // connection if it broke.
            c.exec("SELECT 1");
            return 0;
        });
    }

    std::vector<TopEntry> topListPage(const std::string& type, int64_t offset, int limit) override {
        return withConnection([&](Connection& c) {
            // Keeps the ordering of top_list, point and then seq, so that pages line up with it:
            // offset 20 with limit 10 gives places 21 to 30. An offset past the end gives an empty
            // list.
            auto r = c.runOnce("SELECT s.point, s.userid, p.username, p.avatar FROM scores s JOIN players p "
                               "ON p.userid = s.userid WHERE s.type = $1 ORDER BY s.point DESC, s.seq "
                               "LIMIT $2::bigint OFFSET $3::bigint",
                               {type, std::to_string(limit), std::to_string(offset)});
            std::vector<TopEntry> out;
            for (int i = 0; i < r->rows(); ++i) {
                out.push_back({r->integer(i, 0), r->text(i, 1), r->text(i, 2), r->text(i, 3)});
            }
            return out;
        });
    }

    std::optional<int64_t> rankOf(const std::string& userId, const std::string& type) override {
        return withConnection([&](Connection& c) -> std::optional<int64_t> {
            // One plus the number of rows ahead, with the same tie rule as the lists: a lower seq
            // goes first among equal points. A player without a score of this type yields no row,
            // and so no rank rather than a last place.
            auto r = c.runOnce("SELECT 1 + (SELECT count(*) FROM scores o WHERE o.type = s.type AND "
                               "(o.point > s.point OR (o.point = s.point AND o.seq < s.seq))) "
                               "FROM scores s WHERE s.userid = $1 AND s.type = $2",
                               {userId, type});
            if (r->rows() == 0) {
                return std::nullopt;
            }
            return r->integer(0, 0);
        });
    }

private:
    // PQcmdTuples gives the affected row count as text. The statements checked this way match on a
    // primary key, so the count is "1" or "0".
    static bool changedOne(const Result& r) { return std::string(PQcmdTuples(r.get())) == "1"; }

    // Expects type in column 0 and point in column 1, the order both player_scores and
    // player_score_of_type select. A player without scores gives an empty list.
    static std::vector<ScoreEntry> scoreRows(const Result& r) {
        std::vector<ScoreEntry> out;
        for (int i = 0; i < r.rows(); ++i) {
            out.push_back({r.text(i, 0), r.integer(i, 1)});
        }
        return out;
    }

    ConnectionPool<Connection> pool_;
};

} // namespace

// Connects and migrates before returning, so a bad conninfo, an unreachable server or a newer
// schema throws StorageError here rather than at the first query.
std::unique_ptr<Storage> openPostgresStorage(const std::string& conninfo) {
    return std::make_unique<PostgresStorage>(conninfo);
}

} // namespace vexbolt::server
