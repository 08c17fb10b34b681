/*
 * Keeps a best score and a pending score for each named book, as encrypted settings records, and
 * offers scores to the game server. `updateScore` stores a strictly higher score and then pushes
 * the best. A push with nobody logged in, or one the server did not accept, goes into the pending
 * record; `reSyncScore` sends that again, and an accepted answer clears it. Records pass through
 * `loadRecord` and `saveRecord`, which do nothing without a save key, so the scores then live in
 * memory alone.
 */
#include "profile/GameScoreManager.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "Notifications.h"
#include "Services.h"
#include "codec/Cryptor.h"
#include "content/JSONUtils.h"
#include "engine/log.h"
#include "engine/notification.h"
#include "engine/settings.h"
#include "profile/DamagedRecords.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"

namespace vexbolt {

namespace {

constexpr const char* kShownScores = "best scores";

// The plain number a decrypted record holds, or nothing when it is not exactly a decimal number
// within the allowed range.
std::optional<int> parseRecord(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // `strtol` sets errno on overflow but does not reset it on success, so an old ERANGE would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The whole text must be used up: "120" gives 120, while "120x" stops at the "x" and "x" uses
    // no digit, so both give nothing. Where long is 32 bits, a too negative number is clamped to
    // INT32_MIN and passes the lower bound; ERANGE catches it there.
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || value > GameScoreManager::kMaxStoredScore ||
        value < INT32_MIN) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

} // namespace

GameScoreManager::GameScoreManager(std::string name, engine::SettingsStore* store)
    : name_(std::move(name)), store_(store) {
    // Loaded in the body, not in the initializer list: `bestScore_` is declared before `name_` and
    // `store_`, so its initializer would run before the name and the store that the load needs are
    // set.
    bestScore_ = loadBestScore();
}

GameScoreManager* GameScoreManager::create(std::string name, engine::SettingsStore* store) {
    return engine::autoreleased(new GameScoreManager(std::move(name), store));
}

engine::SettingsStore& GameScoreManager::store() const {
    return store_ != nullptr ? *store_ : ProfileEnvironment::store();
}

GameScoreManager& Services::scoreBook(std::string_view name) {
    if (!slots.scoreBooks) {
        slots.scoreBooks.hold(engine::Dictionary::create());
    }
    if (auto* book = slots.scoreBooks->objectForKey<GameScoreManager>(name)) {
        return *book;
    }
    GameScoreManager* book = GameScoreManager::create(std::string(name));
    slots.scoreBooks->setObject(std::string(name), book);
    return *book;
}

GameScoreManager* GameScoreManager::sharedManager(const char* name) {
    // A null name cannot become a string view, so it is turned into the empty name first and
    // shares that book.
    return &Services::current().scoreBook(name != nullptr ? name : "");
}

void GameScoreManager::updateScore(int score, const char* userId, const std::string& appId,
                                   const std::string& type, const ScorePlay& play) {
    score_ = score;
    if (bestScore_.get() < score) {
        // Set before `saveBestScore` posts its notification, so a listener that asks
        // `getBestScore` gets the new value.
        bestScore_ = score;
        engine::SettingsStore& settings = store();
        // The game is stored before the push below, because `pushScoreToServer` reads it back from
        // the store. 120 letters in 45.5 seconds become "120 45.500".
        if (play.known()) {
            char text[48];
            std::snprintf(text, sizeof text, "%d %.3f", play.letters, play.seconds);
            settings.setString(bestPlayKey(), text);
        } else {
            // Without a known game the old one must go, or the new best would be sent with the
            // letters and seconds of an earlier, lower score.
            settings.remove(bestPlayKey());
        }
        saveBestScore(score);
        pushScoreToServer(score, userId, appId, type);
    } else {
        // An equal or lower score offers the best again. With a best of 500, a score of 300 sends
        // 500 and `getScore` then returns 500, so the one-argument answer handler works on the
        // value that was really sent.
        score_ = bestScore_.get();
        pushScoreToServer(bestScore_.get(), userId, appId, type);
    }
}

int GameScoreManager::reSyncScore(const char* userId, const std::string& appId, const std::string& type) {
    const int pending = loadScoreToPush();
    if (pending <= 0) {
        return 0;
    }
    // The pending record is not cleared here; the answer does that. With an empty user id the push
    // finds the same value already pending and changes nothing, yet the result is still 1.
    pushScoreToServer(pending, userId, appId, type);
    return 1;
}

void GameScoreManager::saveBestScore(int value) {
    engine::NotificationBus::instance().post(notify::kGameBestScoreChange);
    // Writes the record only. `bestScore_` is left as it is, so a caller that wants both must set
    // it too, as `updateScore` does.
    saveRecord(bestScoreKey(), value);
}

int GameScoreManager::loadBestScore() const {
    return loadRecord(bestScoreKey());
}

void GameScoreManager::saveScoreToPush(int value) {
    saveRecord(pendingScoreKey(), value);
}

int GameScoreManager::loadScoreToPush() const {
    return loadRecord(pendingScoreKey());
}

void GameScoreManager::checkAndSaveScoreToPush(int value) {
    // The pending score can only rise here: with 700 waiting, a failed send of 500 leaves 700.
    // Lowering it takes `saveScoreToPush`.
    if (value > 0 && value > loadScoreToPush()) {
        saveScoreToPush(value);
    }
}

void GameScoreManager::clearScoreData() {
    score_ = 0;
    bestScore_ = 0;
    // Written straight through `saveRecord`, so no best score notification is posted for the
    // reset.
    saveRecord(bestScoreKey(), 0);
    saveRecord(pendingScoreKey(), 0);
}

void GameScoreManager::pushScoreToServer(int point, const char* userId, const std::string& appId,
                                         const std::string& type, const engine::Dictionary* extra,
                                         ProfileServer::Reply reply) {
    const std::string user = userId != nullptr ? userId : "";
    // Without a user, a caller with `reply` gets a default response at once, before this method
    // returns, and nothing is kept pending.
    if (user.empty() && reply) {
        reply(ServerResponse{});
        return;
    }
    if (user.empty()) {
        checkAndSaveScoreToPush(point);
        return;
    }
    engine::AutoreleasePool::Scope pool;
    engine::Dictionary* payload = engine::Dictionary::create();
    payload->setObject("appid", engine::StringBox::create(appId));
    payload->setObject("userid", engine::StringBox::create(user));
    payload->setObject("point", engine::StringBox::create(std::to_string(point)));
    payload->setObject("type", engine::StringBox::create(type));
    if (const std::string secret = storedPlayerSecret(store()); !secret.empty()) {
        payload->setObject("secret", engine::StringBox::create(secret));
    }
    // The stored game belongs to the best score alone. With a best of 500, a pending 400 is sent
    // without letters and seconds.
    if (const ScorePlay play = loadBestPlay(); play.known() && point == bestScore_.get()) {
        payload->setObject("letters", engine::IntegerBox::create(play.letters));
        payload->setObject("seconds", engine::DoubleBox::create(play.seconds));
    }
    if (extra != nullptr) {
        for (const auto& [key, value] : *extra) {
            // Values in `extra` that are not strings are skipped.
            if (auto* text = dynamic_cast<engine::StringBox*>(value.get())) {
                payload->setObject(key, engine::StringBox::create(text->value()));
            }
        }
    }
    engine::RefPtr<GameScoreManager> self(this);
    if (reply) {
        ProfileEnvironment::server()->post(
            "/minigame/user/insertpoint", PayloadKey::Server,
            JSONUtils::JSONStringFromParamsDictionary(payload),
            [self, reply](const ServerResponse& response) { reply(response); });
        return;
    }
    // `point` is captured by value because `score_` may have changed by the time the answer comes.
    ProfileEnvironment::server()->post("/minigame/user/insertpoint", PayloadKey::Server,
                                       JSONUtils::JSONStringFromParamsDictionary(payload),
                                       [self, point](const ServerResponse& response) {
                                           self->onHttpRequestCompletedPushScore(response, point);
                                       });
}

ScorePlay GameScoreManager::loadBestPlay() const {
    ScorePlay play;
    const std::string text = store().getString(bestPlayKey());
    // Both numbers must parse, so a missing record gives an unknown game. The negated comparison
    // also refuses NaN, which `seconds <= 0` would let through.
    if (std::sscanf(text.c_str(), "%d %lf", &play.letters, &play.seconds) != 2 || play.letters < 0 ||
        !(play.seconds > 0)) {
        return {};
    }
    return play;
}

void GameScoreManager::onHttpRequestCompletedPushScore(const ServerResponse& response, int point) {
    // A score the server can never take (no game could have made it) is not kept for later.
    if (response.succeeded && response.status == 400) {
        engine::logWarning("score: the game server refused the score of " + name_ + "; not sent again");
        // Clears the pending score only when it is the refused one: a refusal of 500 leaves a
        // pending 900 to be tried.
        if (loadScoreToPush() == point) {
            saveScoreToPush(0);
        }
        return;
    }
    if (!response.accepted()) {
        checkAndSaveScoreToPush(point);
        return;
    }
    // Taken: a pending score no higher than this one has reached the server too.
    const int pending = loadScoreToPush();
    // The check above 0 avoids encrypting and flushing a new zero record after each accepted score
    // when nothing was waiting.
    if (pending > 0 && pending <= point) {
        saveScoreToPush(0);
    }
}

int GameScoreManager::loadRecord(const std::string& key) const {
    const std::optional<std::string> saveKey = ProfileEnvironment::saveKey();
    // Without the key the record cannot be judged, so it reads as 0 and is not set aside as
    // damaged.
    if (!saveKey) {
        return 0;
    }
    const std::string stored =
        DamagedRecords::read(store(), key.c_str(), kShownScores).value_or(std::string());
    if (stored.empty()) {
        return 0;
    }
    if (std::optional<int> value = parseRecord(Cryptor::decryptAES128(*saveKey + name_, stored))) {
        return *value;
    }
    // The unreadable text is kept aside before 0 is returned, since the next save would overwrite
    // it.
    DamagedRecords::keepAside(store(), key.c_str(), stored, "is not a readable score; read as 0",
                              kShownScores);
    return 0;
}

void GameScoreManager::saveRecord(const std::string& key, int value) {
    const std::optional<std::string> saveKey = ProfileEnvironment::saveKey();
    if (!saveKey) {
        return;
    }
    engine::SettingsStore& settings = store();
    settings.setString(key, Cryptor::encryptAES128(*saveKey + name_, std::to_string(value), false));
    settings.flush();
}

} // namespace vexbolt
