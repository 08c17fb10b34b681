/*
 * Keeps the player's recent games as a JSON array in the settings store, works out daily goals and
 * streaks from them, and brings them in step with the game server. Adding a game loads the list,
 * appends to it and saves it together with a pending flag. That flag is cleared only once the
 * server's copy is known to equal the stored one. A pull merges both sides, saves the merge and
 * pushes it back when it differs from what the server sent.
 */
#include "profile/TypingHistory.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <map>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "SettingsKeys.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "profile/DamagedRecords.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"

namespace vexbolt {

namespace {

constexpr const char* kShownHistory = "typing history";

// Cuts from the front, so the list must be oldest first: of 53 games the first 3 go and the last
// 50 stay. The size test is needed because end minus 50 would lie before the start of a shorter
// list.
std::vector<TypingHistory::Game> newest(std::vector<TypingHistory::Game> games) {
    if (games.size() > TypingHistory::kMaxGames) {
        games.erase(games.begin(), games.end() - static_cast<std::ptrdiff_t>(TypingHistory::kMaxGames));
    }
    return games;
}

// Writes only when the flag is set, so a history that is already settled costs no flush.
void markSent() {
    engine::SettingsStore& store = ProfileEnvironment::store();
    if (store.getBool(settings_key::kTypingHistoryPending)) {
        store.setBool(settings_key::kTypingHistoryPending, false);
        store.flush();
    }
}

} // namespace

std::string TypingHistory::toJson(const std::vector<Game>& games) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartArray();
    for (const Game& g : games) {
        w.StartObject();
        w.Key("date");
        w.Int64(g.date);
        w.Key("mode");
        w.Int(g.mode);
        w.Key("score");
        w.Int(g.score);
        w.Key("accuracy");
        w.Double(g.accuracy);
        w.Key("wpm");
        w.Double(g.wordsPerMinute);
        w.EndObject();
    }
    w.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::optional<std::vector<TypingHistory::Game>> TypingHistory::parse(std::string_view json) {
    rapidjson::Document doc;
    // The iterative flag keeps rapidjson from recursing, so deep nesting cannot run the stack out.
    doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsArray()) {
        return std::nullopt;
    }
    std::vector<Game> games;
    for (const auto& item : doc.GetArray()) {
        if (!item.IsObject()) {
            continue;
        }
        // Date, mode and score must be written as whole numbers: 12.0 fails IsInt64 and drops the
        // entry. Accuracy and speed may be any number, so an accuracy of 1 is read as 1.0.
        auto integer = [&item](const char* key) { return item.HasMember(key) && item[key].IsInt64(); };
        auto number = [&item](const char* key) { return item.HasMember(key) && item[key].IsNumber(); };
        if (!integer("date") || !integer("mode") || !integer("score") || !number("accuracy") ||
            !number("wpm")) {
            continue;
        }
        const double accuracy = item["accuracy"].GetDouble();
        const double wpm = item["wpm"].GetDouble();
        // The ranges are tested in negated form so that a NaN, which fails every comparison, would
        // be refused too.
        if (!(accuracy >= 0 && accuracy <= 1) || !(wpm >= 0 && wpm < 1000)) {
            continue;
        }
        // A score outside the int range is clamped and the game kept: -5 becomes 0 and 3000000000
        // becomes 2147483647.
        games.push_back({item["date"].GetInt64(), static_cast<int>(item["mode"].GetInt64()),
                         static_cast<int>(std::clamp<int64_t>(item["score"].GetInt64(), 0, INT32_MAX)),
                         accuracy, wpm});
    }
    return games;
}

std::vector<TypingHistory::Game> TypingHistory::load() {
    engine::SettingsStore& store = ProfileEnvironment::store();
    const std::string text =
        DamagedRecords::read(store, settings_key::kTypingHistory, kShownHistory).value_or(std::string());
    if (text.empty()) {
        return {};
    }
    auto games = parse(text);
    if (!games) {
        // The text is handed over before the key is removed. With the key gone, the next load
        // takes the empty path above and does not report the same damage again.
        DamagedRecords::keepAside(store, settings_key::kTypingHistory, text,
                                  "is not a JSON array; starting a new typing history", kShownHistory);
        store.remove(settings_key::kTypingHistory);
        store.flush();
        return {};
    }
    return newest(std::move(*games));
}

void TypingHistory::save(std::vector<Game> games) {
    engine::SettingsStore& store = ProfileEnvironment::store();
    store.setString(settings_key::kTypingHistory, toJson(newest(std::move(games))));
    store.flush();
}

void TypingHistory::add(const Game& game) {
    std::vector<Game> games = load();
    games.push_back(game);
    // Set before save, whose flush then covers the flag and the list together; without the flag
    // pushPending would pass the new game by.
    ProfileEnvironment::store().setBool(settings_key::kTypingHistoryPending, true);
    save(std::move(games));
}

bool TypingHistory::isPending() {
    return ProfileEnvironment::store().getBool(settings_key::kTypingHistoryPending);
}

void TypingHistory::pushPending() {
    if (isPending()) {
        pushToServer();
    }
}

