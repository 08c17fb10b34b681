/*
 * Takes a daily game from the server's board to the placement of its score. A fetch first resends
 * a score kept in the settings, then asks for the board and stores its day and seed, which
 * lastKnown reads back offline. A game goes from arm into armed_, playScreenStarted moves it to
 * current_, and submit posts its score, while whenPlaced callbacks wait for placed to deliver the
 * answer. The counter submission_ ties these steps together: it rises with each play screen, so a
 * late answer to an earlier game is ignored.
 */
#include "profile/DailyChallenge.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Services.h"
#include "content/JSONUtils.h"
#include "engine/json_depth.h"
#include "engine/settings.h"
#include "engine/value.h"
#include "model/GameRandom.h"
#include "profile/GameScoreManager.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"

namespace vexbolt {

namespace {

constexpr const char* kAttemptKey = "daily.attempt";
constexpr const char* kReachedKey = "daily.reached";
constexpr const char* kPendingKey = "daily.pending";
constexpr size_t kMaxRows = 100;
constexpr int kMaxPoint = GameScoreManager::kMaxStoredScore;

// One key per language, such as "daily.last.en", so a fetch for one language leaves the last
// challenge of the others in place.
std::string lastKey(const std::string& language) {
    return "daily.last." + language;
}

// Signs and spaces fail here, though strtoll would accept them, and so does an empty string. The
// length limit keeps the later conversion in range: 18 digits stay below 10^18, while an int64_t
// reaches about 9.22 * 10^18.
bool digitsOnly(const std::string& s, size_t maxLength) {
    if (s.empty() || s.size() > maxLength) {
        return false;
    }
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// Checks the shape, not the calendar. The size test comes first, so the indexing and the substr
// calls stay inside the string.
bool plausibleDay(const std::string& day) {
    return day.size() == 10 && day[4] == '-' && day[7] == '-' && digitsOnly(day.substr(0, 4), 4) &&
           digitsOnly(day.substr(5, 2), 2) && digitsOnly(day.substr(8, 2), 2);
}

// A decimal integer held as a JSON string (the server's "%d") or a JSON integer, in 0..hi.
std::optional<int64_t> integerOf(const rapidjson::Value& v, int64_t hi) {
    // The start value -1 fails the range check below, so a value of another type ends as nullopt
    // just like a negative number or one above hi. Both 42 and "42" give 42.
    int64_t n = -1;
    if (v.IsInt64()) {
        n = v.GetInt64();
    } else if (v.IsString() && digitsOnly(v.GetString(), 18)) {
        n = std::strtoll(v.GetString(), nullptr, 10);
    }
    if (n < 0 || n > hi) {
        return std::nullopt;
    }
    return n;
}

std::optional<int64_t> member(const rapidjson::Value& obj, const char* key, int64_t hi) {
    auto it = obj.FindMember(key);
    return it == obj.MemberEnd() ? std::nullopt : integerOf(it->value, hi);
}

std::string textMember(const rapidjson::Value& obj, const char* key) {
    auto it = obj.FindMember(key);
    return it != obj.MemberEnd() && it->value.IsString() ? std::string(it->value.GetString()) : std::string();
}

// The board answer of the server, or nothing when any part of it is not as the server writes it.
std::optional<DailyChallenge::Board> parseBoard(const std::string& body, const std::string& language,
                                                int64_t now) {
    // Must come before Parse: rapidjson's default parser recurses for each nested level, so a very
    // deep body could use up the stack.
    if (!engine::jsonDepthWithin(body)) {
        return std::nullopt;
    }
    rapidjson::Document doc;
    doc.Parse(body.data(), body.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        return std::nullopt;
    }
    DailyChallenge::Board board;
    board.challenge.day = textMember(doc, "day");
    board.challenge.language = language;
    // Up to 2^53 - 1 a double holds each integer exactly. That limit has 16 digits, which is also
    // the longest seed lastKnown accepts.
    const auto seed = member(doc, "seed", (int64_t{1} << 53) - 1);
    const auto left = member(doc, "seconds_left", 86400);
    const auto total = member(doc, "total", INT32_MAX);
    auto rows = doc.FindMember("board");
    // The MemberEnd test stands before rows->value, because the end iterator must not be
    // dereferenced.
    if (!plausibleDay(board.challenge.day) || textMember(doc, "language") != language || !seed || !left ||
        !total || rows == doc.MemberEnd() || !rows->value.IsArray()) {
        return std::nullopt;
    }
    board.challenge.seed = static_cast<uint64_t>(*seed);
    // The server sends the time left, not a clock time, so a countdown against the same local
    // clock holds even when that clock is set wrong. With now at 1000 and 3600 seconds left,
    // nextAt is 4600.
    board.challenge.nextAt = now + *left;
    board.total = static_cast<int>(*total);
    for (const auto& row : rows->value.GetArray()) {
        // Rows beyond the limit are cut off before they are checked, so a malformed one there does
        // no harm, while a single malformed row before it rejects the whole board.
        if (board.rows.size() >= kMaxRows) {
            break;
        }
        if (!row.IsObject()) {
            return std::nullopt;
        }
        const auto rank = member(row, "rank", INT32_MAX);
        const auto point = member(row, "point", kMaxPoint);
        if (!rank || !point) {
            return std::nullopt;
        }
        board.rows.push_back({static_cast<int>(*rank), static_cast<int>(*point), textMember(row, "username"),
                              textMember(row, "avatar")});
    }
    // This part is optional: when it is absent or its rank is unusable, the board is still valid
    // and ownRank is 0.
    if (auto me = doc.FindMember("me"); me != doc.MemberEnd() && me->value.IsObject()) {
        board.ownRank = static_cast<int>(member(me->value, "rank", INT32_MAX).value_or(0));
        board.ownPoint = static_cast<int>(member(me->value, "point", kMaxPoint).value_or(0));
    }
    return board;
}

// The keys must match those sendPending looks up. The seed is written as a string, a form
// integerOf accepts when it is read back.
std::string pendingJson(const DailyChallenge::Game& game, int score, int letters, double seconds) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("day");
    w.String(game.day.c_str());
    w.Key("language");
    w.String(game.language.c_str());
    w.Key("seed");
    w.String(std::to_string(game.seed).c_str());
    w.Key("point");
    w.Int(score);
    w.Key("letters");
    w.Int(letters);
    w.Key("seconds");
    w.Double(seconds);
    w.EndObject();
    return buffer.GetString();
}

// Posts one daily score with the letters and seconds of its game, which the server checks it
// against; `done` gets the server's answer.
void post(const std::string& day, const std::string& language, uint64_t seed, int score, int letters,
          double seconds, ProfileServer::Reply done) {
    engine::AutoreleasePool::Scope pool;
    engine::Dictionary* extra = engine::Dictionary::create();
    extra->setObject("language", engine::StringBox::create(language));
    extra->setObject("day", engine::StringBox::create(day));
    extra->setObject("seed", engine::StringBox::create(std::to_string(seed)));
    extra->setObject("letters", engine::StringBox::create(std::to_string(letters)));
    char secondsText[32];
    std::snprintf(secondsText, sizeof secondsText, "%.3f", seconds);
    extra->setObject("seconds", engine::StringBox::create(secondsText));
    UserManager* user = UserManager::getInstance();
    GameScoreManager::sharedManager(DailyChallenge::kBoardType)
        ->pushScoreToServer(score, user->getUserID().c_str(), kAppId, DailyChallenge::kBoardType, extra,
                            std::move(done));
}

} // namespace

DailyChallenge& Services::daily() {
    if (!slots.daily) {
        slots.daily.hold(engine::autoreleased(new DailyChallenge()));
    }
    return *slots.daily;
}

DailyChallenge& DailyChallenge::shared() {
    return Services::current().daily();
}

void DailyChallenge::fetch(const std::string& language,
                           std::function<void(const std::optional<Board>&)> done) {
    // The waiting score goes out first, so the board requested afterwards can already include it.
    // The payload is built inside the callback and so uses the login as it is at that moment.
    sendPending([language, done = std::move(done)] {
        engine::AutoreleasePool::Scope pool;
        engine::Dictionary* payload = engine::Dictionary::create();
        payload->setObject("appid", engine::StringBox::create(kAppId));
        payload->setObject("language", engine::StringBox::create(language));
        UserManager* user = UserManager::getInstance();
        if (user->getIsLogin()) {
            payload->setObject("userid", engine::StringBox::create(user->getUserID()));
        }
        ProfileEnvironment::server()->post(
            "/gamevexbolt/daily/board", PayloadKey::Server,
            JSONUtils::JSONStringFromParamsDictionary(payload),
            [language, done](const ServerResponse& response) {
                const int64_t now = ProfileEnvironment::now();
                std::optional<Board> board =
                    response.accepted() ? parseBoard(response.body, language, now) : std::nullopt;
                // Only a board that parsed completely changes the store; after a failed or
                // unreadable answer the last known challenge and the time of the last contact stay
                // as they were.
                if (board) {
                    engine::SettingsStore& store = ProfileEnvironment::store();
                    store.setInt(kReachedKey, now);
                    // Written as day, space, seed, for example "2027-01-02 12345"; lastKnown
                    // splits at the first space.
                    store.setString(lastKey(language),
                                    board->challenge.day + " " + std::to_string(board->challenge.seed));
                    store.flush();
                }
                done(board);
            });
    });
}

// Checks both halves of the stored text again, so a missing or garbled value gives nothing. The
// end of the day is not stored, so nextAt stays 0 in the result.
std::optional<DailyChallenge::Challenge> DailyChallenge::lastKnown(const std::string& language) const {
    const std::string text = ProfileEnvironment::store().getString(lastKey(language));
    const size_t space = text.find(' ');
    if (space == std::string::npos || !plausibleDay(text.substr(0, space)) ||
        !digitsOnly(text.substr(space + 1), 16)) {
        return std::nullopt;
    }
    Challenge c;
    c.day = text.substr(0, space);
    c.language = language;
    c.seed = std::strtoull(text.c_str() + space + 1, nullptr, 10);
    return c;
}

int64_t DailyChallenge::lastReached() const {
    return ProfileEnvironment::store().getInt(kReachedKey, 0);
}

// One day is stored for all languages together: once a counted game has started in one language, a
// game of the same day in another is practice.
bool DailyChallenge::attemptUsed(const std::string& day) const {
    return ProfileEnvironment::store().getString(kAttemptKey) == day;
}

// Arming uses up nothing, since the attempt is marked in playScreenStarted. Arming again before a
// play screen starts just replaces the earlier game and its seed.
DailyChallenge::Game DailyChallenge::arm(const Challenge& challenge, bool practice) {
    Game game{challenge.day, challenge.language, challenge.seed, false};
    game.counted = !practice && UserManager::getInstance()->getIsLogin() && !attemptUsed(challenge.day);
    armed_ = game;
    GameRandom::armWaveStream(challenge.seed);
    return game;
}

// Raising submission_ makes placed ignore answers still on their way, and lets submit send again
// because submitted_ no longer matches. Callbacks still waiting for the old game are discarded
// without being run.
void DailyChallenge::forgetPlacement() {
    ++submission_;
    answered_ = false;
    placed_.reset();
    waiting_.clear();
}

void DailyChallenge::playScreenStarted() {
    current_ = std::move(armed_);
    // A moved-from optional still counts as holding a value, so without this reset the next play
    // screen would take the same daily game again.
    armed_.reset();
    forgetPlacement();
    GameRandom::startWaveStream();
    if (current_ && current_->counted) {
        // The day's attempt is used once its game is on the screen.
        engine::SettingsStore& store = ProfileEnvironment::store();
        store.setString(kAttemptKey, current_->day);
        store.flush();
    }
}

void DailyChallenge::whenPlaced(std::function<void(const std::optional<Placement>&)> done) {
    if (answered_) {
        done(placed_);
        return;
    }
    waiting_.push_back(std::move(done));
}

void DailyChallenge::placed(uint64_t submission, const std::optional<Placement>& placement) {
    if (submission != submission_) {
        return; // a later game is on the screen; this answer is not its own
    }
    answered_ = true;
    placed_ = placement;
    // The list is swapped out before the loop, so a callback that calls whenPlaced or starts a new
    // play screen cannot change the vector being walked. As answered_ is already set, such a
    // whenPlaced call runs its callback at once.
    std::vector<std::function<void(const std::optional<Placement>&)>> waiting;
    waiting.swap(waiting_);
    for (const auto& done : waiting) {
        done(placed_);
    }
}

void DailyChallenge::submit(int score, int letters, double seconds) {
    // On the first play screen submission_ is 2 and submitted_ is 0, so the score goes out; after
    // that both are 2 and a repeated call stops here.
    if (!current_ || !current_->counted || submitted_ == submission_) {
        return;
    }
    submitted_ = submission_;
    const Game game = *current_;
    // Kept until the server answered: a game that ends offline is sent with the next fetch.
    engine::SettingsStore& store = ProfileEnvironment::store();
    // The key holds a single score, so one still unsent from an earlier game is replaced.
    store.setString(kPendingKey, pendingJson(game, score, letters, seconds));
    store.flush();
    // Captured by value, because the member may have moved on to a later game by the time the
    // answer comes.
    const uint64_t submission = submission_;
    auto done = [self = engine::WeakRef<DailyChallenge>(this),
                 submission](const std::optional<Placement>& placement) {
        if (DailyChallenge* challenge = self.get()) {
            challenge->placed(submission, placement);
        }
    };
    post(game.day, game.language, game.seed, score, letters, seconds, [done](const ServerResponse& response) {
        if (!response.succeeded || response.status >= 500) {
            done(std::nullopt); // not reached: it stays pending
            return;
        }
        // Any status below 500 is the server's final word, a 403 as much as a 200, and clears the
        // stored score even if the body then proves unreadable.
        ProfileEnvironment::store().remove(kPendingKey);
        ProfileEnvironment::store().flush();
        rapidjson::Document doc;
        Placement placement;
        if (!engine::jsonDepthWithin(response.body) ||
            doc.Parse(response.body.data(), response.body.size()).HasParseError() || !doc.IsObject()) {
            placement.refusal = "unreadable answer";
            done(placement);
            return;
        }
        if (!response.accepted()) {
            placement.refusal = textMember(doc, "error"); // too late, or not that day's seed
            if (placement.refusal.empty()) {
                placement.refusal = "refused";
            }
            done(placement);
            return;
        }
        // HasMember goes first, because looking up a missing key with doc[] is an assertion
        // failure in rapidjson.
        placement.counted = doc.HasMember("counted") && doc["counted"].IsTrue();
        placement.rank = static_cast<int>(member(doc, "rank", INT32_MAX).value_or(0));
        placement.total = static_cast<int>(member(doc, "total", INT32_MAX).value_or(0));
        done(placement);
    });
}

// The continuation runs on each early return as well as in the reply, so fetch gets to its board
// request either way. When nobody is logged in, the stored score is left for a later call.
void DailyChallenge::sendPending(std::function<void()> then) {
    const std::string text = ProfileEnvironment::store().getString(kPendingKey);
    rapidjson::Document doc;
    if (text.empty() || !engine::jsonDepthWithin(text) ||
        doc.Parse(text.data(), text.size()).HasParseError() || !doc.IsObject() ||
        !UserManager::getInstance()->getIsLogin()) {
        then();
        return;
    }
    const auto seed = member(doc, "seed", (int64_t{1} << 53) - 1);
    const auto point = member(doc, "point", kMaxPoint);
    const std::string day = textMember(doc, "day");
    const std::string language = textMember(doc, "language");
    const int letters = static_cast<int>(member(doc, "letters", INT32_MAX).value_or(0));
    const auto seconds = doc.FindMember("seconds");
    const double played =
        seconds != doc.MemberEnd() && seconds->value.IsNumber() ? seconds->value.GetDouble() : 0;
    // Without these four values the score cannot be sent, so the record is dropped. Missing
    // letters or seconds do not stop it; they go out as 0.
    if (!seed || !point || !plausibleDay(day) || language.empty()) {
        ProfileEnvironment::store().remove(kPendingKey);
        then();
        return;
    }
    post(day, language, static_cast<uint64_t>(*seed), static_cast<int>(*point), letters, played,
         [then](const ServerResponse& response) {
             if (response.succeeded && response.status < 500) {
                 ProfileEnvironment::store().remove(kPendingKey); // taken or refused for good
                 ProfileEnvironment::store().flush();
             }
             // Runs after a failed post too: the score stays stored and the board is still
             // requested.
             then();
         });
}

std::string DailyChallenge::whenText(int64_t epochSecond) {
    const time_t t = static_cast<time_t>(epochSecond);
    // gmtime_r gives UTC whatever the device's time zone, and fills this local struct instead of a
    // shared buffer.
    struct tm utc {};
    gmtime_r(&t, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &utc);
    return text;
}

std::string DailyChallenge::countdownText(int64_t seconds) {
    if (seconds < 0) {
        seconds = 0;
    }
    char text[32];
    // Hours are neither padded nor wrapped at 24. For 11045 seconds: 11045 / 3600 is 3, 11045 / 60
    // is 184 and 184 % 60 is 4, 11045 % 60 is 5, giving "3:04:05".
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

} // namespace vexbolt
