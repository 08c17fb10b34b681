#include "handlers.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include <zip.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "content/Cryptor.h"
#include "content/PayloadCodec.h"
#include "content/StoreReceipt.h"
#include "daily.h"

namespace vexbolt::server {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

constexpr size_t kMaxBodyBytes = 64 * 1024;
constexpr size_t kMaxIdBytes = 256;
constexpr size_t kMaxUrlBytes = 2048;
constexpr int64_t kMaxPoint = 100000;
constexpr int kTopRows = 100;
constexpr size_t kMaxReceiptBytes = 4096;
const std::array<const char*, 3> kRankingTypes = {"TimeAttack", "Survey", "Speed"};

void writeString(Writer& w, const std::string& s) {
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

void sendJson(httplib::Response& res, const rapidjson::StringBuffer& buffer) {
    res.set_content(buffer.GetString(), buffer.GetSize(), "application/json");
}

// {"status":true} plus whatever `members` writes.
template <class F> void sendStatusObject(httplib::Response& res, F members) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("status");
    w.Bool(true);
    members(w);
    w.EndObject();
    sendJson(res, buffer);
}

// A decoded request payload: a JSON object whose members are read with strict types.
class Payload {
public:
    explicit Payload(std::string json) : json_(std::move(json)) {
        doc_.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(json_.data(),
                                                                                           json_.size());
        if (doc_.HasParseError()) {
            throw BadRequest("payload is not JSON");
        }
        if (!doc_.IsObject()) {
            throw BadRequest("payload is not a JSON object");
        }
    }

    const std::string& json() const { return json_; }

    bool has(const char* key) const { return doc_.HasMember(key); }

    // A string member of at most `maxBytes` bytes, holding no zero byte.
    std::string text(const char* key, size_t maxBytes = kMaxIdBytes, bool allowEmpty = true) const {
        auto it = doc_.FindMember(key);
        if (it == doc_.MemberEnd()) {
            throw BadRequest(std::string("missing \"") + key + "\"");
        }
        if (!it->value.IsString()) {
            throw BadRequest(std::string("\"") + key + "\" must be a string");
        }
        std::string s(it->value.GetString(), it->value.GetStringLength());
        if (s.size() > maxBytes) {
            throw BadRequest(std::string("\"") + key + "\" is longer than " + std::to_string(maxBytes) +
                             " bytes");
        }
        if (!allowEmpty && s.empty()) {
            throw BadRequest(std::string("\"") + key + "\" is empty");
        }
        if (s.find('\0') != std::string::npos) {
            throw BadRequest(std::string("\"") + key + "\" holds a zero byte");
        }
        return s;
    }

    std::string userId() const { return text("userid", kMaxIdBytes, false); }

    // A decimal integer, as a string of digits (the game's "%d") or a JSON integer, in lo..hi.
    int64_t integer(const char* key, int64_t lo, int64_t hi) const {
        auto it = doc_.FindMember(key);
        if (it == doc_.MemberEnd()) {
            throw BadRequest(std::string("missing \"") + key + "\"");
        }
        int64_t v = 0;
        bool ok = false;
        if (it->value.IsInt64()) {
            v = it->value.GetInt64();
            ok = true;
        } else if (it->value.IsString()) {
            const std::string s(it->value.GetString(), it->value.GetStringLength());
            ok = !s.empty() && s.size() <= 18;
            size_t i = s[0] == '-' ? 1 : 0;
            ok = ok && i < s.size();
            for (; ok && i < s.size(); ++i) {
                ok = s[i] >= '0' && s[i] <= '9';
            }
            if (ok) {
                v = std::strtoll(s.c_str(), nullptr, 10);
            }
        }
        if (!ok) {
            throw BadRequest(std::string("\"") + key + "\" must be a decimal integer");
        }
        if (v < lo || v > hi) {
            throw BadRequest(std::string("\"") + key + "\" must be from " + std::to_string(lo) + " to " +
                             std::to_string(hi));
        }
        return v;
    }

