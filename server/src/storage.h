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

// A verified store purchase: its order id, what was bought, by which install, for how much.
struct OrderRecord {
    std::string orderId;
    std::string productId;
    std::string device;
    int64_t amount = 0;
};

// New: the order was recorded now. SameBuyer: it was recorded before for the same install (an
// answer that got lost, sent again). OtherBuyer: another install used the receipt already.
enum class OrderResult { New, SameBuyer, OtherBuyer };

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

    // Adds the player or updates name, avatar and e-mail (the first-seen time is kept); returns
    // the player's stored best score of each ranking type.
    virtual std::vector<ScoreEntry> registerPlayer(const PlayerRecord& player, int64_t now) = 0;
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
    // receipt credits at most one install however many servers see it at the same time.
    virtual OrderResult recordOrder(const OrderRecord& order, int64_t now) = 0;

    // The player's typing history (a JSON array as the game keeps it) replaces the stored one.
    virtual void putTypingHistory(const std::string& userId, const std::string& history, int64_t now) = 0;
    virtual std::optional<std::string> typingHistory(const std::string& userId) = 0;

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

// The numbered schema changes, oldest first, in the SQL of each backend.
struct Migration {
    int number;
    const char* sqlite;
    const char* postgres;
};
const std::vector<Migration>& migrations();

} // namespace vexbolt::server
