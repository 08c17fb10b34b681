/*
 * Keeps players, profiles, scores, orders, typing histories and daily scores in one SQLite file.
 * Opening the storage first migrates the schema over a connection of its own; afterwards methods
 * lease a connection from a pool and run statements prepared on it through a short-lived Query.
 * Rules such as "the higher score wins" live in the SQL, and the methods learn the outcome from
 * the number of changed rows. Ordinary scores take a longer path: concurrent callers queue them,
 * and one caller commits a whole batch for the others.
 */
#include <sqlite3.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "connection_pool.h"
#include "storage.h"

namespace vexbolt::server {

namespace {

// The values index kSql and Connection::statements_, so a new entry must go at the same position
// in both lists. kStatementCount stays last because it sizes the arrays. A comma forgotten in kSql
// would join two texts and shift all that follow.
enum Statement {
    kSelectSecret,
    kInsertPlayer,
    kClaimSecret,
    kUpdatePlayer,
    kDeleteScores,
    kDeleteProfile,
    kDeleteTyping,
    kDeletePlayer,
    kSelectPlayer,
    kUpsertProfile,
    kSelectProfile,
    // A new or improved score gets the next seq, one above the highest in the table, and equal
    // points rank by lower seq, so whoever reached them first stays ahead. Repeating one's own
    // best changes nothing and keeps the old place.
    kUpsertScore,
    kTopList,
    kPlayerScores,
    kPlayerScoreOfType,
    // The third value is bound once and fills both the device and the player column.
    kInsertOrder,
    kOrderState,
    kAckOrder,
    kUpsertTyping,
    kSelectTyping,
    kInsertDaily,
    kPruneDaily,
    kDailyTop,
    kDailyTotal,
    // The rank is one plus the number of rows ahead. With 90 (seq 1), 80 (seq 2) and 80 (seq 5),
    // the last has one higher score and one earlier tie ahead of it, so its rank is 3. The tie
    // rule must stay the same as the ORDER BY of kDailyTop, or the two would disagree.
    kDailyOwn,
    kDailyLanguages,
    kBegin,
    kCommit,
    kStatementCount
};

// Every statement the storage runs; values are always bound, never written into the text.
const char* const kSql[kStatementCount] = {
    "SELECT secret FROM players WHERE userid = ?1",
    "INSERT INTO players (userid, username, avatar, email, first_seen, secret) VALUES (?1, ?2, ?3, ?4, ?5, "
    "?6) "
    "ON CONFLICT (userid) DO NOTHING",
    "UPDATE players SET secret = ?2 WHERE userid = ?1 AND secret = ''",
    "UPDATE players SET username = ?2, avatar = ?3, email = ?4 WHERE userid = ?1",
    "DELETE FROM scores WHERE userid = ?1",
    "DELETE FROM profiles WHERE userid = ?1",
    "DELETE FROM typing_history WHERE userid = ?1",
    "DELETE FROM players WHERE userid = ?1",
    "SELECT username, avatar, email FROM players WHERE userid = ?1",
    "INSERT INTO profiles (userid, record, data_version, updated_at) VALUES (?1, ?2, ?3, ?4) "
    "ON CONFLICT (userid) DO UPDATE SET record = excluded.record, data_version = excluded.data_version, "
    "updated_at = excluded.updated_at",
    "SELECT record FROM profiles WHERE userid = ?1",
    // One statement: the higher score wins inside the database, whoever else writes at the time.
    "INSERT INTO scores (userid, type, point, reached_at, seq) "
    "VALUES (?1, ?2, ?3, ?4, (SELECT COALESCE(MAX(seq), 0) + 1 FROM scores)) "
    "ON CONFLICT (userid, type) DO UPDATE SET point = excluded.point, reached_at = excluded.reached_at, "
    "seq = excluded.seq WHERE excluded.point > scores.point",
    "SELECT s.point, s.userid, p.username, p.avatar FROM scores s JOIN players p ON p.userid = s.userid "
    "WHERE s.type = ?1 ORDER BY s.point DESC, s.seq LIMIT ?2",
    "SELECT type, point FROM scores WHERE userid = ?1 ORDER BY type",
    "SELECT type, point FROM scores WHERE userid = ?1 AND type = ?2",
    "INSERT INTO orders (order_id, product_id, device, player, amount, created_at) "
    "VALUES (?1, ?2, ?3, ?3, ?4, ?5) ON CONFLICT (order_id) DO NOTHING",
    "SELECT player, delivered FROM orders WHERE order_id = ?1",
    "UPDATE orders SET delivered = 1 WHERE order_id = ?1 AND player = ?2",
    "INSERT INTO typing_history (userid, history, updated_at) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (userid) DO UPDATE SET history = excluded.history, updated_at = excluded.updated_at",
    "SELECT history FROM typing_history WHERE userid = ?1",
    // The first score of the day wins inside the database; later ones change nothing.
    "INSERT INTO daily_scores (day, userid, language, point, reached_at, seq) "
    "VALUES (?1, ?2, ?3, ?4, ?5, (SELECT COALESCE(MAX(seq), 0) + 1 FROM daily_scores)) "
    "ON CONFLICT (day, userid) DO NOTHING",
    "DELETE FROM daily_scores WHERE day < ?1",
    "SELECT d.point, d.userid, p.username, p.avatar FROM daily_scores d JOIN players p ON p.userid = "
    "d.userid "
    "WHERE d.day = ?1 AND d.language = ?2 ORDER BY d.point DESC, d.seq LIMIT ?3",
    "SELECT COUNT(*) FROM daily_scores WHERE day = ?1 AND language = ?2",
    "SELECT d.point, p.username, p.avatar, (SELECT COUNT(*) FROM daily_scores o WHERE o.day = d.day AND "
    "o.language = d.language AND (o.point > d.point OR (o.point = d.point AND o.seq < d.seq))) + 1 "
    "FROM daily_scores d JOIN players p ON p.userid = d.userid "
    "WHERE d.day = ?1 AND d.language = ?2 AND d.userid = ?3",
    "SELECT DISTINCT language FROM daily_scores WHERE day = ?1 ORDER BY language",
    "BEGIN IMMEDIATE",
    "COMMIT",
};

// Owns one database handle and the statements prepared on it. It is opened without SQLite's own
// mutex, so two threads must not use the same Connection at once. Migration needs a connection
// without prepared statements, which is why prepareAll is a separate step.
class Connection {
public:
    explicit Connection(const std::string& path) {
        const int rc = sqlite3_open_v2(
            path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            // SQLite can hand back a handle even when opening fails, and the message belongs to
            // it, so the text is copied before the close. The destructor does not run for a
            // constructor that throws, hence the close here.
            std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            db_ = nullptr;
            throw StorageError("sqlite: cannot open " + path + ": " + why);
        }
        sqlite3_busy_timeout(db_, 5000);
        exec("PRAGMA journal_mode = WAL");
        // Every commit reaches the disk before it is acknowledged: a score the game was told is
        // saved survives a power cut, not only a crash of the server.
        exec("PRAGMA synchronous = FULL");
        // SQLite keeps this setting per connection, so it has to be repeated on every open. The
        // UnknownPlayer results depend on it: they come from foreign key errors.
        exec("PRAGMA foreign_keys = ON");
    }
    ~Connection() {
        // Statements go before the handle, because sqlite3_close refuses to close while any are
        // left. Entries that were never prepared are null, which finalize accepts.
        for (sqlite3_stmt* s : statements_) {
            sqlite3_finalize(s);
        }
        sqlite3_close(db_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            // The message is allocated by SQLite and has to go back through sqlite3_free, so it is
            // copied first.
            std::string why = message ? message : sqlite3_errmsg(db_);
            sqlite3_free(message);
            throw StorageError(std::string("sqlite: ") + why);
        }
    }