    // A decimal number, as text ("%f") or a JSON number.
    double number(const char* key) const {
        auto it = doc_.FindMember(key);
        if (it == doc_.MemberEnd()) {
            throw BadRequest(std::string("missing \"") + key + "\"");
        }
        double v = 0;
        bool ok = false;
        if (it->value.IsNumber()) {
            v = it->value.GetDouble();
            ok = true;
        } else if (it->value.IsString() && it->value.GetStringLength() > 0 &&
                   it->value.GetStringLength() < 64) {
            const std::string s(it->value.GetString(), it->value.GetStringLength());
            char* end = nullptr;
            errno = 0;
            v = std::strtod(s.c_str(), &end);
            ok = errno == 0 && end == s.c_str() + s.size() && !std::isspace(static_cast<unsigned char>(s[0]));
        }
        if (!ok || !std::isfinite(v)) {
            throw BadRequest(std::string("\"") + key + "\" must be a decimal number");
        }
        return v;
    }

    std::string rankingType() const {
        std::string t = text("type");
        for (const char* known : kRankingTypes) {
            if (t == known) {
                return t;
            }
        }
        throw BadRequest("unknown ranking type");
    }

    void checkAppId(const Context& ctx) const {
        if (text("appid") != ctx.config.appId) {
            throw BadRequest("unknown appid");
        }
    }

private:
    std::string json_;
    rapidjson::Document doc_;
};

void writeScores(Writer& w, const std::vector<ScoreEntry>& scores) {
    w.StartArray();
    for (const ScoreEntry& s : scores) {
        w.StartObject();
        w.Key("type");
        writeString(w, s.type);
        w.Key("point");
        writeString(w, std::to_string(s.point));
        w.EndObject();
    }
    w.EndArray();
}

// --- the game's payload endpoints ---------------------------------------------------------------

void insertUser(Context& ctx, const Payload& p, httplib::Response& res) {
    p.checkAppId(ctx);
    PlayerRecord player{p.userId(), p.text("username"), p.text("avatar", kMaxUrlBytes), p.text("email")};
    const auto scores = ctx.storage.registerPlayer(player, nowSeconds());
    ctx.topLists.dropAll(); // the name or avatar in a list may have changed
    sendStatusObject(res, [&](Writer& w) {
        w.Key("data");
        writeScores(w, scores);
    });
}

void updateProfile(Context& ctx, const Payload& p, httplib::Response& res) {
    ctx.storage.putProfile(p.userId(), p.json(), p.number("dataversion"), nowSeconds());
    sendStatusObject(res, [](Writer&) {});
}

void getProfile(Context& ctx, const Payload& p, httplib::Response& res) {
    const auto record = ctx.storage.profile(p.userId());
    sendStatusObject(res, [&](Writer& w) {
        if (record) {
            w.Key("data");
            // Stored only after it parsed as a JSON object, so it goes back as it came.
            w.RawValue(record->data(), record->size(), rapidjson::kObjectType);
        }
        w.Key("servertime");
        writeString(w, std::to_string(nowSeconds()));
    });
}

void getPoint(Context& ctx, const Payload& p, httplib::Response& res) {
    p.checkAppId(ctx);
    const std::string type = p.rankingType();
    if (p.has("userid")) {
        rapidjson::StringBuffer buffer;
        Writer w(buffer);
        writeScores(w, ctx.storage.scores(p.userId(), type));
        sendJson(res, buffer);
        return;
    }
    if (auto cached = ctx.topLists.find(type)) {
        res.set_content(std::move(*cached), "application/json");
        return;
    }
    const uint64_t generation = ctx.topLists.generation();
    const auto rows = ctx.storage.topList(type, kTopRows);
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartArray();
    for (const TopEntry& row : rows) {
        w.StartObject();
        w.Key("point");
        writeString(w, std::to_string(row.point));
        w.Key("username");
        writeString(w, row.userName);
        w.Key("avatar");
        writeString(w, row.avatar);
        w.EndObject();
    }
    w.EndArray();
    std::string json(buffer.GetString(), buffer.GetSize());
    ctx.topLists.store(type, json, rows, generation);
    res.set_content(std::move(json), "application/json");
}

// --- the daily challenge ------------------------------------------------------------------------

std::string dailyLanguage(const std::string& language) {
    if (!daily::validLanguage(language)) {
        throw BadRequest("\"language\" must be a language id");
    }
    return language;
}

// The board day asked for ("day", default today): one of the kept days, never a day to come, so
// no seed is known before its day.
int64_t boardDay(const Context& ctx, const std::string& text) {
    const int64_t today = daily::dayOf(ctx.now());
    if (text.empty()) {
        return today;
    }
    const auto day = daily::parseDay(text);
    if (!day || *day > today || *day <= today - daily::kKeptDays) {
        throw BadRequest("\"day\" must be a date YYYY-MM-DD of the last 30 days");
    }
    return *day;
}

// A daily challenge score, sent like any score with the type "Daily" plus "language", "day" and
// "seed": counted once per player and day, only with that day's seed and on that day (or within
// the grace after it). Answers whether it counted and the player's place on that day's board.
void insertDailyPoint(Context& ctx, const Payload& p, httplib::Response& res) {
    const std::string userId = p.userId();
    const int64_t point = p.integer("point", 0, kMaxPoint);
    const std::string language = dailyLanguage(p.text("language"));
    const auto day = daily::parseDay(p.text("day"));
    if (!day) {
        throw BadRequest("\"day\" must be a date YYYY-MM-DD");
    }
    const int64_t seed = p.integer("seed", 0, (int64_t{1} << 53) - 1);
    const int64_t now = ctx.now();
    if (auto why = daily::refusal(ctx.dailySecret, *day, language, static_cast<uint64_t>(seed), now)) {
        throw BadRequest(*why);
    }
    const DailyResult result = ctx.storage.insertDailyScore(*day, language, userId, point, now,
                                                            daily::dayOf(now) - daily::kKeptDays + 1);
    if (result == DailyResult::UnknownPlayer) {
        throw BadRequest("userid is not registered");
    }
    const DailyBoard board = ctx.storage.dailyBoard(*day, language, 0, userId);
    sendStatusObject(res, [&](Writer& w) {
        w.Key("best");
        w.Bool(result == DailyResult::Counted);
        w.Key("counted");
        w.Bool(result == DailyResult::Counted);
        w.Key("total");
        w.Int64(board.total);
        if (board.own) {
            w.Key("rank");
            w.Int64(board.own->rank);
            w.Key("point");
            writeString(w, std::to_string(board.own->point));
        }
    });
}

// The challenge of a language with its board and, with "userid", the player's own place.
void dailyBoard(Context& ctx, const Payload& p, httplib::Response& res) {
    p.checkAppId(ctx);
    const std::string language = dailyLanguage(p.text("language"));
    const int64_t day = boardDay(ctx, p.has("day") ? p.text("day") : std::string());
    const std::string userId = p.has("userid") ? p.userId() : std::string();
    const DailyBoard board = ctx.storage.dailyBoard(day, language, daily::kBoardRows, userId);
    res.set_content(daily::challengeJson(ctx.dailySecret, language, day, ctx.now(), &board),
                    "application/json");
}

void insertPoint(Context& ctx, const Payload& p, httplib::Response& res) {
    p.checkAppId(ctx);
    if (p.text("type") == daily::kBoardType) {
        insertDailyPoint(ctx, p, res);
        return;
    }
    const std::string userId = p.userId();
    const int64_t point = p.integer("point", 0, kMaxPoint);
    const std::string type = p.rankingType();
    const ScoreResult result = ctx.storage.insertScore(userId, type, point, nowSeconds());
    if (result == ScoreResult::UnknownPlayer) {
        throw BadRequest("userid is not registered");
    }
    if (result == ScoreResult::NewBest) {
        ctx.topLists.scoreChanged(type, point);
    }
    sendStatusObject(res, [&](Writer& w) {
        w.Key("best");
        w.Bool(result == ScoreResult::NewBest);
    });
}

// --- typing statistics ---------------------------------------------------------------------------

constexpr size_t kMaxHistoryGames = 50;

// Keeps the player's last games as the game sends them: an array of at most 50 objects with a
// numeric "date", "mode", "score", "accuracy" (0..1) and "wpm", stored in the server's own
// compact form so nothing but those members is kept.
void updateTypingHistory(Context& ctx, const Payload& p, httplib::Response& res) {
    const std::string userId = p.userId();
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(p.json().data(), p.json().size());
    auto history = doc.FindMember("history");
    if (history == doc.MemberEnd() || !history->value.IsArray()) {
        throw BadRequest("\"history\" must be an array");
    }
    if (history->value.Size() > kMaxHistoryGames) {
        throw BadRequest("\"history\" holds more than 50 games");
    }
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartArray();
    for (const auto& game : history->value.GetArray()) {
        auto number = [&game](const char* key) {
            return game.IsObject() && game.HasMember(key) && game[key].IsNumber();
        };
        if (!number("date") || !number("mode") || !number("score") || !number("accuracy") || !number("wpm")) {
            throw BadRequest("a game of \"history\" lacks a number");
        }
        const double accuracy = game["accuracy"].GetDouble();
        const double wpm = game["wpm"].GetDouble();
        if (!game["date"].IsInt64() || !game["mode"].IsInt() || !game["score"].IsInt() || !(accuracy >= 0) ||
            !(accuracy <= 1) || !(wpm >= 0) || !(wpm < 1000)) {
            throw BadRequest("a game of \"history\" is out of range");
        }
        w.StartObject();
        w.Key("date");
        w.Int64(game["date"].GetInt64());
        w.Key("mode");
        w.Int(game["mode"].GetInt());
        w.Key("score");
        w.Int(game["score"].GetInt());
        w.Key("accuracy");
        w.Double(accuracy);
        w.Key("wpm");
        w.Double(wpm);
        w.EndObject();
    }
    w.EndArray();
    ctx.storage.putTypingHistory(userId, std::string(buffer.GetString(), buffer.GetSize()), nowSeconds());
    sendStatusObject(res, [](Writer&) {});
}

void getTypingHistory(Context& ctx, const Payload& p, httplib::Response& res) {
    const auto history = ctx.storage.typingHistory(p.userId());
    sendStatusObject(res, [&](Writer& w) {
        w.Key("history");
        const std::string text = history.value_or("[]");
        w.RawValue(text.data(), text.size(), rapidjson::kArrayType);
    });
}

// --- store purchases -----------------------------------------------------------------------------

// The market packs of the content catalogue: product id to the gems it gives, read from the model
// package being served, so the server sells exactly what the game shows.
std::map<std::string, int64_t> gemPacks(const Context& ctx) {
    const std::string zipPath = ctx.config.packagesDir + "/model.zip";
    int code = 0;
    zip_t* archive = zip_open(zipPath.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        throw std::runtime_error("no model package at " + zipPath);
    }
    std::string hex;
    if (zip_file_t* file = zip_fopen(archive, "models/ShopModel.json", 0)) {
        char chunk[4096];
        zip_int64_t n = 0;
        while ((n = zip_fread(file, chunk, sizeof chunk)) > 0 && hex.size() < kMaxBodyBytes * 16) {
            hex.append(chunk, static_cast<size_t>(n));
        }
        zip_fclose(file);
    }
    zip_close(archive);
    const std::string json = Cryptor::decryptAES128(ctx.config.contentKey, hex);
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("gem") || !doc["gem"].IsArray()) {
        throw std::runtime_error("the model package holds no readable gem packs");
    }
    std::map<std::string, int64_t> packs;
    for (const auto& pack : doc["gem"].GetArray()) {
        if (pack.IsObject() && pack.HasMember("product_id") && pack["product_id"].IsString() &&
            pack.HasMember("value") && pack["value"].IsInt() && pack["value"].GetInt() > 0) {
            packs[pack["product_id"].GetString()] = pack["value"].GetInt();
        }
    }
    return packs;
}

