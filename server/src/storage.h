#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexbolt::server {

struct PlayerRecord {
    std::string userId;
    std::string userName; // as sent by the game (percent-encoded)
    std::string avatar;
    std::string email;
};

struct ScoreEntry {
    std::string type;
    int64_t point = 0;
};

struct TopEntry {
    int64_t point = 0;
    std::string userId;
    std::string userName;
    std::string avatar;
};

enum class ScoreResult { NewBest, Kept, UnknownPlayer };

// A verified store purchase: its order id, what was bought, by which player, for how much.
struct OrderRecord {
    std::string orderId;
    std::string productId;
    std::string player;
    int64_t amount = 0;
};

// New: the order was recorded now. Pending: the same player recorded it before and has not
// acknowledged the credit yet (its first answer may have been lost). Delivered: the player
// acknowledged it. OtherBuyer: another player (or an install of an older server) holds it.
enum class OrderResult { New, Pending, Delivered, OtherBuyer };

// One row of a daily board: its place (1 first), the score and who reached it.
struct DailyEntry {
    int64_t rank = 0;
    int64_t point = 0;
    std::string userId;
    std::string userName;
    std::string avatar;
};

// A day's board of one language: the first rows, how many players are on it, and one player's
// own entry (even outside the rows).
struct DailyBoard {
    std::vector<DailyEntry> rows;
    int64_t total = 0;
    std::optional<DailyEntry> own;
};

// Counted: the player's first daily score of the day, now on the board. Practice: the player has
// a counted score of that day already (in any language); nothing changed.
enum class DailyResult { Counted, Practice, UnknownPlayer };

// The database could not do what was asked (unreachable, I/O error, locked too long). The request
// fails with a server error and nothing is changed.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Players, profiles and best scores. Every operation is one atomic change (or one read) in the
// database itself, so several server processes may share one database. Implementations are safe
// to call from many threads at once. Failures throw StorageError.
class Storage {
public:
    virtual ~Storage() = default;

    // The SHA-256 (hex) of the player's secret: nothing for an unknown player, empty for a player
    // stored before players had secrets.
    virtual std::optional<std::string> secretHash(const std::string& userId) = 0;
    // Adds a new player with the secret's hash; false (nothing changed) when the id exists.
    virtual bool addPlayer(const PlayerRecord& player, const std::string& secretHash, int64_t now) = 0;
    // Gives a player without a secret the secret's hash; false when the player has one (or none
    // exists). One statement, so two registrations at once cannot both claim it.
    virtual bool claimSecret(const std::string& userId, const std::string& secretHash) = 0;
    // Replaces name, avatar and e-mail of an existing player.
    virtual void updatePlayer(const PlayerRecord& player) = 0;
    // The player's stored best score of each ranking type.
    virtual std::vector<ScoreEntry> playerScores(const std::string& userId) = 0;
    // Removes the player with the profile, scores and typing history, in one transaction. The
    // player's orders stay, so a receipt is never credited twice.
    virtual void deletePlayer(const std::string& userId) = 0;
    virtual std::optional<PlayerRecord> player(const std::string& userId) = 0;

    // Replaces the stored profile with `record` (kept byte for byte).
    virtual void putProfile(const std::string& userId, const std::string& record, double dataVersion,
                            int64_t now) = 0;
    virtual std::optional<std::string> profile(const std::string& userId) = 0;

    // Keeps the higher of the stored best and `point` for the player and type; a new best records
    // `now` as the time it was reached.
    virtual ScoreResult insertScore(const std::string& userId, const std::string& type, int64_t point,
                                    int64_t now) = 0;
    // Best first; equal scores in the order they were reached.
    virtual std::vector<TopEntry> topList(const std::string& type, int limit) = 0;
    // The player's best of `type`, when there is one (an empty list otherwise).
    virtual std::vector<ScoreEntry> scores(const std::string& userId, const std::string& type) = 0;

    // Records the order once: the first caller for an order id wins inside the database, so a
    // receipt credits at most one player however many servers see it at the same time.
    virtual OrderResult recordOrder(const OrderRecord& order, int64_t now) = 0;
    // Marks the player's order delivered; false when the player holds no such order.
    virtual bool acknowledgeOrder(const std::string& orderId, const std::string& player) = 0;

    // The player's typing history (a JSON array as the game keeps it) replaces the stored one.
    virtual void putTypingHistory(const std::string& userId, const std::string& history, int64_t now) = 0;
    virtual std::optional<std::string> typingHistory(const std::string& userId) = 0;

    // A small read that proves the database answers; throws StorageError naming the problem.
    virtual void ping() = 0;

    // `limit` rows of the list of `type` from row `offset` (0 is the best), in the order of
    // topList().
    virtual std::vector<TopEntry> topListPage(const std::string& type, int64_t offset, int limit) = 0;
    // The player's place in the list of `type` (1 is the best), when they have a score there.
    virtual std::optional<int64_t> rankOf(const std::string& userId, const std::string& type) = 0;

    // Records the player's score of `day` (days since 1970-01-01) on the board of `language`,
    // once per player and day: the first caller wins inside the database. Boards of days before
    // `oldestKeptDay` are removed.
    virtual DailyResult insertDailyScore(int64_t day, const std::string& language, const std::string& userId,
                                         int64_t point, int64_t now, int64_t oldestKeptDay) = 0;
    // The board of `day` and `language`: best first, equal scores in the order they were reached;
    // `own` is the entry of `userId` when it is on the board.
    virtual DailyBoard dailyBoard(int64_t day, const std::string& language, int limit,
                                  const std::string& userId) = 0;
    // The languages whose board of `day` holds a score, in order of their ids.
    virtual std::vector<std::string> dailyLanguages(int64_t day) = 0;
};

// Opens the database named by `url` ("sqlite:PATH" or "postgresql://..."/"postgres://...") and
// applies the migrations it lacks. Throws StorageError naming the problem.
std::unique_ptr<Storage> openStorage(const std::string& url);

std::unique_ptr<Storage> openSqliteStorage(const std::string& path);
std::unique_ptr<Storage> openPostgresStorage(const std::string& conninfo);

// The SQL dialects of the two backends.
enum class Dialect { Sqlite, Postgres };

// Where a table's `seq` column (the order in which equal scores were reached) takes its next
// number from, which the two backends make differently: SQLite takes one past the highest, found
// through an index on the column; PostgreSQL takes it from a sequence.
struct SeqCounter {
    const char* table;
    const char* sqliteIndex;
    const char* postgresSequence;
};

// A numbered schema change, written once for both backends: `sql` in the SQL they share, then
// what each makes for `counters` in its own dialect.
struct Migration {
    int number;
    const char* sql;
    std::vector<SeqCounter> counters;
};
// Oldest first.
const std::vector<Migration>& migrations();
// The statements of `migration` in `dialect`.
std::string migrationSql(const Migration& migration, Dialect dialect);
// The table that records the applied migrations, in the SQL both backends share.
extern const char* const kSchemaMigrationsTable;
// Throws StorageError when `newest`, the highest migration a database has, is one this server does
// not know: a newer server made it, and this one could misread or damage its data.
void refuseNewerSchema(int newest);

} // namespace vexbolt::server
