/*
 * Holds the player's profile in memory and moves it between encrypted settings records, the score
 * books and the game server. Start-up reads the store; a login registers with the server, saves
 * the identity it confirms and then fetches the stored profile. Of two profiles the higher data
 * version wins, so the device either adopts the server's or pushes its own. The increase and
 * decrease methods change memory and notify, and saveLocalData makes their results last. Server
 * replies hold a reference to the manager, which keeps it alive until they have run.
 */
#include "profile/UserManager.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Notifications.h"
#include "Services.h"
#include "SettingsKeys.h"
#include "codec/Cryptor.h"
#include "codec/PayloadCodec.h"
#include "codec/PlayerRules.h"
#include "content/GameConfig.h"
#include "content/GameSettings.h"
#include "content/JSONLoad.h"
#include "content/JSONUtils.h"
#include "content/ModelManager.h"
#include "engine/files.h"
#include "engine/json_depth.h"
#include "engine/log.h"
#include "engine/notification.h"
#include "engine/settings.h"
#include "engine/stage.h"
#include "profile/DamagedRecords.h"
#include "profile/GameScoreManager.h"
#include "profile/ProfileEnvironment.h"
#include "profile/TypingHistory.h"
#include "services/NativeBridge.h"

namespace vexbolt {

namespace {

// How the records are named in the message a player sees when one was reset.
constexpr const char* kShownProfile = "profile";
constexpr const char* kShownHeroes = "heroes";
// `text` as a JSON string literal.
std::string jsonString(const std::string& text) {
    // The writer adds the quotes and escapes quotes, backslashes and control characters inside, so
    // the result can be spliced into JSON text as it is. The length is passed along, so a zero
    // byte does not cut the text short.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return std::string(buffer.GetString(), buffer.GetSize());
}

void post(const char* name) {
    engine::NotificationBus::instance().post(name);
}

// Data versions are written with six decimals, so two versions are the same when they agree
// there; comparing the floats themselves would tell a version from its own round trip apart.
long long versionUnits(double version) {
    // As a float 1.1 is about 1.10000002; scaled and rounded it gives 1100000, the same as the
    // text "1.100000" read back.
    return std::llround(version * 1e6);
}

bool isString(const rapidjson::Value& object, const char* key) {
    auto it = object.FindMember(key);
    return it != object.MemberEnd() && it->value.IsString();
}

bool has(const rapidjson::Value& object, const char* key) {
    return object.FindMember(key) != object.MemberEnd();
}

// A JSON text parsed into `document`; false for text that does not parse or nests too deeply.
bool parseText(std::string_view text, rapidjson::Document& document) {
    // The depth test has to come first, since the parse below recurses with the nesting of the
    // text.
    if (!engine::jsonDepthWithin(text)) {
        return false;
    }
    document.Parse(text.data(), text.size());
    return !document.HasParseError();
}

// Records one {"type", "point"} element of a server score list in the score book of its type.
void recordServerScore(UserManager& user, const rapidjson::Value& element) {
    if (!element.IsObject() || !isString(element, "type") || !has(element, "point")) {
        engine::logWarning("profile: a server score without \"type\" or \"point\"; skipped");
        return;
    }
    // The element's type text is itself the name of the score book, so the server's names must
    // match those of rankingTypeName for the scores to meet the player's own.
    const std::string type = JSONLoad::loadString(element, "type");
    user.scoreBook(type)->updateScore(JSONLoad::loadInt(element, "point"), user.getUserID().c_str(), kAppId,
                                      type);
}

bool parseUsable(const ServerResponse& response, rapidjson::Document& document) {
    if (!response.usable()) {
        return false;
    }
    return parseText(response.body, document);
}

} // namespace

// These names serve both as score book names and as the "type" sent to the server. Changing one
// would part the player from the scores already kept under it. A value outside the enumeration
// falls through to "Survey".
const char* rankingTypeName(kTypeRanking type) {
    switch (type) {
    case kTypeRankingTimeAttack:
        return "TimeAttack";
    case kTypeRankingSurvey:
        return "Survey";
    case kTypeRankingSpeed:
        return "Speed";
    case kTypeRankingAdaptive:
        return "Adaptive";
    }
    return "Survey";
}

UserManager::UserManager(engine::SettingsStore* store, ModelManager* catalogue)
    : languages_(engine::Dictionary::create()), userHeroes_(engine::Dictionary::create()), store_(store),
      catalogue_(catalogue), scoreBooks_(engine::Dictionary::create()) {}

UserManager* UserManager::create(engine::SettingsStore* store, ModelManager* catalogue) {
    // The manager is autoreleased before the inner pool opens, so it belongs to the caller's pool
    // and survives the return, while temporaries made during loading go with the inner one.
    auto* manager = engine::autoreleased(new UserManager(store, catalogue));
    engine::AutoreleasePool::Scope pool;
    manager->loadAtStartUp();
    return manager;
}

UserManager& Services::profile() {
    // The slot is filled only after create has returned. Nothing that loadAtStartUp runs may
    // therefore call getInstance: it would find the slot empty and start building another profile.
    if (!slots.profile) {
        slots.profile.hold(UserManager::create());
    }
    return *slots.profile;
}

UserManager* UserManager::getInstance() {
    return &Services::current().profile();
}

// A null store_ marks the process-wide profile, which asks the environment at each call. A manager
// created with its own store keeps to that one, and scoreBook makes the same distinction.
engine::SettingsStore& UserManager::store() const {
    return store_ != nullptr ? *store_ : ProfileEnvironment::store();
}

ModelManager& UserManager::catalogue() const {
    return catalogue_ != nullptr ? *catalogue_ : *ModelManager::getInstance();
}

GameScoreManager* UserManager::scoreBook(const std::string& name) {
    // The process-wide profile shares its books with everyone who uses sharedManager. A manager
    // with its own store creates books there and remembers them by name, so repeated calls give
    // the same book and its scores do not mix with the shared ones.
    if (store_ == nullptr) {
        return GameScoreManager::sharedManager(name.c_str());
    }
    if (auto* book = scoreBooks_->objectForKey<GameScoreManager>(name)) {
        return book;
    }
    GameScoreManager* book = GameScoreManager::create(name, store_);
    scoreBooks_->setObject(name, book);
    return book;
}

// The order matters. Identity, clock and video counter are set before loadLocalData, which asks
// getIsLogin, may compare against realTime_, and leaves the counter alone when the record has
// none. The heroes come after the profile because a first start resets the current hero.
void UserManager::loadAtStartUp() {
    parseLanguageModel();
    scoreBook("Survey");
    scoreBook("TimeAttack");

    engine::SettingsStore& store = this->store();
    const std::optional<std::string> key = ProfileEnvironment::saveKey();
    userId_ = store.getString(settings_key::kUserID);
    userName_ = store.getString(settings_key::kUserName);
    userMail_ = store.getString(settings_key::kUserMail);
    token_ = key ? Cryptor::decryptAES128(*key, store.getString(settings_key::kToken)) : std::string();
    userImage_ = store.getString(settings_key::kUserImage);
    secret_ = storedPlayerSecret(store);

    lastVideoTime_ = 0;
    realTime_ = static_cast<int>(ProfileEnvironment::now());
    // Starts at the full allowance, so a record without a counter counts as used up until a window
    // check clears it. With no video time stored either, the next check finds the window passed
    // and sets the counter to 0.
    videoCounter_ = showAdsDay();

    loadLocalData();
    loadUserHeroes();
    if (store_ == nullptr) {
        // Read now, so damage is found (and told) at start and not at the next game over.
        TypingHistory::load();
    }

    if (getIsLogin()) {
        getBestScoreForGame(kTypeRankingSurvey);
        getBestScoreForGame(kTypeRankingTimeAttack);
        getBestScoreForGame(kTypeRankingSpeed);
        getBestScoreForGame(kTypeRankingAdaptive);
    }
    // A login kept from before players had secrets registers again, which gives it one: until
    // then the server takes none of its writes.
    if (getIsLogin() && secret_.empty() && key) {
        // The key is part of the condition because without it secret_ is empty even when one is
        // stored. Only with the key does an empty secret mean that the player has none.
        createNewUser();
    }
}

// The stored text is decrypted, parsed and converted; a failure at any of these steps leaves
// `record` empty and leads to the starting values below. Without the save key the record is
// neither read nor set aside, and saveLocalData will not overwrite it either, so it is still there
// once the key is available.
void UserManager::loadLocalData() {
    const std::optional<std::string> key = ProfileEnvironment::saveKey();
    const std::string stored =
        key ? DamagedRecords::read(store(), settings_key::kGameLocalData, kShownProfile).value_or("")
            : std::string();
    std::optional<ProfileRecord> record;
    if (!stored.empty()) {
        rapidjson::Document doc;
        if (parseText(Cryptor::decryptAES128(*key, stored), doc)) {
            record = ProfileRecord::fromDeviceJson(doc);
        }
        if (!record) {
            DamagedRecords::keepAside(store(), settings_key::kGameLocalData, stored,
                                      "is not a readable profile record; starting as a new install",
                                      kShownProfile);
        }
    }
    if (!record) {
        // The video fields are not reset here: they keep what loadAtStartUp gave them, or what
        // they last held when startFreshProfile comes this way.
        life_ = kFullLife;
        gem_ = 0;
        gold_ = 0;
        saveTime_ = 0;
        dataVersion_ = 0;
        tutorialDone_ = false;
        currentHero_ = std::string(1, '1'); // (a literal here trips a false -Wrestrict in g++ 12)
        return;
    }
    adopt(*record);
    // adopt leaves this flag to its callers because they treat a missing one differently: here it
    // means the tutorial was not done, while a server profile without it leaves the flag as it is.
    tutorialDone_ = record->tutorialDone.value_or(false);
    // A logged-in player's window is settled by the server's profile and by checkCanShowAds.
    if (!getIsLogin()) {
        resetVideoWindowIfPassed();
    }
}

// Fills userHeroes_ without emptying it first, so the dictionary must be empty when this is
// called; startFreshProfile replaces it for that reason. Without the save key nothing is read and
// no first hero is given, so a stored list that cannot be decrypted now is not overwritten.
void UserManager::loadUserHeroes() {
    const std::optional<std::string> key = ProfileEnvironment::saveKey();
    if (!key) {
        return;
    }
    const std::string stored =
        DamagedRecords::read(store(), settings_key::kGameHero, kShownHeroes).value_or(std::string());
    if (!stored.empty()) {
        const std::string text = Cryptor::decryptAES128(*key, stored);
        rapidjson::Document doc;
        // Text that does not parse and JSON that is not a list both end as null and are treated as
        // a damaged record, while a single bad element in a good list is only skipped.
        engine::Array* heroes = parseText(text, doc) ? JSONLoad::toArray(doc) : nullptr;
        if (heroes != nullptr) {
            for (const auto& element : *heroes) {
                auto* hero =
                    HeroModel::createFromDictionary(dynamic_cast<engine::Dictionary*>(element.get()));
                if (hero == nullptr) {
                    engine::logWarning("profile: an unreadable hero in \"kGameHero\"; skipped");
                    continue;
                }
                // Heroes are keyed by id, so if an id appears twice in the list the later entry
                // stays.
                userHeroes_->setObject(hero->getID(), hero);
            }
            return;
        }
        DamagedRecords::keepAside(store(), settings_key::kGameHero, stored,
                                  "is not a readable hero list; starting with the first hero", kShownHeroes);
    }
    // First start, or a hero list that cannot be read: the player owns the catalogue's first hero. The owned
    // hero is a copy in its saved form, so upgrading it never changes the catalogue, and it is the same after
    // a restart.
    HeroModel* catalogued = catalogue().modelForHero("1");
    HeroModel* first = catalogued != nullptr
                           ? HeroModel::createFromDictionary(catalogued->getDictionaryFromModel())
                           : nullptr;
    if (first == nullptr) {
        engine::logError("profile: the hero catalogue has no hero \"1\"; no hero is given");
    } else {
        // This also writes the hero list, so the gift is already stored at the next start.
        updateUserHero(first);
    }
    // Replaces the hero that loadLocalData may have restored, because that id need not be among
    // the owned heroes any more.
    setCurrentHero("1");
}

// The one snapshot behind both the device record and the server's, so the two cannot disagree on a
// field. The optional members are filled each time, which makes the written forms complete.
ProfileRecord UserManager::record() const {
    ProfileRecord r;
    r.saveTime = getSaveTime();
    r.life = getCurrentLife();
    r.gold = getCurrentGold();
    r.gem = getCurrentGem();
    r.dataVersion = dataVersion_;
    r.currentHero = currentHero_;
    r.videoCounter = videoCounter_;
    r.lastVideoTime = lastVideoTime_;
    r.tutorialDone = tutorialDone_;
    return r;
}

// Takes over a record from the device or the server by assigning the fields directly, so no change
// notifications are posted from here. An absent video member keeps the current value, and an empty
// hero id becomes "1" in setCurrentHero.
void UserManager::adopt(const ProfileRecord& record) {
    dataVersion_ = record.dataVersion;
    life_ = record.life;
    gold_ = record.gold;
    gem_ = record.gem;
    saveTime_ = record.saveTime;
    setCurrentHero(record.currentHero);
    if (record.lastVideoTime) {
        lastVideoTime_ = *record.lastVideoTime;
    }
    if (record.videoCounter) {
        videoCounter_ = *record.videoCounter;
    }
}

// Without a game configuration three videos are allowed per window. A configured 0 switches them
// off, which checkCanShowAds reports as -1.
int UserManager::showAdsDay() const {
    const GameConfig* config = catalogue().getGameConfig();
    return config != nullptr ? config->getShowAdsDay() : 3;
}

void UserManager::resetVideoWindowIfPassed() {
    // A last time of 0 means that no video has been counted yet. The difference is taken in 64
    // bits because subtracting two ints that lie far apart could overflow.
    if (lastVideoTime_ == 0 || static_cast<int64_t>(realTime_) - lastVideoTime_ > kVideoWindowSeconds) {
        videoCounter_ = 0;
        saveLocalData();
    }
}

// Like the other increase and decrease methods this touches memory only, so a caller that wants
// the change to outlast a restart follows it with saveLocalData. Gaining life also restarts the
// save time.
void UserManager::increaseLife(int n) {
    life_ += n;
    saveTime_ = static_cast<int>(ProfileEnvironment::now());
    post(notify::kChangeUserLife);
}

void UserManager::decreaseLife(int n) {
    // Only a loss from full life stamps the time; a further loss keeps the earlier stamp. The test
    // has to come before the subtraction, after which life no longer reads as full.
    if (life_.get() == kFullLife) {
        saveTime_ = static_cast<int>(ProfileEnvironment::now());
    }
    life_ -= n;
    post(notify::kChangeUserLife);
}

void UserManager::increaseGold(int n) {
    gold_ += n;
    post(notify::kChangeUserGold);
}

void UserManager::decreaseGold(int n) {
    gold_ -= n;
    post(notify::kChangeUserGold);
}

void UserManager::increaseGem(int n) {
    gem_ += n;
    post(notify::kChangeUserGem);
}

// The gems are written to the device before the network is used, so a failed push does not lose
// them. When nobody is logged in the push returns at once and the device record is the only copy.
void UserManager::creditGems(int amount) {
    increaseGem(amount);
    saveLocalData();
    pushUserDataToServer();
}

namespace {

// The process-wide profile as the store's wallet, looked up at each credit: a test may replace
// the profile between two purchases.
class ProcessProfileWallet final : public GemWallet {
public:
    void creditGems(int amount) override { UserManager::getInstance()->creditGems(amount); }
};

} // namespace

GemWallet& processGemWallet() {
    // The wallet holds no profile of its own, so a single static object serves every caller, even
    // after the profile behind it was replaced.
    static ProcessProfileWallet wallet;
    return wallet;
}

void UserManager::decreaseGem(int n) {
    gem_ -= n;
    post(notify::kChangeUserGem);
}

void UserManager::setSaveTime(int t) {
    // Zero stands for the current time and so cannot be stored through this setter; loading a
    // record assigns saveTime_ directly and can.
    saveTime_ = t != 0 ? t : static_cast<int>(ProfileEnvironment::now());
}

// Gives -1 when videos are switched off, 0 when one may be shown, and otherwise the seconds left
// to wait. For a window of W seconds, a last video at 1000 and a clock of 1600, the result is W -
// 600.
int UserManager::checkCanShowAds() {
    const int perWindow = showAdsDay();
    if (perWindow == 0) {
        return -1;
    }
    if (videoCounter_ < perWindow) {
        return 0;
    }
    const int64_t remaining = static_cast<int64_t>(lastVideoTime_) - realTime_ + kVideoWindowSeconds;
    if (remaining > 0) {
        return static_cast<int>(remaining);
    }
    // The window has passed, so the count starts again and is saved at once; otherwise a restart
    // would bring the used-up counter back.
    videoCounter_ = 0;
    saveLocalData();
    return 0;
}

void UserManager::showVideoAds() {
    // Each video moves the start of the window, so the wait is measured from the latest one and
    // not from the first.
    lastVideoTime_ = realTime_;
    videoCounter_ += 1;
    saveLocalData();
}

HeroModel* UserManager::getUserHeroByID(const std::string& id) const {
    return userHeroes_->objectForKey<HeroModel>(id);
}

HeroModel* UserManager::getUserCurrentHero() const {
    return getUserHeroByID(currentHero_);
}

void UserManager::setCurrentHero(const std::string& id) {
    // Sets the id without checking that the player owns the hero; getUserCurrentHero looks it up
    // among the owned ones.
    currentHero_ = id.empty() ? "1" : id;
}

// Puts the hero in under its id, replacing one with the same id, and then saves the whole list
// through the overload without arguments.
void UserManager::updateUserHero(HeroModel* hero) {
    assert(hero != nullptr && "UserManager::updateUserHero: pass a hero");
    userHeroes_->setObject(hero->getID(), hero);
    updateUserHero();
}

void UserManager::updateUserHero() {
    const std::optional<std::string> key = ProfileEnvironment::saveKey();
    if (key) {
        engine::AutoreleasePool::Scope pool;
        engine::Array* list = engine::Array::create();
        // The cast is unchecked, so nothing but HeroModel objects may be put into userHeroes_. The
        // complete list is rewritten at each call, even when a single hero changed.
        for (const auto& [id, object] : *userHeroes_) {
            list->add(static_cast<HeroModel*>(object.get())->getDictionaryFromModel());
        }
        engine::SettingsStore& store = this->store();
        store.setString(settings_key::kGameHero,
                        Cryptor::encryptAES128(*key, JSONUtils::JSONStringFromParamsArray(list), false));
        store.flush();
    }
    saveDataVersion();
}

void UserManager::setIsTutorial(bool done) {
    tutorialDone_ = done;
    saveLocalData();
}

// Changes memory only and leaves secret_ as it was; saveUserInfo has to follow for the identity to
// be stored.
void UserManager::setUserInfo(std::string id, std::string name, std::string mail, std::string token,
                              std::string image) {
    userId_ = std::move(id);
    userName_ = std::move(name);
    userMail_ = std::move(mail);
    token_ = std::move(token);
    userImage_ = std::move(image);
}

// Writes every identity field, the empty ones too. clearIdentity relies on this: it empties the
// members and saves them, which wipes the stored identity.
void UserManager::saveUserInfo() {
    engine::SettingsStore& store = this->store();
    store.setString(settings_key::kUserID, userId_);
    store.setString(settings_key::kUserName, userName_);
    store.setString(settings_key::kUserMail, userMail_);
    // The token is never kept in the clear: without the save key it is not stored at all.
    const std::optional<std::string> key = ProfileEnvironment::saveKey();
    store.setString(settings_key::kToken, key ? Cryptor::encryptAES128(*key, token_, false) : std::string());
    store.setString(settings_key::kUserImage, userImage_);
    // The secret likewise: it is the player's proof on the server, never kept in the clear.
    if (key && !secret_.empty()) {
        store.setString(settings_key::kUserSecret, Cryptor::encryptAES128(*key, secret_, false));
    } else {
        store.remove(settings_key::kUserSecret);
    }
    store.flush();
}

// Gives an empty text both when nothing is stored and when the save key is missing, so a caller
// that must tell the two apart has to ask for the key itself, as loadAtStartUp does.
std::string storedPlayerSecret(engine::SettingsStore& store) {
    const std::optional<std::string> key = ProfileEnvironment::saveKey();
    const std::string stored = store.getString(settings_key::kUserSecret);
    return key && !stored.empty() ? Cryptor::decryptAES128(*key, stored) : std::string();
}

std::string UserManager::getDeviceCode() const {
    return PlayerSecret::deviceCode(userId_, secret_);
}

void UserManager::clearIdentity() {
    userId_.clear();
    userName_.clear();
    userMail_.clear();
    userImage_.clear();
    token_.clear();
    secret_.clear();
    saveUserInfo();
}

// Needs a login, a secret and a name that passes normalize; otherwise `done` hears false through
// the stage's main-thread call. The server is asked first, and only its "status" true changes the
// name in memory and in the store, so a refusal leaves the old name in both.
void UserManager::changeUserName(const std::string& name, std::function<void(bool)> done) {
    std::string why;
    const std::optional<std::string> checked = PlayerName::normalize(name, &why);
    if (!getIsLogin() || secret_.empty() || !checked) {
        engine::Stage::instance().performInMainThread([done] { done(false); });
        return;
    }
    // userName_ is held in percent-encoded form, as loginFacebookCallback also stores it, so the
    // same text is sent and kept.
    const std::string encoded = urlencode(*checked);
    engine::RefPtr<UserManager> self(this);
    ProfileEnvironment::server()->post(
        "/minigame/user/insertuser", PayloadKey::Server, registrationPayload(encoded),
        [self, encoded, done](const ServerResponse& response) {
            rapidjson::Document doc;
            const bool ok = parseUsable(response, doc) && doc.IsObject() && JSONLoad::loadBool(doc, "status");
            if (ok) {
                self->userName_ = encoded;
                self->saveUserInfo();
            }
            done(ok);
        });
}

void UserManager::deleteAccount(std::function<void(bool)> done) {
    if (!getIsLogin() || secret_.empty()) {
        engine::Stage::instance().performInMainThread([done] { done(false); });
        return;
    }
    engine::AutoreleasePool::Scope pool;
    engine::Dictionary* payload = engine::Dictionary::create();
    payload->setObject("userid", engine::StringBox::create(userId_));
    payload->setObject("secret", engine::StringBox::create(secret_));
    engine::RefPtr<UserManager> self(this);
    ProfileEnvironment::server()->post("/gamevexbolt/user/delete", PayloadKey::User,
                                       JSONUtils::JSONStringFromParamsDictionary(payload),
                                       [self, done](const ServerResponse& response) {
                                           // Without a usable answer nothing on the device is
                                           // touched, so the identity and secret are still there
                                           // for another attempt.
                                           if (!response.usable()) {
                                               done(false);
                                               return;
                                           }
                                           // The profile is replaced before the notification and
                                           // `done`, so whoever reacts to either already reads the
                                           // new one.
                                           self->startFreshProfile();
                                           post(notify::kAccountDeleted);
                                           done(true);
                                       });
}

// Empties the store first and then runs the ordinary loading methods, which find no records and
// produce the starting profile. Were the records removed later, the old progress would be loaded
// again.
void UserManager::startFreshProfile() {
    engine::SettingsStore& store = this->store();
    store.remove(settings_key::kGameLocalData);
    store.remove(settings_key::kGameHero);
    store.remove(settings_key::kTypingHistory);
    for (kTypeRanking type : {kTypeRankingSurvey, kTypeRankingTimeAttack, kTypeRankingSpeed}) {
        GameScoreManager* book = scoreBook(rankingTypeName(type));
        book->clearScoreData();
        store.remove(book->pendingScoreKey());
        store.remove(book->bestPlayKey());
    }
    // loadUserHeroes only adds heroes, so without a new dictionary the old ones would remain
    // owned.
    userHeroes_ = engine::Dictionary::create();
    // Cleared before loadLocalData, which asks getIsLogin to decide whether the video window is
    // settled on the device.
    clearIdentity();
    loadLocalData();
    loadUserHeroes();
    saveLocalData();
    // The loading methods assign the fields without notifying, so displays of life, gold and gems
    // are told here.
    post(notify::kChangeUserLife);
    post(notify::kChangeUserGold);
    post(notify::kChangeUserGem);
}

// The ranking's name is passed twice: it picks the book and it is the type under which the score
// is handed on.
void UserManager::updateScore(int score, kTypeRanking type, const ScorePlay& play) {
    const char* name = rankingTypeName(type);
    scoreBook(name)->updateScore(score, userId_.c_str(), kAppId, name, play);
}

int UserManager::getBestScoreForGame(kTypeRanking type) {
    return scoreBook(rankingTypeName(type))->getBestScore();
}

void UserManager::reloadScoreData(kTypeRanking type) {
    const char* name = rankingTypeName(type);
    scoreBook(name)->reSyncScore(userId_.c_str(), kAppId, name);
}

void UserManager::parseLanguageModel() {
    static constexpr const char* kFile = "LanguageModel.json";
    const std::string text = contentFromFileName(kFile);
    rapidjson::Document doc;
    // A missing file, text that does not parse and JSON that is not a list all come out as null,
    // so one warning covers them together with the empty list.
    engine::Array* list = text.empty() || !parseText(text, doc) ? nullptr : JSONLoad::toArray(doc);
    if (list == nullptr || list->empty()) {
        engine::logWarning(
            "profile: \"LanguageModel.json\" is missing, unreadable or empty; no enemy language");
        return;
    }
    std::string firstId;
    for (const auto& element : *list) {
        LanguageModel* language =
            LanguageModel::createFromDictionary(dynamic_cast<engine::Dictionary*>(element.get()));
        if (language == nullptr) {
            engine::logWarning("profile: an unreadable language in \"LanguageModel.json\"; skipped");
            continue;
        }
        // Remembers the first readable language, not simply the first element: if the first one is
        // skipped, the second becomes the default.
        if (firstId.empty()) {
            firstId = language->getID();
        }
        languages_->setObject(language->getID(), language);
    }
    engine::SettingsStore& store = this->store();
    // The default is written only while no choice is stored, so a language picked through
    // setCurrentLanguage survives later starts.
    if (!firstId.empty() && store.getString(settings_key::kLanguageModel).empty()) {
        store.setString(settings_key::kLanguageModel, firstId);
        store.flush();
    }
}

// A file that is not found and one that cannot be read both give empty text, so the caller cannot
// tell them from an empty file.
std::string UserManager::contentFromFileName(const char* name) const {
    const engine::Files& files = engine::Files::instance();
    const std::string path = files.fullPathForFilename(name != nullptr ? name : "");
    if (path.empty()) {
        return {};
    }
    return files.readText(path).value_or(std::string());
}

void UserManager::setCurrentLanguage(LanguageModel* language) {
    assert(language != nullptr && "UserManager::setCurrentLanguage: pass a language");
    engine::SettingsStore& store = this->store();
    store.setString(settings_key::kLanguageModel, language->getID());
    store.flush();
}

LanguageModel* UserManager::getCurrentLanguageModel() const {
    // The choice lives in the store and not in a member, so a change takes effect at the next
    // call. The id is looked up among the loaded languages, and one that is no longer in the file
    // finds none.
    return languages_->objectForKey<LanguageModel>(store().getString(settings_key::kLanguageModel));
}

engine::Array* UserManager::getAllLanguageModel() const {
    engine::Array* all = engine::Array::create();
    for (const auto& [id, language] : *languages_) {
        all->add(language.get());
    }
    return all;
}

void UserManager::saveLocalData() {
    const std::optional<std::string> key = ProfileEnvironment::saveKey();
    // The fields go out as one encrypted text, so a save replaces all of them together. Without
    // the key nothing is written, never a readable copy. Heroes are not part of it; updateUserHero
    // saves them under their own key.
    if (key) {
        engine::SettingsStore& store = this->store();
        store.setString(settings_key::kGameLocalData,
                        Cryptor::encryptAES128(*key, record().toDeviceJson(), false));
        store.flush();
    }
    saveDataVersion();
}

// --- game server ---

std::string UserManager::getUserData() const {
    // With no player id to file it under there is no server record, and empty text is returned
    // instead of JSON.
    if (!getIsLogin()) {
        return {};
    }
    engine::AutoreleasePool::Scope pool;
    engine::Array* heroes = engine::Array::create();
    for (const auto& [id, object] : *userHeroes_) {
        heroes->add(static_cast<HeroModel*>(object.get())->getDictionaryFromModel());
    }
    return record().toServerJson(userId_, heroes);
}

// The name is a parameter because a rename sends the wanted name while userName_ still holds the
// old one; createNewUser passes the current name.
std::string UserManager::registrationPayload(const std::string& userName) const {
    engine::AutoreleasePool::Scope pool;
    engine::Dictionary* payload = engine::Dictionary::create();
    payload->setObject("appid", engine::StringBox::create(kAppId));
    payload->setObject("username", engine::StringBox::create(userName));
    payload->setObject("avatar", engine::StringBox::create(userImage_));
    payload->setObject("userid", engine::StringBox::create(userId_));
    payload->setObject("email", engine::StringBox::create(userMail_));
    // With the secret the registration may rename, and a second device signed in by its code
    // (no name) hears the stored one; without it, a new player gets a secret.
    if (!secret_.empty()) {
        payload->setObject("secret", engine::StringBox::create(secret_));
    }
    return JSONUtils::JSONStringFromParamsDictionary(payload);
}

void UserManager::createNewUser() {
    engine::RefPtr<UserManager> self(this);
    ProfileEnvironment::server()->post(
        "/minigame/user/insertuser", PayloadKey::Server, registrationPayload(userName_),
        [self](const ServerResponse& response) { self->onHttpRequestCreateUser(response); });
}

void UserManager::pushUserDataToServer() {
    if (!getIsLogin()) {
        return;
    }
    // The secret goes last, where the server cuts it out before keeping the record.
    std::string record = getUserData();
    // The closing brace is taken off and put back after the new member: {"life":"5"} becomes
    // {"life":"5","secret":"..."}. The comma is right only because the record has members before
    // it; an empty object would turn into broken JSON.
    if (!secret_.empty() && !record.empty() && record.back() == '}') {
        record.pop_back();
        record += ",\"secret\":" + jsonString(secret_) + "}";
    }
    engine::RefPtr<UserManager> self(this);
    ProfileEnvironment::server()->post(
        "/gamevexbolt/log/update", PayloadKey::User, record,
        [self](const ServerResponse& response) { self->onHttpRequestPushUserDataToServer(response); });
}

// Starts the comparison of the two profiles. The answer may end in adopting the server's, in
// pushing the device's or in no change, as decided in onHttpRequestGetUserDataFromServer.
void UserManager::getUserDataFromServer() {
    if (!getIsLogin()) {
        return;
    }
    engine::AutoreleasePool::Scope pool;
    engine::Dictionary* payload = engine::Dictionary::create();
    payload->setObject("userid", engine::StringBox::create(userId_));
    engine::RefPtr<UserManager> self(this);
    ProfileEnvironment::server()->post(
        "/gamevexbolt/log/get", PayloadKey::User, JSONUtils::JSONStringFromParamsDictionary(payload),
        [self](const ServerResponse& response) { self->onHttpRequestGetUserDataFromServer(response); });
}

void UserManager::getTopRanking(kTypeRanking type) {
    engine::AutoreleasePool::Scope pool;
    engine::Dictionary* payload = engine::Dictionary::create();
    payload->setObject("appid", engine::StringBox::create(kAppId));
    payload->setObject("type", engine::StringBox::create(rankingTypeName(type)));
    engine::RefPtr<UserManager> self(this);
    ProfileEnvironment::server()->post(
        "/minigame/user/getpoint", PayloadKey::Server, JSONUtils::JSONStringFromParamsDictionary(payload),
        [self](const ServerResponse& response) { self->onHttpRequestGetRanking(response); });
}

// Uses the same path as getTopRanking. The payload names the player as well, and the answer goes
// to the score books instead of the leaderboard.
void UserManager::getUserBestScore(kTypeRanking type) {
    engine::AutoreleasePool::Scope pool;
    engine::Dictionary* payload = engine::Dictionary::create();
    payload->setObject("appid", engine::StringBox::create(kAppId));
    payload->setObject("type", engine::StringBox::create(rankingTypeName(type)));
    payload->setObject("userid", engine::StringBox::create(userId_));
    engine::RefPtr<UserManager> self(this);
    ProfileEnvironment::server()->post(
        "/minigame/user/getpoint", PayloadKey::Server, JSONUtils::JSONStringFromParamsDictionary(payload),
        [self](const ServerResponse& response) { self->onHttpRequestGetBestScore(response); });
}

std::string UserManager::urlencode(const std::string& text) {
    return PayloadCodec::percentEncode(text);
}

namespace {

const std::string* payloadKey(PayloadKey which) {
    // The pointer leads into the shared game settings and must not be kept beyond the call that
    // uses it. It is null when no settings are loaded.
    const GameSettings* settings = GameSettings::shared();
    if (settings == nullptr) {
        return nullptr;
    }
    return which == PayloadKey::Server ? &settings->serverKey : &settings->userKey;
}

std::string encodeWith(PayloadKey which, const std::string& text) {
    const std::string* key = payloadKey(which);
    return key != nullptr ? PayloadCodec::encodePayload(*key, text) : std::string();
}

std::string decodeWith(PayloadKey which, const std::string& text) {
    const std::string* key = payloadKey(which);
    // Empty text stands for a missing key as well as for a payload that cannot be decoded, so
    // callers cannot tell the two apart.
    return key != nullptr ? PayloadCodec::decodePayload(*key, text).value_or(std::string()) : std::string();
}

// The text member `key` of a map answer; empty when absent or not text.
std::string textMember(const engine::Variant& map, const char* key) {
    const engine::Variant& value = map[key];
    return value.isString() ? value.asString() : std::string();
}

} // namespace

std::string UserManager::getEncodeData(const std::string& text) {
    return encodeWith(PayloadKey::Server, text);
}

std::string UserManager::getEncodeUserData(const std::string& text) {
    return encodeWith(PayloadKey::User, text);
}

std::string UserManager::getDecodeString(const std::string& text) {
    return decodeWith(PayloadKey::Server, text);
}

std::string UserManager::getDecodeUserString(const std::string& text) {
    return decodeWith(PayloadKey::User, text);
}

void UserManager::loginFacebook() {
    engine::RefPtr<UserManager> self(this);
    NativeBridge::getInstance().request(
        "login", "loginFacebook", "loginFacebook", {},
        [self](engine::Node*, const engine::Variant& value) { self->loginFacebookCallback(value); });
}

// The new identity is held in memory only. onHttpRequestCreateUser stores it once the server has
// accepted the registration, so after a failed one the store still holds the earlier identity. A
// value that is not a map leaves the current player in place.
void UserManager::loginFacebookCallback(const engine::Variant& value) {
    if (!value.isMap()) {
        return;
    }
    userId_ = textMember(value, "id");
    userName_ = urlencode(textMember(value, "name"));
    userMail_ = textMember(value, "email");
    userImage_ = textMember(value, "url");
    token_ = textMember(value, "token");
    // A device signed in by a code brings the player's secret; any other sign-in starts without.
    secret_ = textMember(value, "secret");
    createNewUser();
}

void UserManager::logoutFacebook() {
    engine::RefPtr<UserManager> self(this);
    NativeBridge::getInstance().request(
        "logout", "logoutFacebook", "logoutFacebook", {},
        [self](engine::Node*, const engine::Variant& value) { self->logoutFacebookCallback(value); });
}

void UserManager::logoutFacebookCallback(const engine::Variant& value) {
    if (!value.isMap()) {
        return;
    }
    // Only the identity goes: life, gold, gems and heroes stay on the device and carry on without
    // a login.
    clearIdentity();
}

void UserManager::getEncodingText(const std::string& text) {
    if (text.empty()) {
        return;
    }
    engine::RefPtr<UserManager> self(this);
    NativeBridge::getInstance().request(
        "EncodingURLNative", "EncodingURLNative", "EncodingURL", engine::Variant::Map{{"text", text}},
        [self](engine::Node*, const engine::Variant& value) { self->getEncodingTextCallback(value); });
}

// Replaces the name in memory without saving it. A map without a "text" member empties the name,
// while any other kind of value changes nothing.
void UserManager::getEncodingTextCallback(const engine::Variant& value) {
    if (value.isMap()) {
        userName_ = textMember(value, "text");
    }
}

// Finishes a login in steps: take over secret and name, store them, record the server's scores,
// send the waiting ones, announce the login, then fetch profile and typing history. An unusable
// answer or a "status" that is not true ends it before anything has changed.
void UserManager::onHttpRequestCreateUser(const ServerResponse& response) {
    rapidjson::Document doc;
    if (!parseUsable(response, doc) || !doc.IsObject() || !JSONLoad::loadBool(doc, "status")) {
        return;
    }
    // A new player's secret, answered once; a signed-in second device hears its stored name.
    if (const std::string secret = JSONLoad::loadString(doc, "secret"); !secret.empty()) {
        secret_ = secret;
    }
    if (const std::string name = JSONLoad::loadString(doc, "username"); !name.empty()) {
        userName_ = name;
    }
    // An empty secret or name in the answer leaves the held one alone. Saving comes before the
    // further requests so that a secret the server tells only once is stored even if the game ends
    // during them.
    saveUserInfo();
    const rapidjson::Value& root = doc;
    auto data = root.FindMember("data");
    if (data != root.MemberEnd() && data->value.IsArray()) {
        for (const auto& element : data->value.GetArray()) {
            recordServerScore(*this, element);
        }
    }
    // Scores played before this login wait as pending scores: they reach the leaderboard now, not
    // only at the next start.
    for (kTypeRanking type :
         {kTypeRankingSurvey, kTypeRankingTimeAttack, kTypeRankingSpeed, kTypeRankingAdaptive}) {
        reloadScoreData(type);
    }
    // The announcement goes through the main-thread call and does not wait for the two fetches
    // below, so a listener must not count on the server's profile having arrived.
    engine::Stage::instance().performInMainThread([] { post(notify::kLoginToGame); });
    getUserDataFromServer();
    TypingHistory::pullFromServer();
}

void UserManager::onHttpRequestPushUserDataToServer(const ServerResponse&) {
    // The server's answer to a profile push carries nothing the game uses.
}

void UserManager::onHttpRequestGetUserDataFromServer(const ServerResponse& response) {
    rapidjson::Document doc;
    if (!parseUsable(response, doc)) {
        return;
    }
    // The answer's type is checked before anything is looked up in it.
    const rapidjson::Value* stored = nullptr;
    if (doc.IsObject()) {
        auto dataIt = doc.FindMember("data");
        if (dataIt != doc.MemberEnd() && dataIt->value.IsObject()) {
            stored = &dataIt->value;
        }
    }
    // The server knows the player but holds no profile object, so the device's becomes the first
    // one. Failed requests and unparsable bodies returned above and never cause such a push.
    if (stored == nullptr) {
        pushUserDataToServer();
        return;
    }
    const rapidjson::Value& data = *stored;
    const std::optional<ProfileRecord> record = ProfileRecord::fromServerJson(data);
    // A profile that lacks a required member decides nothing: it is not adopted, and it is not
    // overwritten by a push either.
    if (!record) {
        return;
    }
    const long long server = versionUnits(record->dataVersion);
    const long long local = versionUnits(dataVersion_);
    // With 1.1 on the server and 1.2 on the device this compares 1100000 with 1200000, and the
    // device pushes. Equal versions change neither side, and only a newer server profile goes on
    // to be adopted.
    if (server < local) {
        pushUserDataToServer();
        return;
    }
    if (server == local) {
        return;
    }
    adopt(*record);
    if (record->tutorialDone) {
        tutorialDone_ = *record->tutorialDone;
    }
    const std::string serverTime = doc.IsObject() ? JSONLoad::loadString(doc, "servertime") : std::string();
    if (!serverTime.empty()) {
        // The server's clock replaces the device's before the window is checked. This has to
        // follow adopt, which brings in the last video time that the clock is compared with.
        realTime_ = JSONLoad::parseDecimal(serverTime);
        resetVideoWindowIfPassed();
    }
    if (engine::Array* heroes = JSONLoad::loadArray(data, "hero")) {
        for (const auto& element : *heroes) {
            HeroModel* hero =
                HeroModel::createFromDictionary(dynamic_cast<engine::Dictionary*>(element.get()));
            if (hero == nullptr) {
                engine::logWarning("profile: an unreadable hero in the server's profile; skipped");
                continue;
            }
            // Heroes are merged by id: the server's replace those with the same id, and any that
            // only the device has remain owned.
            updateUserHero(hero);
        }
    }
    // Saved after everything was taken over, so the stored record includes the tutorial flag and
    // the settled video counter.
    saveLocalData();
}

void UserManager::onHttpRequestGetRanking(const ServerResponse& response) {
    rapidjson::Document doc;
    // A failed request or an answer that is not a list is told as no list at all (a null object),
    // apart from an empty one.
    if (!parseUsable(response, doc) || !doc.IsArray()) {
        engine::logWarning("leaderboard: the game server gave no usable top list");
        engine::NotificationBus::instance().post(notify::kGetTopRanking, nullptr);
        return;
    }
    // The rows are built inside this pool and the notification is posted before it closes. A
    // listener that needs the list afterwards must hold its own reference.
    engine::AutoreleasePool::Scope pool;
    engine::Array* rows = engine::Array::create();
    for (const auto& element : doc.GetArray()) {
        if (!element.IsObject()) {
            continue;
        }
        engine::Dictionary* row = engine::Dictionary::create();
        row->setObject("score", engine::IntegerBox::create(JSONLoad::loadInt(element, "point")));
        row->setObject("name", engine::StringBox::create(JSONLoad::loadString(element, "username")));
        // Pictures come from the game server in use only, never from a host a row names.
        std::string avatar = JSONLoad::loadString(element, "avatar");
        const std::string own = ProfileEnvironment::serverBaseUrl() + "/avatars/";
        // rfind with position 0 matches only at the start, which makes it a prefix test. The empty
        // base is refused separately because `own` would then be just "/avatars/" and a bare path
        // could pass. A refused picture is blanked and its row stays in the list.
        if (ProfileEnvironment::serverBaseUrl().empty() || avatar.rfind(own, 0) != 0) {
            avatar.clear();
        }
        row->setObject("image", engine::StringBox::create(avatar));
        rows->add(row);
    }
    engine::NotificationBus::instance().post(notify::kGetTopRanking, rows);
}

void UserManager::onHttpRequestGetBestScore(const ServerResponse& response) {
    rapidjson::Document doc;
    // A failed or unreadable answer leaves the score books as they are; otherwise each element is
    // recorded in the same way as the scores that come with a registration.
    if (!parseUsable(response, doc) || !doc.IsArray()) {
        return;
    }
    for (const auto& element : doc.GetArray()) {
        recordServerScore(*this, element);
    }
}

} // namespace vexbolt