// Checks a store receipt and credits it once: the signature under the store's key, the product
// among the gem packs, the order id never used by another install. Answers the gems to credit;
// a repeat from the buying install (whose first answer was lost) gets the same amount again with
// "repeat" true, and the game credits it only while the receipt is still pending there.
void verifyReceipt(Context& ctx, const Payload& p, httplib::Response& res) {
    if (ctx.config.storeVerificationKey.empty() || ctx.config.contentKey.empty()) {
        throw std::runtime_error("the store verification key or the content key is not configured");
    }
    const std::string text = p.text("receipt", kMaxReceiptBytes, false);
    const std::string signature = p.text("signature", kMaxReceiptBytes, false);
    const std::string device = p.text("device", kMaxIdBytes, false);
    std::string why;
    if (!StoreSignature::verify(ctx.config.storeVerificationKey, text, signature, &why)) {
        throw BadRequest("receipt refused: " + why);
    }
    auto receipt = StoreReceipt::fromJson(text, &why);
    if (!receipt) {
        throw BadRequest(why);
    }
    const auto packs = gemPacks(ctx);
    auto pack = packs.find(receipt->productId);
    if (pack == packs.end()) {
        throw BadRequest("receipt refused: unknown product");
    }
    const OrderResult result =
        ctx.storage.recordOrder({receipt->orderId, receipt->productId, device, pack->second}, nowSeconds());
    if (result == OrderResult::OtherBuyer) {
        throw BadRequest("receipt refused: already used");
    }
    sendStatusObject(res, [&](Writer& w) {
        w.Key("amount");
        w.Int64(pack->second);
        w.Key("orderid");
        writeString(w, receipt->orderId);
        w.Key("repeat");
        w.Bool(result == OrderResult::SameBuyer);
    });
}