std::vector<TypingHistory::Game> TypingHistory::merge(const std::vector<Game>& a,
                                                      const std::vector<Game>& b) {
    // The entries of `a` are taken as they are. One of `b` is dropped when date, score and mode
    // all match, and then the accuracy and speed of `a` stand. The search runs over the growing
    // list, so repeats inside `b` collapse as well.
    std::vector<Game> all = a;
    for (const Game& g : b) {
        const bool known = std::any_of(all.begin(), all.end(), [&](const Game& x) {
            return x.date == g.date && x.score == g.score && x.mode == g.mode;
        });
        if (!known) {
            all.push_back(g);
        }
    }
    // The cap below cuts from the front and so needs date order; the stable sort leaves games with
    // equal dates in the order they were collected.
    std::stable_sort(all.begin(), all.end(), [](const Game& x, const Game& y) { return x.date < y.date; });
    return newest(std::move(all));
}

namespace {

// The local calendar day of epoch seconds `date`.
int64_t localDay(int64_t date) {
    const time_t t = static_cast<time_t>(date);
    std::tm local{};
    localtime_r(&t, &local);
    // Adding the zone's offset makes the day change at local midnight. Integer division rounds
    // toward zero, so negative values are shifted first: -1 gives -86400 / 86400 = -1, the day
    // before day 0.
    const int64_t shifted = date + static_cast<int64_t>(local.tm_gmtoff);
    return shifted >= 0 ? shifted / 86400 : (shifted - 86399) / 86400;
}

} // namespace

std::vector<TypingHistory::Game> TypingHistory::typedGames(const std::vector<Game>& games) {
    std::vector<Game> typed;
    std::copy_if(games.begin(), games.end(), std::back_inserter(typed),
                 [](const Game& g) { return g.accuracy > 0 || g.wordsPerMinute > 0; });
    return typed;
}

TypingHistory::DailyGoal TypingHistory::dailyGoal(const std::vector<Game>& games, int goal, int64_t now) {
    DailyGoal out;
    out.goal = std::max(1, goal);
    std::map<int64_t, int> perDay;
    for (const Game& g : typedGames(games)) {
        perDay[localDay(g.date)] += 1;
    }
    const int64_t today = localDay(now);
    out.today = perDay.count(today) != 0 ? perDay[today] : 0;
    // An open goal today does not break the streak, since counting then starts at yesterday. With
    // a goal of 3, one game today, 3 yesterday, 4 the day before and 1 before that, the streak is
    // 2.
    int64_t day = out.today >= out.goal ? today : today - 1;
    while (perDay.count(day) != 0 && perDay[day] >= out.goal) {
        ++out.streak;
        --day;
    }
    return out;
}

int TypingHistory::dailyGoalGames() {
    const int64_t goal = ProfileEnvironment::store().getInt(settings_key::kDailyGoalGames, kDefaultDailyGoal);
    // A stored goal out of range falls back to the default instead of being clamped: 150 reads as
    // 3, although setDailyGoalGames would turn 150 into 99 when storing it.
    return goal >= 1 && goal <= 99 ? static_cast<int>(goal) : kDefaultDailyGoal;
}

void TypingHistory::setDailyGoalGames(int games) {
    engine::SettingsStore& store = ProfileEnvironment::store();
    store.setInt(settings_key::kDailyGoalGames, std::clamp(games, 1, 99));
    store.flush();
}

namespace {

// `history` must already be valid JSON, because RawValue copies it in without quoting or checking.
// A null history or an empty secret leaves its member out.
std::string userPayload(const std::string& userId, const std::string* history,
                        const std::string& secret = {}) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("userid");
    w.String(userId.c_str());
    if (!secret.empty()) {
        w.Key("secret");
        w.String(secret.c_str());
    }
    if (history != nullptr) {
        w.Key("history");
        w.RawValue(history->data(), history->size(), rapidjson::kArrayType);
    }
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace

void TypingHistory::pushToServer() {
    UserManager* user = UserManager::getInstance();
    if (!user->getIsLogin()) {
        return;
    }
    const std::string history = toJson(load());
    // The sent text is captured by value because the reply may run long after this method has
    // returned. Comparing it with a fresh load shows whether the list changed meanwhile; if so the
    // flag stays and pushPending sends again.
    ProfileEnvironment::server()->post("/gamevexbolt/typing/update", PayloadKey::User,
                                       userPayload(user->getUserID(), &history, user->getSecret()),
                                       [history](const ServerResponse& response) {
                                           // A game added meanwhile is still unsent.
                                           if (response.accepted() && toJson(load()) == history) {
                                               markSent();
                                           }
                                       });
}

void TypingHistory::pullFromServer() {
    UserManager* user = UserManager::getInstance();
    if (!user->getIsLogin()) {
        return;
    }
    ProfileEnvironment::server()->post(
        "/gamevexbolt/typing/get", PayloadKey::User, userPayload(user->getUserID(), nullptr),
        [](const ServerResponse& response) {
            if (!response.usable()) {
                return;
            }
            rapidjson::Document doc;
            doc.Parse<rapidjson::kParseIterativeFlag>(response.body.data(), response.body.size());
            if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("history") ||
                !doc["history"].IsArray()) {
                engine::logWarning("typing history: the server's answer holds no history; ignored");
                return;
            }
            // The array is written back to text so that parse can put the server's entries through
            // the same checks as stored ones.
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
            doc["history"].Accept(w);
            const auto server = parse(std::string_view(buffer.GetString(), buffer.GetSize()));
            if (!server) {
                return;
            }
            const std::vector<Game> local = load();
            const std::vector<Game> merged = merge(local, *server);
            // Saved before the comparison because pushToServer sends what the store holds, not
            // this variable.
            save(merged);
            // The comparison includes order, so a server list holding the same games in another
            // order is also replaced by the merge.
            if (merged != *server) {
                pushToServer();
            } else {
                markSent();
            }
        });
}

} // namespace vexbolt