    // The result is ignored on purpose: this runs while another exception is being handled, and
    // SQLite may already have ended the transaction by itself, which makes ROLLBACK report an
    // error.
    void rollback() { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

    // Preparing checks the table and column names, so this fails on a database that has not been
    // migrated.
    void prepareAll() {
        for (int i = 0; i < kStatementCount; ++i) {
            if (sqlite3_prepare_v3(db_, kSql[i], -1, SQLITE_PREPARE_PERSISTENT, &statements_[i], nullptr) !=
                SQLITE_OK) {
                throw StorageError(std::string("sqlite: cannot prepare: ") + sqlite3_errmsg(db_));
            }
        }
    }

    // A prepared statement, reset and with its bindings cleared on release.
    class Query {
    public:
        // Borrows the connection's shared statement, so two Query objects for the same Statement
        // must not be alive on one connection at the same time.
        Query(Connection& c, Statement s) : c_(c), s_(c.statements_[s]) {}
        // A statement of its own, for the rarely asked queries: made now, finalized at the end.
        Query(Connection& c, const char* sql) : c_(c), owned_(true) {
            // On failure SQLite leaves the statement null, so there is nothing to finalize when
            // the constructor throws.
            if (sqlite3_prepare_v2(c.db_, sql, -1, &s_, nullptr) != SQLITE_OK) {
                throw StorageError(std::string("sqlite: cannot prepare: ") + sqlite3_errmsg(c.db_));
            }
        }
        ~Query() {
            if (owned_) {
                sqlite3_finalize(s_);
                return;
            }
            // The reset ends the statement's read; a SELECT left halfway would keep its view of
            // the database open. Declare a Query after the lease, as the methods below do, so that
            // it is released before the connection goes back.
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
        Query& bind(int i, const std::string& text) {
            // Parameters count from 1, columns from 0. The explicit length keeps text with zero
            // bytes whole, and SQLITE_TRANSIENT makes SQLite copy it, so the caller's string may
            // go away.
            check(sqlite3_bind_text(s_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
            return *this;
        }
        Query& bind(int i, int64_t v) {
            check(sqlite3_bind_int64(s_, i, v));
            return *this;
        }
        Query& bind(int i, double v) {
            check(sqlite3_bind_double(s_, i, v));
            return *this;
        }
        // True while there is a row; false when done. Throws on errors other than constraints,
        // which come back as `constraint`.
        bool step(int* constraint = nullptr) {
            const int rc = sqlite3_step(s_);
            if (rc == SQLITE_ROW) {
                return true;
            }
            if (rc == SQLITE_DONE) {
                return false;
            }
            // The low byte of a result is the primary code: a foreign key failure is 787, and 787
            // & 0xFF is 19, SQLITE_CONSTRAINT. The exact kind is then read from the connection. A
            // caller that passes no pointer gets the exception instead.
            if (constraint != nullptr && (rc & 0xFF) == SQLITE_CONSTRAINT) {
                *constraint = sqlite3_extended_errcode(c_.db_);
                return false;
            }
            throw StorageError(std::string("sqlite: ") + sqlite3_errmsg(c_.db_));
        }
        std::string text(int col) {
            // The text is fetched before its length, since fetching may convert the value and
            // change the byte count. It is copied because SQLite's pointer ends with the next step
            // or reset. NULL becomes an empty string.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
            return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s_, col))) : std::string();
        }
        int64_t integer(int col) { return sqlite3_column_int64(s_, col); }
        // The count belongs to the connection's latest INSERT, UPDATE or DELETE, so ask before
        // running another one.
        int changes() { return sqlite3_changes(c_.db_); }

    private:
        void check(int rc) {
            if (rc != SQLITE_OK) {
                throw StorageError(std::string("sqlite: cannot bind: ") + sqlite3_errmsg(c_.db_));
            }
        }
        Connection& c_;
        sqlite3_stmt* s_;
        bool owned_ = false;
    };

    void migrate() {
        // Takes the write lock at the start, so of two processes starting together the second
        // waits, then sees the first one's migrations as applied.
        exec("BEGIN IMMEDIATE");
        try {
            exec(kSchemaMigrationsTable);
            {
                sqlite3_stmt* s = nullptr;
                sqlite3_prepare_v2(db_, "SELECT coalesce(max(version), 0) FROM schema_migrations", -1, &s,
                                   nullptr);
                // The coalesce turns an empty table into 0, so a fresh database counts as older
                // than any migration with a positive number.
                const int newest = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
                sqlite3_finalize(s);
                refuseNewerSchema(newest);
            }
            for (const Migration& m : migrations()) {
                sqlite3_stmt* s = nullptr;
                sqlite3_prepare_v2(db_, "SELECT 1 FROM schema_migrations WHERE version = ?1", -1, &s,
                                   nullptr);
                sqlite3_bind_int(s, 1, m.number);
                const bool applied = sqlite3_step(s) == SQLITE_ROW;
                sqlite3_finalize(s);
                if (applied) {
                    continue;
                }
                // The migration and the row that records it share the transaction opened above, so
                // a failure at any point leaves neither behind and the next start tries again.
                exec(migrationSql(m, Dialect::Sqlite).c_str());
                sqlite3_prepare_v2(db_,
                                   "INSERT INTO schema_migrations (version, applied_at) VALUES (?1, "
                                   "CAST(strftime('%s', 'now') AS INTEGER))",
                                   -1, &s, nullptr);
                sqlite3_bind_int(s, 1, m.number);
                const int rc = sqlite3_step(s);
                sqlite3_finalize(s);
                if (rc != SQLITE_DONE) {
                    throw StorageError(std::string("sqlite: ") + sqlite3_errmsg(db_));
                }
            }
            exec("COMMIT");
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* statements_[kStatementCount] = {};
};

// Methods that take both a lease and writeMutex_ take the lease first. Keep that order: a thread
// holding the mutex while waiting for a connection could wait for others that hold connections and
// want the mutex.
class SqliteStorage : public Storage {
public:
    explicit SqliteStorage(const std::string& path)
        : pool_([path] {
              // The factory's prepareAll needs the tables to exist, so it must not run before the
              // constructor's body has migrated. That is why the body opens a connection of its
              // own, closed again when the body ends.
              auto c = std::make_unique<Connection>(path);
              c->prepareAll();
              return c;
          }) {
        Connection first(path);
        first.migrate();
    }

    std::optional<std::string> secretHash(const std::string& userId) override {
        auto c = pool_.lease();
        Connection::Query q(*c, kSelectSecret);
        q.bind(1, userId);
        if (!q.step()) {
            return std::nullopt;
        }
        return q.text(0);
    }

    // False means the id was already taken; the stored row, its secret included, is then left as
    // it was.
    bool addPlayer(const PlayerRecord& p, const std::string& secretHash, int64_t now) override {
        auto c = pool_.lease();
        std::lock_guard<std::mutex> write(writeMutex_);
        Connection::Query q(*c, kInsertPlayer);
        q.bind(1, p.userId).bind(2, p.userName).bind(3, p.avatar).bind(4, p.email).bind(5, now);
        q.bind(6, secretHash);
        q.step();
        return q.changes() > 0;
    }

    // The condition on the stored secret and the write are a single statement, so no other writer
    // can slip in between check and change. False means no row met the condition, an unknown
    // player included.
    bool claimSecret(const std::string& userId, const std::string& secretHash) override {
        auto c = pool_.lease();
        std::lock_guard<std::mutex> write(writeMutex_);
        Connection::Query q(*c, kClaimSecret);
        q.bind(1, userId).bind(2, secretHash);
        q.step();
        return q.changes() > 0;
    }

    void updatePlayer(const PlayerRecord& p) override {
        auto c = pool_.lease();
        std::lock_guard<std::mutex> write(writeMutex_);
        // The temporary Query lives until the end of this whole expression, so the chained calls
        // are valid and the statement is reset right after the step. An unknown player changes no
        // row and raises no error.
        Connection::Query(*c, kUpdatePlayer)
            .bind(1, p.userId)
            .bind(2, p.userName)
            .bind(3, p.avatar)
            .bind(4, p.email)
            .step();
    }

    std::vector<ScoreEntry> playerScores(const std::string& userId) override {
        auto c = pool_.lease();
        std::vector<ScoreEntry> out;
        Connection::Query q(*c, kPlayerScores);
        q.bind(1, userId);
        while (q.step()) {
            out.push_back({q.text(0), q.integer(1)});
        }
        return out;
    }

    void deletePlayer(const std::string& userId) override {
        auto c = pool_.lease();
        std::lock_guard<std::mutex> write(writeMutex_);
        c->exec("BEGIN IMMEDIATE");
        try {
            // The player's row goes last, after the rows that refer to it, and the transaction
            // keeps a failure from leaving a half-deleted player. An unknown id deletes nothing
            // and still commits.
            for (Statement s : {kDeleteScores, kDeleteProfile, kDeleteTyping, kDeletePlayer}) {
                Connection::Query(*c, s).bind(1, userId).step();
            }
            c->exec("COMMIT");
        } catch (...) {
            c->rollback();
            throw;
        }
    }

    std::optional<PlayerRecord> player(const std::string& userId) override {
        auto c = pool_.lease();
        Connection::Query q(*c, kSelectPlayer);
        q.bind(1, userId);
        if (!q.step()) {
            return std::nullopt;
        }
        return PlayerRecord{userId, q.text(0), q.text(1), q.text(2)};
    }

    // Replaces the whole record of an existing profile. The data version is stored and not
    // compared, so the latest call wins.
    void putProfile(const std::string& userId, const std::string& record, double dataVersion,
                    int64_t now) override {
        auto c = pool_.lease();
        std::lock_guard<std::mutex> write(writeMutex_);
        Connection::Query(*c, kUpsertProfile)
            .bind(1, userId)
            .bind(2, record)
            .bind(3, dataVersion)
            .bind(4, now)
            .step();
    }

    std::optional<std::string> profile(const std::string& userId) override {
        auto c = pool_.lease();
        Connection::Query q(*c, kSelectProfile);
        q.bind(1, userId);
        if (!q.step()) {
            return std::nullopt;
        }
        return q.text(0);
    }

    // Scores that arrive while another batch is being committed wait for the next one: a batch is
    // one transaction, so one flush to disk makes all its scores durable. Each caller returns only
    // once the commit holding its score has returned (with synchronous=FULL, once it is on disk).
    // The first waiting caller commits the batch; the others sleep until theirs is done.
    ScoreResult insertScore(const std::string& userId, const std::string& type, int64_t point,
                            int64_t now) override {
        // Lives on this caller's stack while the queue and a batch point to it. That holds because
        // the loop below does not end before done is set.
        PendingScore mine{userId, type, point, now, ScoreResult::Kept, nullptr, false};
        std::unique_lock<std::mutex> lock(scoreQueueMutex_);
        scoreQueue_.push_back(&mine);
        // One round may not be enough. With 300 scores waiting, a batch takes the oldest 256; the
        // callers of the other 44 wake up, find done still false, and one of them commits the next
        // batch. The committing caller's own score can be among those left over too.
        while (!mine.done) {
            if (committingScores_) {
                scoreBatchDone_.wait(lock);
                continue;
            }
            // Set while the lock is held, so a second caller cannot start a batch in between.
            committingScores_ = true;
            std::vector<PendingScore*> batch;
            if (scoreQueue_.size() <= kMaxScoreBatch) {
                batch.swap(scoreQueue_);
            } else {
                batch.assign(scoreQueue_.begin(), scoreQueue_.begin() + kMaxScoreBatch);
                scoreQueue_.erase(scoreQueue_.begin(), scoreQueue_.begin() + kMaxScoreBatch);
            }
            // Released during the commit so that new scores can queue up; that is what fills the
            // next batch. commitScores passes failures on through the entries rather than
            // throwing, which matters because an exception here would leave committingScores_ set
            // and the others asleep.
            lock.unlock();
            commitScores(batch);
            lock.lock();
            // done is set under the lock, as the owners read it there. Once the lock is released
            // they may return and destroy their entries, so the batch must not be touched after
            // that.
            for (PendingScore* p : batch) {
                p->done = true;
            }
            committingScores_ = false;
            // Wakes all sleepers, since they are of two kinds: those whose score is finished and
            // those who may have to commit the next batch.
            scoreBatchDone_.notify_all();
        }
        if (mine.error) {
            std::rethrow_exception(mine.error);
        }
        return mine.result;
    }

    std::vector<TopEntry> topList(const std::string& type, int limit) override {
        auto c = pool_.lease();
        Connection::Query q(*c, kTopList);
        // The cast is needed: a plain int converts equally well to the int64_t and the double
        // overload of bind, and the call would not compile.
        q.bind(1, type).bind(2, static_cast<int64_t>(limit));
        std::vector<TopEntry> out;
        while (q.step()) {
            out.push_back({q.integer(0), q.text(1), q.text(2), q.text(3)});
        }
        return out;
    }

    std::vector<ScoreEntry> scores(const std::string& userId, const std::string& type) override {
        auto c = pool_.lease();
        Connection::Query q(*c, kPlayerScoreOfType);
        q.bind(1, userId).bind(2, type);
        std::vector<ScoreEntry> out;
        while (q.step()) {
            out.push_back({q.text(0), q.integer(1)});
        }
        return out;
    }

    // The insert doubles as the test for a known order. A first call gives New; the same player
    // asking again gets Pending until acknowledgeOrder has marked the order, and Delivered from
    // then on. An order stored for another player gives OtherBuyer and stays unchanged.
    OrderResult recordOrder(const OrderRecord& order, int64_t now) override {
        auto c = pool_.lease();
        {
            Connection::Query q(*c, kInsertOrder);
            q.bind(1, order.orderId).bind(2, order.productId).bind(3, order.player).bind(4, order.amount);
            q.bind(5, now);
            q.step();
            if (q.changes() > 0) {
                return OrderResult::New;
            }
        }
        Connection::Query q(*c, kOrderState);
        q.bind(1, order.orderId);
        if (!q.step() || q.text(0) != order.player) {
            return OrderResult::OtherBuyer;
        }
        return q.integer(1) != 0 ? OrderResult::Delivered : OrderResult::Pending;
    }

    // The player must match as well as the order. Acknowledging twice gives true both times,
    // because SQLite counts a matched row as changed even when its value stays the same.
    bool acknowledgeOrder(const std::string& orderId, const std::string& player) override {
        auto c = pool_.lease();
        std::lock_guard<std::mutex> write(writeMutex_);
        Connection::Query q(*c, kAckOrder);
        q.bind(1, orderId).bind(2, player);
        q.step();
        return q.changes() > 0;
    }

    void putTypingHistory(const std::string& userId, const std::string& history, int64_t now) override {
        auto c = pool_.lease();
        Connection::Query q(*c, kUpsertTyping);
        q.bind(1, userId).bind(2, history).bind(3, now);
        q.step();
    }

    std::optional<std::string> typingHistory(const std::string& userId) override {
        auto c = pool_.lease();
        Connection::Query q(*c, kSelectTyping);
        q.bind(1, userId);
        if (!q.step()) {
            return std::nullopt;
        }
        return q.text(0);
    }

    DailyResult insertDailyScore(int64_t day, const std::string& language, const std::string& userId,
                                 int64_t point, int64_t now, int64_t oldestKeptDay) override {
        auto c = pool_.lease();
        std::lock_guard<std::mutex> write(writeMutex_);
        // Removes days before oldestKeptDay and keeps that day itself: with 100, day 99 goes and
        // day 100 stays. This commits separately, so it holds even when the insert below is
        // refused.
        Connection::Query(*c, kPruneDaily).bind(1, oldestKeptDay).step();
        Connection::Query q(*c, kInsertDaily);
        q.bind(1, day).bind(2, userId).bind(3, language).bind(4, point).bind(5, now);
        int constraint = 0;
        q.step(&constraint);
        if (constraint == SQLITE_CONSTRAINT_FOREIGNKEY) {
            return DailyResult::UnknownPlayer;
        }
        if (constraint != 0) {
            throw StorageError("sqlite: daily score insert broke a constraint");
        }
        // The conflict is on day and player, without the language, so a second score on the same
        // day is Practice even in another language.
        return q.changes() > 0 ? DailyResult::Counted : DailyResult::Practice;
    }

    DailyBoard dailyBoard(int64_t day, const std::string& language, int limit,
                          const std::string& userId) override {
        auto c = pool_.lease();
        DailyBoard board;
        {
            Connection::Query q(*c, kDailyTop);
            q.bind(1, day).bind(2, language).bind(3, static_cast<int64_t>(limit));
            while (q.step()) {
                // The size is read before the row is added, so ranks start at 1. They follow the
                // query's order, equal points getting different ranks.
                board.rows.push_back({static_cast<int64_t>(board.rows.size()) + 1, q.integer(0), q.text(1),
                                      q.text(2), q.text(3)});
            }
        }
        {
            Connection::Query q(*c, kDailyTotal);
            q.bind(1, day).bind(2, language);
            board.total = q.step() ? q.integer(0) : 0;
        }
        // The player's own row is looked up separately because it may lie below the limit. It
        // stays unset for an empty id or a player with no score in this language that day.
        if (!userId.empty()) {
            Connection::Query q(*c, kDailyOwn);
            q.bind(1, day).bind(2, language).bind(3, userId);
            if (q.step()) {
                board.own = DailyEntry{q.integer(3), q.integer(0), userId, q.text(1), q.text(2)};
            }
        }
        return board;
    }

    std::vector<std::string> dailyLanguages(int64_t day) override {
        auto c = pool_.lease();
        Connection::Query q(*c, kDailyLanguages);
        q.bind(1, day);
        std::vector<std::string> out;
        while (q.step()) {
            out.push_back(q.text(0));
        }
        return out;
    }

    void ping() override {
        auto c = pool_.lease();
        // Reads a real table rather than a constant, so an unreadable or unmigrated database shows
        // up as a StorageError.
        c->exec("SELECT count(*) FROM schema_migrations");
    }

    std::vector<TopEntry> topListPage(const std::string& type, int64_t offset, int limit) override {
        auto c = pool_.lease();
        // Prepared anew for each call and finalized at the end. The order must match kTopList and
        // rankOf for ranks to agree: offset 20 with limit 10 gives places 21 to 30.
        Connection::Query q(*c, "SELECT s.point, s.userid, p.username, p.avatar FROM scores s JOIN players p "
                                "ON p.userid = s.userid WHERE s.type = ?1 ORDER BY s.point DESC, s.seq "
                                "LIMIT ?2 OFFSET ?3");
        q.bind(1, type).bind(2, static_cast<int64_t>(limit)).bind(3, offset);
        std::vector<TopEntry> out;
        while (q.step()) {
            out.push_back({q.integer(0), q.text(1), q.text(2), q.text(3)});
        }
        return out;
    }

    std::optional<int64_t> rankOf(const std::string& userId, const std::string& type) override {
        auto c = pool_.lease();
        // Counts the scores of the same type that are higher, or equal and reached earlier, and
        // adds one; the best score has rank 1. A player without a score of this type gives no row,
        // hence nullopt.
        Connection::Query q(*c, "SELECT 1 + (SELECT count(*) FROM scores o WHERE o.type = s.type AND "
                                "(o.point > s.point OR (o.point = s.point AND o.seq < s.seq))) "
                                "FROM scores s WHERE s.userid = ?1 AND s.type = ?2");
        q.bind(1, userId).bind(2, type);
        if (!q.step()) {
            return std::nullopt;
        }
        return q.integer(0);
    }

private:
    // The strings are references to insertScore's arguments, valid while that call waits. The
    // committing thread writes result and error without the queue lock; taking the lock to set
    // done is what makes them visible to the owner.
    struct PendingScore {
        const std::string& userId;
        const std::string& type;
        int64_t point;
        int64_t now;
        ScoreResult result = ScoreResult::Kept;
        std::exception_ptr error;
        bool done = false;
    };
    // Enough to share one flush among every worker's score, few enough to keep a batch short.
    static constexpr size_t kMaxScoreBatch = 256;

    // One transaction for the batch. A score of an unknown player is refused alone (its statement
    // fails, the others stay); any other failure rolls the batch back and fails every score in it.
    void commitScores(const std::vector<PendingScore*>& batch) {
        // Two levels, because a rollback makes sense just after BEGIN has succeeded. The outer one
        // also catches a failed lease or BEGIN, so those reach the waiting callers too.
        try {
            auto c = pool_.lease();
            std::lock_guard<std::mutex> write(writeMutex_);
            Connection::Query(*c, kBegin).step();
            try {
                for (PendingScore* p : batch) {
                    Connection::Query q(*c, kUpsertScore);
                    q.bind(1, p->userId).bind(2, p->type).bind(3, p->point).bind(4, p->now);
                    int constraint = 0;
                    q.step(&constraint);
                    // SQLite undoes the failed statement alone and keeps the transaction open, so
                    // the loop can go on.
                    if (constraint == SQLITE_CONSTRAINT_FOREIGNKEY) {
                        p->result = ScoreResult::UnknownPlayer;
                    } else if (constraint != 0) {
                        throw StorageError("sqlite: score insert broke a constraint");
                    } else {
                        // Entries are applied in queue order and see the earlier ones. With a
                        // stored best of 60, a batch of 70 and then 65 for the same player and
                        // type gives NewBest and Kept.
                        p->result = q.changes() > 0 ? ScoreResult::NewBest : ScoreResult::Kept;
                    }
                }
                Connection::Query(*c, kCommit).step();
            } catch (...) {
                c->rollback();
                throw;
            }
        } catch (...) {
            for (PendingScore* p : batch) {
                // Results already filled in above no longer count once the batch has failed;
                // insertScore looks at error first. All entries share the same exception.
                p->error = std::current_exception();
            }
        }
    }

    ConnectionPool<Connection> pool_;
    // SQLite takes one writer at a time. Writers of this process queue here rather than in
    // SQLite's busy handler, which sleeps in growing steps and would stretch the slowest answers;
    // the busy time-out still covers another process on the same file.
    std::mutex writeMutex_;
    // Guards the queue, committingScores_ and the done flags. It is separate from writeMutex_ so
    // that scores can still be queued while a commit is running.
    std::mutex scoreQueueMutex_;
    std::condition_variable scoreBatchDone_;
    // Holds plain pointers and owns nothing; the entries belong to the waiting insertScore calls,
    // oldest first.
    std::vector<PendingScore*> scoreQueue_;
    bool committingScores_ = false;
};

} // namespace

// The schema is up to date when this returns. A failure to open or migrate leaves as an exception,
// and no storage is created.
std::unique_ptr<Storage> openSqliteStorage(const std::string& path) {
    return std::make_unique<SqliteStorage>(path);
}

} // namespace vexbolt::server