// --- start-up endpoints (query parameters) -------------------------------------------------------

std::string param(const httplib::Request& req, const char* name) {
    if (!req.has_param(name)) {
        throw BadRequest(std::string("missing query parameter \"") + name + "\"");
    }
    std::string v = req.get_param_value(name);
    if (v.size() > kMaxIdBytes) {
        throw BadRequest(std::string("query parameter \"") + name + "\" is too long");
    }
    return v;
}

void checkAppParam(const Context& ctx, const httplib::Request& req) {
    if (param(req, "appid") != ctx.config.appId) {
        throw BadRequest("unknown appid");
    }
}

void updateCheck(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    const std::string platform = param(req, "platform");
    const std::string version = param(req, "version");
    checkAppParam(ctx, req);
    UpdateRule rule;
    rule.version = version;
    if (auto p = ctx.config.updates.find(platform); p != ctx.config.updates.end()) {
        if (auto v = p->second.find(version); v != p->second.end()) {
            rule = v->second;
        } else if (auto any = p->second.find("*"); any != p->second.end()) {
            rule = any->second;
        }
    }
    sendStatusObject(res, [&](Writer& w) {
        w.Key("data");
        w.StartObject();
        w.Key("status");
        w.Int(rule.status);
        w.Key("version");
        writeString(w, rule.version);
        w.Key("url");
        writeString(w, rule.url);
        w.Key("content");
        writeString(w, rule.content);
        w.EndObject();
    });
}

