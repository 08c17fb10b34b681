#include "handlers.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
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

#include "codec/Cryptor.h"
#include "codec/PayloadCodec.h"
#include "codec/PlayerRules.h"
#include "codec/StoreReceipt.h"
#include "daily.h"
#include "site.h"

namespace vexbolt::server {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

constexpr size_t kMaxBodyBytes = 64 * 1024;
constexpr size_t kMaxIdBytes = 256;
constexpr size_t kMaxUrlBytes = 2048;
constexpr int64_t kMaxPoint = ScoreRules::kMaxPoint;
constexpr int kTopRows = 100;
constexpr size_t kMaxReceiptBytes = 4096;
const std::array<const char*, 4> kRankingTypes = {"TimeAttack", "Survey", "Speed", "Adaptive"};

// Passes the length along, so a zero byte inside the text does not cut it short.
void writeString(Writer& w, const std::string& s) {
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

void sendJson(Response& res, const rapidjson::StringBuffer& buffer) {
    res.set_content(buffer.GetString(), buffer.GetSize(), "application/json");
}

// {"status":true} plus whatever `members` writes.
template <class F> void sendStatusObject(Response& res, F members) {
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
    // The iterative parser keeps its state on the heap, so deeply nested input cannot exhaust the
    // thread's stack. Encoding validation refuses text that is not valid UTF-8. After construction
    // the document is known to be an object, which the member lookups below require.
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

    // The text exactly as decoded, not written anew from the parsed document; updateProfile stores
    // it in this form.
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
        // Copies by length, so that a zero byte inside the value survives to be caught by the
        // check below. The limit counts bytes, not characters.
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

    // An id must not be empty, unlike other text members, where empty is allowed by default.
    std::string userId() const { return text("userid", kMaxIdBytes, false); }

    // A decimal integer, as a string of digits (the game's "%d") or a JSON integer, in lo..hi.
    int64_t integer(const char* key, int64_t lo, int64_t hi) const {
        auto it = doc_.FindMember(key);
        if (it == doc_.MemberEnd()) {
            throw BadRequest(std::string("missing \"") + key + "\"");
        }
        int64_t v = 0;
        bool ok = false;
        // A JSON number must be written as an integer: 5 is accepted, 5.0 is not.
        if (it->value.IsInt64()) {
            v = it->value.GetInt64();
            ok = true;
        } else if (it->value.IsString()) {
            const std::string s(it->value.GetString(), it->value.GetStringLength());
            // At most 18 characters, sign included, always fit in 64 bits, so strtoll below cannot
            // overflow.
            ok = !s.empty() && s.size() <= 18;
            // Steps over a minus sign; the next line then refuses a lone "-". Since the loop
            // admits digits only, "+5", " 5" and "5x" are refused, while "-12" passes if the range
            // allows it.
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
            // strtod reports overflow through errno and does not clear it on success, so a value
            // left by an earlier call would look like a failure.
            errno = 0;
            v = std::strtod(s.c_str(), &end);
            // The number must take up the whole text, so "1.5x" fails. Leading white space is
            // tested separately because strtod skips it silently.
            ok = errno == 0 && end == s.c_str() + s.size() && !std::isspace(static_cast<unsigned char>(s[0]));
        }
        // strtod also accepts words such as "inf" and "nan"; they are refused here.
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

// Points are written as strings, for example [{"type":"Speed","point":"120"}]. A player without
// scores gives an empty array.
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

// Proof that a write comes from the player: the payload's "secret" hashes to the one stored for
// the player. An unknown player, a player without a secret yet (registered before secrets; the next
// registration gives one) or a wrong or missing secret is refused with nothing changed.
void requireSecret(Context& ctx, const Payload& p, const std::string& userId) {
    const std::string given = p.has("secret") ? p.text("secret") : std::string();
    const std::optional<std::string> stored = ctx.storage.secretHash(userId);
    // Hashes of equal length are compared, so the time says nothing about the secret.
    const std::string hash = PlayerSecret::hash(given);
    const bool good = stored && !stored->empty() && !given.empty() && PlayerSecret::sameText(hash, *stored);
    if (!good) {
        throw Forbidden("the player's secret is missing or wrong");
    }
}

// The player name as stored: percent-decoded, checked and trimmed, then encoded again as the game
// sends it.
std::string checkedName(const Payload& p) {
    const auto decoded = PayloadCodec::percentDecode(p.text("username"));
    std::string why = "\"username\" is not percent-encoded";
    const auto name = decoded ? PlayerName::normalize(*decoded, &why) : std::nullopt;
    if (!name) {
        throw BadRequest("username refused: " + why);
    }
    return PayloadCodec::percentEncode(*name);
}

// Keeps an avatar only when it is this server's own picture of the player; any other address
// (another host, another player's picture) is stored as none.
std::string ownAvatar(const Context& ctx, const std::string& userId, const std::string& avatar) {
    const std::string own = publicBaseUrl(ctx) + "avatars/" + PayloadCodec::percentEncode(userId) + ".png";
    return avatar == own ? avatar : std::string();
}

// Registers a player. A new id gets a fresh secret, answered once as "secret"; a player stored
// before secrets gets one at this registration. Registering an existing id answers its stored
// points and never the secret; name, avatar and e-mail change only with the right secret.
void insertUser(Context& ctx, const Payload& p, Response& res) {
    p.checkAppId(ctx);
    const std::string userId = p.userId();
    // With the secret and no name, a second device signs in: the stored name stays and is answered.
    const bool keepName = p.has("secret") && p.text("username").empty();
    PlayerRecord player{userId, keepName ? std::string() : checkedName(p), p.text("avatar", kMaxUrlBytes),
                        p.text("email")};
    player.avatar = ownAvatar(ctx, userId, player.avatar);
    std::string issued;
    std::string answeredName;
    const std::optional<std::string> stored = ctx.storage.secretHash(userId);
    if (!stored || stored->empty()) {
        if (keepName) {
            throw BadRequest("\"username\" is empty");
        }
        issued = PlayerSecret::generate();
        if (issued.empty()) {
            throw std::runtime_error("no random source for a player secret");
        }
        const bool added = !stored && ctx.storage.addPlayer(player, PlayerSecret::hash(issued), nowSeconds());
        const bool claimed = added || (stored && ctx.storage.claimSecret(userId, PlayerSecret::hash(issued)));
        if (claimed && !added) {
            ctx.storage.updatePlayer(player);
        }
        if (!claimed) {
            issued.clear(); // another registration of the id won: it holds the secret
        }
    } else if (p.has("secret")) {
        requireSecret(ctx, p, userId);
        if (keepName) {
            const auto current = ctx.storage.player(userId);
            player.userName = current ? current->userName : std::string();
        }
        ctx.storage.updatePlayer(player);
        answeredName = player.userName;
    }
    const auto scores = ctx.storage.playerScores(userId);
    ctx.topLists.dropAll(); // the name or avatar in a list may have changed
    ctx.avatars.forgetName(userId);
    sendStatusObject(res, [&](Writer& w) {
        w.Key("data");
        writeScores(w, scores);
        if (!issued.empty()) {
            w.Key("secret");
            writeString(w, issued);
        }
        if (!answeredName.empty()) {
            w.Key("username");
            writeString(w, answeredName);
        }
    });
}

// Removes the player and everything kept of them; the secret is the proof.
void deleteUser(Context& ctx, const Payload& p, Response& res) {
    const std::string userId = p.userId();
    requireSecret(ctx, p, userId);
    ctx.storage.deletePlayer(userId);
    ctx.topLists.dropAll();
    ctx.avatars.forgetName(userId);
    sendStatusObject(res, [](Writer&) {});
}

// The profile record as stored: the payload without its secret, byte for byte otherwise. The
// member is cut out of the text together with one comma beside it; when that does not leave an
// object without a top-level secret (an unusual spelling of the member), the record is written
// anew without it.
std::string withoutSecret(const Payload& p) {
    std::string text = p.json();
    if (p.has("secret")) {
        const std::string member = "\"secret\":\"" + p.text("secret") + "\"";
        if (size_t at = text.find(member); at != std::string::npos) {
            size_t from = at;
            size_t to = at + member.size();
            if (to < text.size() && text[to] == ',') {
                ++to;
            } else if (from > 0 && text[from - 1] == ',') {
                --from;
            }
            text.erase(from, to - from);
        }
    }
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (!doc.HasParseError() && doc.IsObject() && !doc.HasMember("secret")) {
        return text;
    }
    doc.Parse<rapidjson::kParseIterativeFlag>(p.json().data(), p.json().size());
    doc.RemoveMember("secret");
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    doc.Accept(w);
    return std::string(buffer.GetString(), buffer.GetSize());
}

void updateProfile(Context& ctx, const Payload& p, Response& res) {
    const std::string userId = p.userId();
    const double version = p.number("dataversion");
    requireSecret(ctx, p, userId);
    ctx.storage.putProfile(userId, withoutSecret(p), version, nowSeconds());
    sendStatusObject(res, [](Writer&) {});
}

void getProfile(Context& ctx, const Payload& p, Response& res) {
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

void getPoint(Context& ctx, const Payload& p, Response& res) {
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
void insertDailyPoint(Context& ctx, const Payload& p, const std::string& userId, int64_t point,
                      Response& res) {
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
void dailyBoard(Context& ctx, const Payload& p, Response& res) {
    p.checkAppId(ctx);
    const std::string language = dailyLanguage(p.text("language"));
    const int64_t day = boardDay(ctx, p.has("day") ? p.text("day") : std::string());
    const std::string userId = p.has("userid") ? p.userId() : std::string();
    const DailyBoard board = ctx.storage.dailyBoard(day, language, daily::kBoardRows, userId);
    res.set_content(daily::challengeJson(ctx.dailySecret, language, day, ctx.now(), &board),
                    "application/json");
}

// Keeps a score that a game could have made. A score above the player's stored best carries
// "letters" (of the enemies its game destroyed) and "seconds" (its play time), and is refused when
// the game's scoring could not give it; a score at or below the best changes nothing and is taken
// as it is.
void insertPoint(Context& ctx, const Payload& p, Response& res) {
    p.checkAppId(ctx);
    const std::string userId = p.userId();
    const int64_t point = p.integer("point", 0, kMaxPoint);
    const bool isDaily = p.text("type") == daily::kBoardType;
    const std::string type = isDaily ? std::string(daily::kBoardType) : p.rankingType();
    requireSecret(ctx, p, userId);
    // A daily score is the day's one counted game, so it is checked like a new best every time.
    const auto best = isDaily ? std::vector<ScoreEntry>() : ctx.storage.scores(userId, type);
    if (isDaily || best.empty() || point > best.front().point) {
        if (!p.has("letters") || !p.has("seconds")) {
            throw BadRequest("a new best needs \"letters\" and \"seconds\"");
        }
        const int64_t letters = p.integer("letters", 0, 10000000);
        const double seconds = p.number("seconds");
        const std::string why = ScoreRules::implausible(point, letters, seconds, type == "Speed");
        if (!why.empty()) {
            throw BadRequest("score refused: " + why);
        }
    }
    if (isDaily) {
        insertDailyPoint(ctx, p, userId, point, res);
        return;
    }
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
void updateTypingHistory(Context& ctx, const Payload& p, Response& res) {
    const std::string userId = p.userId();
    requireSecret(ctx, p, userId);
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

void getTypingHistory(Context& ctx, const Payload& p, Response& res) {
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
    // The package is opened on each call, so a replaced model.zip takes effect without a restart.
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
        // Stops at the end of the entry, on a read error, or once about 1 MiB (65536 * 16 bytes)
        // has been gathered, which bounds the memory an oversized entry can take.
        while ((n = zip_fread(file, chunk, sizeof chunk)) > 0 && hex.size() < kMaxBodyBytes * 16) {
            hex.append(chunk, static_cast<size_t>(n));
        }
        zip_fclose(file);
    }
    // Closed before the decryption and the checks below, because these can throw and would leave
    // the archive open.
    zip_close(archive);
    const std::string json = Cryptor::decryptAES128(ctx.config.contentKey, hex);
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    // This is a fault of the server's own data, so it is thrown as runtime_error and answered with
    // 500, not blamed on the client with 400.
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("gem") || !doc["gem"].IsArray()) {
        throw std::runtime_error("the model package holds no readable gem packs");
    }
    std::map<std::string, int64_t> packs;
    for (const auto& pack : doc["gem"].GetArray()) {
        // Packs without a text id or a positive whole value are skipped, and the rest remain on
        // sale. If an id appears twice, the later entry wins.
        if (pack.IsObject() && pack.HasMember("product_id") && pack["product_id"].IsString() &&
            pack.HasMember("value") && pack["value"].IsInt() && pack["value"].GetInt() > 0) {
            packs[pack["product_id"].GetString()] = pack["value"].GetInt();
        }
    }
    return packs;
}

bool isSandboxOrder(const std::string& orderId) {
    return orderId.rfind("SANDBOX.", 0) == 0;
}

// The sandbox checkout: an order for one of the served gem packs, sold to the authenticated player
// and signed with the sandbox's key. Answers {"receipt", "signature"} as a store hands them out.
void sandboxOrder(Context& ctx, const Payload& p, Response& res) {
    const std::string userId = p.userId();
    const std::string product = p.text("product", kMaxIdBytes, false);
    requireSecret(ctx, p, userId);
    if (!ctx.config.storeSandbox) {
        throw BadRequest("this server sells no sandbox purchases");
    }
    if (ctx.sandboxKeys.privateKey().empty() || ctx.config.contentKey.empty()) {
        throw std::runtime_error("the sandbox store's key or the content key is missing");
    }
    if (gemPacks(ctx).count(product) == 0) {
        throw BadRequest("unknown product");
    }
    const std::string nonce = PlayerSecret::generate();
    if (nonce.empty()) {
        throw std::runtime_error("no random source for an order id");
    }
    const StoreReceipt receipt{"SANDBOX." + nonce.substr(0, 24), product, nowSeconds() * 1000, userId};
    const std::string text = receipt.toJson();
    std::string why;
    const auto signature = StoreSignature::sign(ctx.sandboxKeys.privateKey(), text, &why);
    if (!signature) {
        throw std::runtime_error("cannot sign a sandbox receipt: " + why);
    }
    sendStatusObject(res, [&](Writer& w) {
        w.Key("receipt");
        writeString(w, text);
        w.Key("signature");
        writeString(w, *signature);
    });
}

// Checks a store receipt and settles it once, for the player it was sold to: the signature (under
// the sandbox's key for a sandbox order, refused when the sandbox is off; under the store's
// verification key otherwise), the product among the gem packs, the order held by no other player.
// Until the player acknowledges the credit the answer is {"result":"credit","amount":N} (a lost
// answer is answered again); after it {"result":"already delivered","amount":0}.
void verifyReceipt(Context& ctx, const Payload& p, Response& res) {
    const std::string userId = p.userId();
    const std::string text = p.text("receipt", kMaxReceiptBytes, false);
    const std::string signature = p.text("signature", kMaxReceiptBytes, false);
    requireSecret(ctx, p, userId);
    std::string why;
    auto receipt = StoreReceipt::fromJson(text, &why);
    if (!receipt) {
        throw BadRequest(why);
    }
    const bool sandbox = isSandboxOrder(receipt->orderId);
    if (sandbox && !ctx.config.storeSandbox) {
        throw BadRequest("receipt refused: this server takes no sandbox receipts");
    }
    const std::string& key = sandbox ? ctx.sandboxKeys.publicKey() : ctx.config.storeVerificationKey;
    if (key.empty() || ctx.config.contentKey.empty()) {
        throw std::runtime_error("the store verification key or the content key is not configured");
    }
    if (!StoreSignature::verify(key, text, signature, &why)) {
        throw BadRequest("receipt refused: " + why);
    }
    if (!receipt->player.empty() && receipt->player != userId) {
        throw Forbidden("receipt refused: sold to another player");
    }
    const auto packs = gemPacks(ctx);
    auto pack = packs.find(receipt->productId);
    if (pack == packs.end()) {
        throw BadRequest("receipt refused: unknown product");
    }
    const OrderResult result =
        ctx.storage.recordOrder({receipt->orderId, receipt->productId, userId, pack->second}, nowSeconds());
    if (result == OrderResult::OtherBuyer) {
        throw Forbidden("receipt refused: another player's order");
    }
    const bool delivered = result == OrderResult::Delivered;
    sendStatusObject(res, [&](Writer& w) {
        w.Key("result");
        w.String(delivered ? "already delivered" : "credit");
        w.Key("amount");
        w.Int64(delivered ? 0 : pack->second);
        w.Key("orderid");
        writeString(w, receipt->orderId);
    });
}

// The player has credited and saved the order: later verifications answer "already delivered".
void acknowledgeOrder(Context& ctx, const Payload& p, Response& res) {
    const std::string userId = p.userId();
    const std::string orderId = p.text("orderid", kMaxIdBytes, false);
    requireSecret(ctx, p, userId);
    if (!ctx.storage.acknowledgeOrder(orderId, userId)) {
        throw Forbidden("no such order of the player");
    }
    sendStatusObject(res, [](Writer&) {});
}

// --- start-up endpoints (query parameters) -------------------------------------------------------

std::string param(const Request& req, const char* name) {
    if (!req.has_param(name)) {
        throw BadRequest(std::string("missing query parameter \"") + name + "\"");
    }
    std::string v = req.get_param_value(name);
    if (v.size() > kMaxIdBytes) {
        throw BadRequest(std::string("query parameter \"") + name + "\" is too long");
    }
    return v;
}

void checkAppParam(const Context& ctx, const Request& req) {
    if (param(req, "appid") != ctx.config.appId) {
        throw BadRequest("unknown appid");
    }
}

void updateCheck(Context& ctx, const Request& req, Response& res) {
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

void adRules(Context& ctx, const Request& req, Response& res) {
    param(req, "platform");
    checkAppParam(ctx, req);
    sendStatusObject(res, [&](Writer& w) {
        w.Key("data");
        w.RawValue(ctx.config.adRulesJson.data(), ctx.config.adRulesJson.size(), rapidjson::kArrayType);
    });
}

// The day's challenge of a language: its seed, the day and the seconds until the next one, with
// the board (no player's own place: that is asked through the payload endpoint).
void dailyChallenge(Context& ctx, const Request& req, Response& res) {
    const std::string language = dailyLanguage(param(req, "language"));
    const int64_t day = boardDay(ctx, req.has_param("day") ? param(req, "day") : std::string());
    const DailyBoard board = ctx.storage.dailyBoard(day, language, daily::kBoardRows, std::string());
    res.set_content(daily::challengeJson(ctx.dailySecret, language, day, ctx.now(), &board),
                    "application/json");
}

void packageCheck(Context& ctx, const Request&, Response& res) {
    const std::string base = publicBaseUrl(ctx) + "packages/";
    sendStatusObject(res, [&](Writer& w) {
        for (const char* name : {"model", "resource"}) {
            w.Key(name);
            writeString(w, base + name + ".zip");
            w.Key((std::string(name) + "_version").c_str());
            writeString(w, base + name + "_version.txt");
        }
    });
}

// Accepts 1 to 128 ASCII letters, digits, dots, underscores and hyphens, with no dot in front.
// That leaves out path separators, hidden files and "..", so a name cannot lead out of the
// packages folder.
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

void notFound(Response& res) {
    res.status = 404;
    res.set_content(R"({"status":false,"error":"not found"})", "application/json");
}

void packageFile(Context& ctx, const Request& req, Response& res) {
    const std::string name = req.matches[1];
    namespace fs = std::filesystem;
    const fs::path path = fs::path(ctx.config.packagesDir) / name;
    std::error_code ec;
    if (!safeFileName(name) || !fs::is_regular_file(path, ec)) {
        notFound(res);
        return;
    }
    // Sent from the file as the client takes it: a large package never sits in memory.
    const bool zip = name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0;
    res.set_file_content(path.string(), zip ? "application/zip" : "text/plain");
    // A download cut short goes on from where it stopped: one byte range of the file.
    res.set_header("Accept-Ranges", "bytes");
    const uint64_t size = fs::file_size(path, ec);
    if (ec || !req.has_header("Range")) {
        return;
    }
    if (const std::optional<ByteRange> range = parseByteRange(req.get_header_value("Range"), size)) {
        if (!range->satisfiable) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size));
            res.set_content(R"({"status":false,"error":"range not satisfiable"})", "application/json");
            return;
        }
        res.status = 206;
        res.file_offset = range->offset;
        res.file_length = range->length;
        res.set_header("Content-Range", "bytes " + std::to_string(range->offset) + "-" +
                                            std::to_string(range->offset + range->length - 1) + "/" +
                                            std::to_string(size));
    }
}

// Whether an If-None-Match header names `etag`: "*", or a list of tags compared weakly (a "W/"
// prefix is ignored), as a conditional GET asks.
bool entityTagMatches(const std::string& header, const std::string& etag) {
    size_t start = 0;
    while (start < header.size()) {
        size_t end = header.find(',', start);
        if (end == std::string::npos) {
            end = header.size();
        }
        std::string tag = header.substr(start, end - start);
        tag.erase(0, tag.find_first_not_of(" \t"));
        tag.erase(tag.find_last_not_of(" \t") + 1);
        if (tag.rfind("W/", 0) == 0) {
            tag.erase(0, 2);
        }
        if (tag == "*" || tag == etag) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

void ping(Context&, const Request&, Response& res) {
    res.set_content("ok\n", "text/plain");
}

// The player id an avatar path names ("<id>.png"), or "" for a path that names none.
std::string avatarId(const Request& req) {
    std::string name = req.matches[1]; // the library has decoded the path already
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    return name.size() > kMaxIdBytes ? std::string() : name;
}

void sendPicture(const Request& req, Response& res, const AvatarCache::Picture& picture) {
    res.set_header("Cache-Control", "max-age=3600");
    res.set_header("ETag", picture.etag);
    if (entityTagMatches(req.get_header_value("If-None-Match"), picture.etag)) {
        res.status = 304;
        return;
    }
    res.set_content(picture.png, "image/png");
}

void avatar(Context& ctx, const Request& req, Response& res) {
    const std::string name = avatarId(req);
    if (name.empty()) {
        notFound(res);
        return;
    }
    // The name is read unless it was read just now, so a renamed player (also by another server
    // on the same database) is drawn anew within a second; the drawing itself comes from the cache.
    const uint64_t generation = ctx.avatars.nameGeneration();
    const auto player = ctx.storage.player(name);
    const std::string userName = player ? player->userName : std::string();
    ctx.avatars.noteName(name, userName, generation);
    sendPicture(req, res, *ctx.avatars.picture(name, userName));
}

// An avatar whose name and picture are both held: answered without the database.
bool quickAvatar(Context& ctx, const Request& req, Response& res) {
    const std::string name = avatarId(req);
    const auto picture = name.empty() ? nullptr : ctx.avatars.held(name);
    if (!picture) {
        return false;
    }
    sendPicture(req, res, *picture);
    return true;
}

bool quickPing(Context& ctx, const Request& req, Response& res) {
    ping(ctx, req, res);
    return true;
}

void homePage(Context& ctx, const Request& req, Response& res) {
    res.set_content(leaderboardPage(ctx.storage, req, ctx.config, daily::dayOf(ctx.now())),
                    "text/html; charset=utf-8");
}

// --- the tables --------------------------------------------------------------------------------

enum class Key { Server, User };

// POST endpoints of the game: form body "data=" + the encoded JSON payload.
struct PayloadEndpoint {
    const char* path;
    Key key;
    void (*handle)(Context&, const Payload&, Response&);
};

const PayloadEndpoint kPayloadEndpoints[] = {
    {"/minigame/user/insertuser", Key::Server, insertUser},
    {"/gamevexbolt/log/update", Key::User, updateProfile},
    {"/gamevexbolt/log/get", Key::User, getProfile},
    {"/minigame/user/getpoint", Key::Server, getPoint},
    {"/minigame/user/insertpoint", Key::Server, insertPoint},
    {"/gamevexbolt/store/verify", Key::Server, verifyReceipt},
    {"/gamevexbolt/store/order", Key::Server, sandboxOrder},
    {"/gamevexbolt/store/ack", Key::Server, acknowledgeOrder},
    {"/gamevexbolt/user/delete", Key::User, deleteUser},
    {"/gamevexbolt/typing/update", Key::User, updateTypingHistory},
    {"/gamevexbolt/typing/get", Key::User, getTypingHistory},
    {"/gamevexbolt/daily/board", Key::Server, dailyBoard},
};

// GET endpoints; a path with a group is a pattern.
struct GetEndpoint {
    const char* path;
    void (*handle)(Context&, const Request&, Response&);
    // An answer that waits on nothing, tried first on the connection's thread (may be null).
    bool (*quick)(Context&, const Request&, Response&) = nullptr;
};

const GetEndpoint kGetEndpoints[] = {
    {"/minigame/index/check", updateCheck},
    {"/minigame/fan/index", adRules},
    {"/gamevexbolt/main/index", packageCheck},
    {"/gamevexbolt/daily", dailyChallenge},
    {"/packages/([^/]+)", packageFile},
    {"/avatars/([^/]+)", avatar, quickAvatar},
    {"/ping", ping, quickPing},
    {"/", homePage},
};

void sendError(Response& res, int status, const std::string& message) {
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
template <class F> void guarded(Response& res, F run) {
    try {
        run();
    } catch (const Forbidden& e) {
        sendError(res, 403, e.what());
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

// Per thread, because a request's handler and its log line run on the same worker; concurrent
// requests thus keep separate notes without a lock.
thread_local std::string tLogNote;

} // namespace

// A second note within one request replaces the first.
void noteForLog(const std::string& note) {
    tLogNote = note;
}

// Empties the note as it returns it, so it cannot show up on a later request.
std::string takeLogNote() {
    return std::exchange(tLogNote, std::string());
}

Context::Context(const ServerConfig& c, Storage& s) : config(c), storage(s), sandboxKeys(c), writeLimits(c) {}

void SandboxKeys::load() {
    if (!config_.storeSandbox) {
        return;
    }
    std::string why;
    if (auto pem = sandboxStoreKey(config_.dataDir, &why)) {
        if (auto publicKey = StoreSignature::publicKeyOf(*pem, &why)) {
            private_ = std::move(*pem);
            public_ = std::move(*publicKey);
            return;
        }
    }
    const std::string line = "vexbolt-server: the sandbox store has no key: " + why;
    if (config_.log) {
        config_.log(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

// Returns a copy made under the lock, so the caller can use it while another thread replaces the
// entry. An entry past kMaxAge counts as absent but stays until it is overwritten or dropped.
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

// `generation` is the value read before the rows were queried. If it was 7 then and a new score
// has made it 8, the rows may lack that score, so they are dropped and the next request reads
// afresh.
void TopListCache::store(const std::string& type, std::string json, const std::vector<TopEntry>& rows,
                         uint64_t generation) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (generation != generation_) {
        return;
    }
    // Keeps the row count and the last row's points, so that scoreChanged can judge a new score
    // without parsing the JSON. The last row counts as the lowest, which relies on rows arriving
    // best first.
    entries_[type] = Entry{std::move(json), std::chrono::steady_clock::now(), rows.size(),
                           rows.empty() ? 0 : rows.back().point};
}

// Drops a list only if the score can appear in it. With 100 rows and a lowest of 500, a score of
// 499 leaves the list cached, while 500 drops it, since a tie may change the rows. A shorter list
// has room for any score and is dropped. The generation is common to all types, so a change in one
// also discards a list of another being read, at the cost of one more query.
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

// The generation moves even when nothing is cached, since a list may be in the middle of being
// read.
void TopListCache::dropAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    ++generation_;
}

// Seconds since 1970 by the wall clock, which can be set back or forward; the cache measures age
// with the steady clock instead.
int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string publicBaseUrl(const Context& ctx) {
    return ctx.config.publicUrl;
}

void addEndpoints(Router& server, Context& ctx) {
    for (const PayloadEndpoint& e : kPayloadEndpoints) {
        // The connection layer has read the whole body, within its 64 KB limit.
        server.post(e.path, [&ctx, e](const Request& req, Response& res) {
            if (!ctx.writeLimits.allowAddress(req, res)) {
                return;
            }
            guarded(res, [&] {
                const std::string& key = e.key == Key::Server ? ctx.config.serverKey : ctx.config.userKey;
                std::string why;
                auto json = PayloadCodec::decodeBody(key, req.body, &why);
                if (!json) {
                    throw BadRequest(why);
                }
                Payload payload(std::move(*json));
                if (payload.has("userid") && !ctx.writeLimits.allowPlayer(req, payload.userId(), res)) {
                    return;
                }
                e.handle(ctx, payload, res);
            });
        });
    }
    // The probe answers a POST as well, so load tests have an empty handler that takes the same
    // requests as the game's endpoints.
    server.post("/ping", [](const Request&, Response& res) { res.set_content("ok\n", "text/plain"); });
    for (const GetEndpoint& e : kGetEndpoints) {
        Router::QuickHandler quick;
        if (e.quick != nullptr) {
            quick = [&ctx, e](const Request& req, Response& res) { return e.quick(ctx, req, res); };
        }
        server.get(
            e.path,
            [&ctx, e](const Request& req, Response& res) { guarded(res, [&] { e.handle(ctx, req, res); }); },
            std::move(quick));
    }
    // The browser build's site (see site.h), compressed by the site code when the browser takes it.
    server.get(R"(/play(/.*)?)", [&ctx](const Request& req, Response& res) {
        SiteAnswer answer = serveSite(ctx.config.siteDir, req.path, req.get_header_value("Accept-Encoding"));
        res.status = answer.status;
        for (const auto& [name, value] : answer.headers) {
            res.set_header(name, value);
        }
        res.set_content(std::move(answer.body), answer.contentType);
    });
}

} // namespace vexbolt::server
