#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "storage.h"

namespace vexbolt::server {

struct Context;

// The daily challenge: every UTC day and enemy language has one seed, the same on every server
// of a deployment (derived from the date, the language and the deployment's daily secret), and a
// board of its own on which each player's first game of the day counts.
namespace daily {

constexpr int64_t kSecondsPerDay = 86400;
// A game that started before midnight may still be counted this long into the next day.
constexpr int64_t kGraceSeconds = 600;
// Boards of this many days (today included) are kept; older ones are removed.
constexpr int64_t kKeptDays = 30;
// The score-book type name of daily scores.
constexpr const char* kBoardType = "Daily";
constexpr int kBoardRows = 100;

// Days since 1970-01-01 (UTC) of an epoch second; negative seconds round down.
int64_t dayOf(int64_t epochSecond);
// "YYYY-MM-DD" of a day number.
std::string dayText(int64_t day);
// The day number of "YYYY-MM-DD" (a real calendar date), or nothing.
std::optional<int64_t> parseDay(const std::string& text);
// A language id as the content catalogue names them: 1 to 16 of a-z, 0-9, "-" and "_".
bool validLanguage(const std::string& language);

// The challenge seed: the first 53 bits of HMAC-SHA256(secret, "YYYY-MM-DD/language"), so it
// survives a JSON number in every client. Throws std::runtime_error when the secret is empty.
uint64_t seed(const std::string& secret, int64_t day, const std::string& language);

// The secret in use: the configured one, else one kept in `dataDir`/daily_secret (made with
// random bytes on first use, readable by its owner only). A deployment of several servers must
// configure the same secret on each. Throws std::runtime_error when it cannot be read or made.
std::string resolveSecret(const std::string& configured, const std::string& dataDir);

// Why a daily score is refused, or nothing when it may be recorded: `seed` must be the seed of
// `day` and `language`, and `now` must fall on that day or within the grace after it.
std::optional<std::string> refusal(const std::string& secret, int64_t day, const std::string& language,
                                   uint64_t seed, int64_t now);

// The JSON answer of the challenge request for `day` (today or a past day) at `now`:
// {"status":true,"day","language","seed","seconds_left"} (the seconds until the next challenge
// begins) and, with `board`, "board" (rows of "rank", "point", "username", "avatar"), "total"
// and, when `own` holds the player's entry, "me" ({"rank","point"}).
std::string challengeJson(const std::string& secret, const std::string& language, int64_t day, int64_t now,
                          const DailyBoard* board);

} // namespace daily
} // namespace vexbolt::server