void adRules(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    param(req, "platform");
    checkAppParam(ctx, req);
    sendStatusObject(res, [&](Writer& w) {
        w.Key("data");
        w.RawValue(ctx.config.adRulesJson.data(), ctx.config.adRulesJson.size(), rapidjson::kArrayType);
    });
}

// The day's challenge of a language: its seed, the day and the seconds until the next one, with
// the board (no player's own place: that is asked through the payload endpoint).
void dailyChallenge(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    const std::string language = dailyLanguage(param(req, "language"));
    const int64_t day = boardDay(ctx, req.has_param("day") ? param(req, "day") : std::string());
    const DailyBoard board = ctx.storage.dailyBoard(day, language, daily::kBoardRows, std::string());
    res.set_content(daily::challengeJson(ctx.dailySecret, language, day, ctx.now(), &board),
                    "application/json");
}

void packageCheck(Context&, const httplib::Request& req, httplib::Response& res) {
    const std::string base = publicBaseUrl(req) + "packages/";
    sendStatusObject(res, [&](Writer& w) {
        for (const char* name : {"model", "resource"}) {
            w.Key(name);
            writeString(w, base + name + ".zip");
            w.Key((std::string(name) + "_version").c_str());
            writeString(w, base + name + "_version.txt");
        }
    });
}

