#include "profile/TypingHistory.h"

#include <algorithm>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "SettingsKeys.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"

namespace vexbolt {

namespace {

std::vector<TypingHistory::Game> newest(std::vector<TypingHistory::Game> games) {
    if (games.size() > TypingHistory::kMaxGames) {
        games.erase(games.begin(), games.end() - static_cast<std::ptrdiff_t>(TypingHistory::kMaxGames));
    }
    return games;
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
    doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsArray()) {
        return std::nullopt;
    }
    std::vector<Game> games;
    for (const auto& item : doc.GetArray()) {
        if (!item.IsObject()) {
            continue;
        }
        auto integer = [&item](const char* key) { return item.HasMember(key) && item[key].IsInt64(); };
        auto number = [&item](const char* key) { return item.HasMember(key) && item[key].IsNumber(); };
        if (!integer("date") || !integer("mode") || !integer("score") || !number("accuracy") ||
            !number("wpm")) {
            continue;
        }
        const double accuracy = item["accuracy"].GetDouble();
        const double wpm = item["wpm"].GetDouble();
        if (!(accuracy >= 0 && accuracy <= 1) || !(wpm >= 0 && wpm < 1000)) {
            continue;
        }
        games.push_back({item["date"].GetInt64(), static_cast<int>(item["mode"].GetInt64()),
                         static_cast<int>(std::clamp<int64_t>(item["score"].GetInt64(), 0, INT32_MAX)),
                         accuracy, wpm});
    }
    return games;
}

std::vector<TypingHistory::Game> TypingHistory::load() {
    const std::string text = ProfileEnvironment::store().getString(settings_key::kTypingHistory);
    if (text.empty()) {
        return {};
    }
    auto games = parse(text);
    if (!games) {
        engine::logWarning("typing history: the record is not a JSON array; starting a new one");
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
    save(std::move(games));
}

std::vector<TypingHistory::Game> TypingHistory::merge(const std::vector<Game>& a,
                                                      const std::vector<Game>& b) {
    std::vector<Game> all = a;
    for (const Game& g : b) {
        const bool known = std::any_of(all.begin(), all.end(), [&](const Game& x) {
            return x.date == g.date && x.score == g.score && x.mode == g.mode;
        });
        if (!known) {
            all.push_back(g);
        }
    }
    std::stable_sort(all.begin(), all.end(), [](const Game& x, const Game& y) { return x.date < y.date; });
    return newest(std::move(all));
}

namespace {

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
    ProfileEnvironment::server()->post("/gamevexbolt/typing/update", PayloadKey::User,
                                       userPayload(user->getUserID(), &history, user->getSecret()),
                                       [](const ServerResponse&) {});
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
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
            doc["history"].Accept(w);
            const auto server = parse(std::string_view(buffer.GetString(), buffer.GetSize()));
            if (!server) {
                return;
            }
            const std::vector<Game> local = load();
            const std::vector<Game> merged = merge(local, *server);
            save(merged);
            if (merged != *server) {
                pushToServer();
            }
        });
}

} // namespace vexbolt