bool safeFileName(const std::string& name) {
    if (name.empty() || name[0] == '.' || name.size() > 128) {
        return false;
    }
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

void notFound(httplib::Response& res) {
    res.status = 404;
    res.set_content(R"({"status":false,"error":"not found"})", "application/json");
}

void packageFile(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.matches[1];
    namespace fs = std::filesystem;
    const fs::path path = fs::path(ctx.config.packagesDir) / name;
    std::error_code ec;
    if (!safeFileName(name) || !fs::is_regular_file(path, ec)) {
        notFound(res);
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    if (!in.good() && !in.eof()) {
        throw std::runtime_error("cannot read package " + name);
    }
    const bool zip = name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0;
    res.set_content(data.str(), zip ? "application/zip" : "text/plain");
}

void avatar(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    std::string name = req.matches[1]; // the library has decoded the path already
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    if (name.empty() || name.size() > kMaxIdBytes) {
        notFound(res);
        return;
    }
    const auto player = ctx.storage.player(name);
    res.set_content(avatarPng(name, player ? player->userName : std::string()), "image/png");
    res.set_header("Cache-Control", "max-age=3600");
}

void ping(Context&, const httplib::Request&, httplib::Response& res) {
    res.set_content("ok\n", "text/plain");
}

void homePage(Context& ctx, const httplib::Request&, httplib::Response& res) {
    res.set_content(leaderboardPage(ctx.storage, daily::dayOf(ctx.now())), "text/html; charset=utf-8");
}

// --- the tables --------------------------------------------------------------------------------

enum class Key { Server, User };

// POST endpoints of the game: form body "data=" + the encoded JSON payload.
struct PayloadEndpoint {
    const char* path;
    Key key;
    void (*handle)(Context&, const Payload&, httplib::Response&);
};

const PayloadEndpoint kPayloadEndpoints[] = {
    {"/minigame/user/insertuser", Key::Server, insertUser},
    {"/gamevexbolt/log/update", Key::User, updateProfile},
    {"/gamevexbolt/log/get", Key::User, getProfile},
    {"/minigame/user/getpoint", Key::Server, getPoint},
    {"/minigame/user/insertpoint", Key::Server, insertPoint},
    {"/gamevexbolt/store/verify", Key::Server, verifyReceipt},
    {"/gamevexbolt/typing/update", Key::User, updateTypingHistory},
    {"/gamevexbolt/typing/get", Key::User, getTypingHistory},
    {"/gamevexbolt/daily/board", Key::Server, dailyBoard},
};

// GET endpoints; a path with a group is a pattern.
struct GetEndpoint {
    const char* path;
    void (*handle)(Context&, const httplib::Request&, httplib::Response&);
};

const GetEndpoint kGetEndpoints[] = {
    {"/minigame/index/check", updateCheck},
    {"/minigame/fan/index", adRules},
    {"/gamevexbolt/main/index", packageCheck},
    {"/gamevexbolt/daily", dailyChallenge},
    {"/packages/([^/]+)", packageFile},
    {"/avatars/([^/]+)", avatar},
    {"/ping", ping},
    {"/", homePage},
};

void sendError(httplib::Response& res, int status, const std::string& message) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("status");
    w.Bool(false);
    w.Key("error");
    writeString(w, message);
    w.EndObject();
    res.status = status;
    sendJson(res, buffer);
}

// Runs a handler; refusals become 400, storage failures 503, anything else 500, never a crash.
template <class F> void guarded(httplib::Response& res, F run) {
    try {
        run();
    } catch (const BadRequest& e) {
        sendError(res, 400, e.what());
    } catch (const StorageError& e) {
        res.headers.clear();
        sendError(res, 503, "storage unavailable");
        noteForLog(e.what());
    } catch (const std::exception& e) {
        res.headers.clear();
        sendError(res, 500, "internal error");
        noteForLog(e.what());
    }
}

thread_local std::string tLogNote;

} // namespace

void noteForLog(const std::string& note) {
    tLogNote = note;
}

std::string takeLogNote() {
    return std::exchange(tLogNote, std::string());
}

std::optional<std::string> TopListCache::find(const std::string& type) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(type);
    if (it == entries_.end() || std::chrono::steady_clock::now() - it->second.readAt > kMaxAge) {
        return std::nullopt;
    }
    return it->second.json;
}

uint64_t TopListCache::generation() {
    std::lock_guard<std::mutex> lock(mutex_);
    return generation_;
}

void TopListCache::store(const std::string& type, std::string json, const std::vector<TopEntry>& rows,
                         uint64_t generation) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (generation != generation_) {
        return;
    }
    entries_[type] = Entry{std::move(json), std::chrono::steady_clock::now(), rows.size(),
                           rows.empty() ? 0 : rows.back().point};
}

void TopListCache::scoreChanged(const std::string& type, int64_t point) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(type);
    if (it != entries_.end() &&
        (it->second.rows < static_cast<size_t>(kTopRows) || point >= it->second.lowest)) {
        entries_.erase(it);
        ++generation_;
    } else if (it == entries_.end()) {
        ++generation_; // a list being read right now may miss this score: do not keep it
    }
}

void TopListCache::dropAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    ++generation_;
}

int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string publicBaseUrl(const httplib::Request& req) {
    std::string host = req.get_header_value("Host");
    bool ok = !host.empty() && host.size() <= 255;
    for (char c : host) {
        ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == ':' || c == '[' || c == ']');
    }
    if (!ok) {
        const bool v6 = req.local_addr.find(':') != std::string::npos;
        host = (v6 ? "[" + req.local_addr + "]" : req.local_addr) + ":" + std::to_string(req.local_port);
    }
    return "http://" + host + "/";
}

void addEndpoints(httplib::Server& server, Context& ctx) {
    for (const PayloadEndpoint& e : kPayloadEndpoints) {
        server.Post(e.path, [&ctx, e](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& reader) {
            // Read through the content reader: the library's own form parsing is skipped (and its
            // lower limit on form bodies with it); the payload limit still applies.
            std::string body;
            const bool complete = reader([&](const char* data, size_t size) {
                body.append(data, size);
                return body.size() <= kMaxBodyBytes;
            });
            guarded(res, [&] {
                if (!complete || body.size() > kMaxBodyBytes) {
                    // What is left of the body may still be on the wire: answer, then close.
                    res.set_header("Connection", "close");
                    const bool tooLong = body.size() > kMaxBodyBytes ||
                                         std::strtoull(req.get_header_value("Content-Length").c_str(),
                                                       nullptr, 10) > kMaxBodyBytes;
                    throw BadRequest(tooLong ? "body over 64 KB" : "body incomplete");
                }
                const std::string& key = e.key == Key::Server ? ctx.config.serverKey : ctx.config.userKey;
                std::string why;
                auto json = PayloadCodec::decodeBody(key, body, &why);
                if (!json) {
                    throw BadRequest(why);
                }
                e.handle(ctx, Payload(std::move(*json)), res);
            });
        });
    }
    // The probe answers a POST as well, so load tests have an empty handler that takes the same
    // requests as the game's endpoints.
    server.Post("/ping", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok\n", "text/plain");
    });
    for (const GetEndpoint& e : kGetEndpoints) {
        server.Get(e.path, [&ctx, e](const httplib::Request& req, httplib::Response& res) {
            guarded(res, [&] { e.handle(ctx, req, res); });
        });
    }
}

} // namespace vexbolt::server
