#pragma once

#include <functional>
#include <string>

#include "content/HeroModel.h"
#include "content/LanguageModel.h"
#include "content/MaskedValue.h"
#include "engine/value.h"
#include "engine/variant.h"
#include "profile/GameScoreManager.h"
#include "profile/ProfileRecord.h"
#include "profile/ProfileServer.h"
#include "services/GemWallet.h"

namespace engine {
class SettingsStore;
}

namespace vexbolt {

class GameScoreManager;
class ModelManager;

// The ranking types; each names its score book and its list on the server.
// Adaptive: Normal games of the adaptive difficulty, kept apart so Standard boards stay comparable.
enum kTypeRanking {
    kTypeRankingTimeAttack = 0,
    kTypeRankingSurvey = 1,
    kTypeRankingSpeed = 2,
    kTypeRankingAdaptive = 3
};

// "TimeAttack", "Survey" or "Speed".
const char* rankingTypeName(kTypeRanking type);

// The player's secret as saved in `store` (decrypted with the local save key); empty when there is
// none or no save key.
std::string storedPlayerSecret(engine::SettingsStore& store);

// The game's identifier on the game server.
inline constexpr const char* kAppId = "18";

// The player profile: identity from the social login, energy (life), gold, gems, the time base
// of energy regeneration, owned heroes and the hero in use, the tutorial flag, the enemy
// language and the reward-video counters. Every change of life, gold or gems is posted as
// "k-notiffy-change-user-life" / "-gold" / "-gem". Amounts change in memory at once; the
// profile record ("kGameLocalData") is written only by `saveLocalData` and the operations that
// say so, the hero list record ("kGameHero") only by `updateUserHero`. Both are JSON text
// encrypted with the local save key, stored as hex text in the settings store.
class UserManager : public engine::RefCounted, public GemWallet {
public:
    // Seconds after the last reward video of a full window before videos may be shown again.
    static constexpr int kVideoWindowSeconds = 32940;
    // Energy of a full bar; spending the first unit of a full bar starts the regeneration period.
    static constexpr int kFullLife = 5;

    // The profile of the current services (Services::profile), created over the process-wide
    // settings store and catalogue and loaded on the first call.
    static UserManager* getInstance();

    // A new autoreleased profile loaded now from `store`, with its first hero taken from
    // `catalogue`; null stands for the process-wide store or the catalogue of the current services,
    // looked up at each use. Neither is owned. A profile over its own store keeps its own score
    // books on that store; one over the process-wide store uses the books of the current services
    // (`GameScoreManager::sharedManager`). The clock, the game server and the save key come from
    // ProfileEnvironment.
    static UserManager* create(engine::SettingsStore* store = nullptr, ModelManager* catalogue = nullptr);

    // The score book of a ranking type name this profile records into; never null.
    GameScoreManager* scoreBook(const std::string& name);

    // --- energy, gold, gems and time (none of these saves) ---
    bool getCanPlayGame() const { return getCurrentLife() > 0; }
    int getCurrentLife() const { return life_.get(); }
    int getCurrentGold() const { return gold_.get(); }
    int getCurrentGem() const { return gem_.get(); }
    // life += n and the save time moves to now.
    void increaseLife(int n);
    // life -= n; the save time moves to now only when life was exactly 5 before.
    void decreaseLife(int n);
    void increaseGold(int n);
    void decreaseGold(int n);
    void increaseGem(int n);
    // The store's credit of bought gems: increaseGem, then save and push to the server.
    void creditGems(int amount) override;
    void decreaseGem(int n);
    // Epoch second from which the current regeneration period is counted.
    int getSaveTime() const { return saveTime_.get(); }
    // 0 stands for now.
    void setSaveTime(int t);
    // Advances the reference clock by one second; called once a second by the screen tick.
    void updateRealTime() { realTime_ += 1; }
    // The reference clock: device time at start, advanced by `updateRealTime`, replaced by the
    // server's time when a server profile is adopted.
    int getRealTime() const { return realTime_; }

    // --- reward videos ---
    // -1: videos are switched off; 0: a video may be shown now; otherwise the seconds to wait.
    int checkCanShowAds();
    // Records a watched video (last-video time := reference clock, counter + 1) and saves.
    void showVideoAds();
    int getVideoCounter() const { return videoCounter_; }
    // Reference-clock second of the last watched video; 0 = never.
    int getLastVideoTime() const { return lastVideoTime_; }

    // --- heroes ---
    // Null for a hero the player does not own.
    HeroModel* getUserHeroByID(const std::string& id) const;
    // The owned hero in use, or null.
    HeroModel* getUserCurrentHero() const;
    // Owned heroes by id, in the order they were added. Never null.
    engine::Dictionary* getUserHeroes() const { return userHeroes_.get(); }
    const std::string& getCurrentHero() const { return currentHero_; }
    // An empty id stands for "1".
    void setCurrentHero(const std::string& id);
    // Puts the hero in place of the owned hero of its id, then writes the hero list record.
    void updateUserHero(HeroModel* hero);
    // Writes the hero list record, flushes, then raises the data version.
    void updateUserHero();

    // --- tutorial ---
    bool getIsTutorial() const { return tutorialDone_; }
    // Sets the flag and saves.
    void setIsTutorial(bool done);

    // --- identity ---
    bool getIsLogin() const { return !userId_.empty(); }
    const std::string& getUserID() const { return userId_; }
    const std::string& getUserName() const { return userName_; }
    const std::string& getUserMail() const { return userMail_; }
    const std::string& getToken() const { return token_; }
    const std::string& getUserImage() const { return userImage_; }
    // The secret the game server gave this player at registration; empty until it has. Sent as
    // "secret" in every request that writes the player's data.
    const std::string& getSecret() const { return secret_; }
    // The code that signs another device in as this player (PlayerSecret::deviceCode); empty
    // without a secret.
    std::string getDeviceCode() const;
    // In memory only; `saveUserInfo` writes them. The login flow fills these.
    void setUserInfo(std::string id, std::string name, std::string mail, std::string token,
                     std::string image);
    // In memory only, as `setUserInfo`; the registration answer and a device code's sign-in fill it.
    void setSecret(std::string secret) { secret_ = std::move(secret); }
    // Writes "kUserID", "kUserName", "kUserMail", "kToken" (encrypted), "kUserImage" and
    // "kUserSecret" (encrypted; removed when empty), then flushes.
    void saveUserInfo();
    // Asks the server to rename the player to `name` (as typed; percent-encoded here). The new
    // name is kept once the server took it; `done` runs on the main thread with the outcome.
    void changeUserName(const std::string& name, std::function<void(bool)> done);
    // Asks the server to delete the player's account (profile, scores, typing history, avatar),
    // with the secret as proof. Once it has, the device holds a fresh, logged-out profile and
    // "k-notiffy-account-deleted" is posted; `done` runs on the main thread with the outcome.
    void deleteAccount(std::function<void(bool)> done);

    // --- scores: the score book of each ranking type, with the user id and the app id ---
    // `play`: the game the score was made in, which the server checks a new best against.
    void updateScore(int score, kTypeRanking type, const ScorePlay& play = {});
    int getBestScoreForGame(kTypeRanking type);
    void reloadScoreData(kTypeRanking type);

    // --- enemy language ---
    // Fills the languages from the plain "LanguageModel.json" and makes its first language the
    // default when none is chosen. A missing or empty catalogue leaves no language and no default.
    void parseLanguageModel();
    // Whole text of a file found through the search paths; empty when it cannot be read.
    std::string contentFromFileName(const char* name) const;
    // Stores the language's id under "kLanguageModel" and flushes.
    void setCurrentLanguage(LanguageModel* language);
    // The chosen language, or null (none chosen, or not in the catalogue): callers must cope.
    LanguageModel* getCurrentLanguageModel() const;
    // A new autoreleased array of every language, in catalogue order.
    engine::Array* getAllLanguageModel() const;

    // --- saving ---
    // Writes the profile record, flushes, then raises the data version by 0.01.
    void saveLocalData();
    void saveDataVersion() { dataVersion_ += 0.01f; }
    // Version of the profile; the side with the higher one wins a synchronisation.
    float getDataVersion() const { return dataVersion_; }

    // --- game server (all requests go through ProfileEnvironment::server()) ---
    // The server profile record's JSON text; empty when nobody is logged in.
    std::string getUserData() const;
    // Registers the logged-in player; on acceptance saves the identity, merges the server's
    // scores, posts "k-notiffy-login-to-game" on the next frame and asks for the stored profile.
    void createNewUser();
    // Sends the profile record; nothing when nobody is logged in.
    void pushUserDataToServer();
    // Asks for the stored profile and keeps the side with the higher data version.
    void getUserDataFromServer();
    // Asks for the top list; the rows arrive as "k-notiffy-get-top-ranking".
    void getTopRanking(kTypeRanking type);
    // Asks for the player's stored scores of a type and records them in the score books.
    void getUserBestScore(kTypeRanking type);

    // --- body encoding (PayloadCodec, under the keys of the game settings) ---
    // Percent-encoding: unreserved characters kept, every other byte "%XX".
    static std::string urlencode(const std::string& text);
    // base64(AES(key, base64(text))) under the server data key / the user data key; empty without
    // game settings.
    static std::string getEncodeData(const std::string& text);
    static std::string getEncodeUserData(const std::string& text);
    // The reverse of the two above; empty when the text does not decode under that key.
    static std::string getDecodeString(const std::string& text);
    static std::string getDecodeUserString(const std::string& text);

    // --- social login over the native host bridge ---
    // Asks the host to log in ("loginFacebook"); the answer comes to `loginFacebookCallback`.
    void loginFacebook();
    // A map answer fills the identity (the name percent-encoded) and registers the player with the
    // server; any other answer (a cancelled login) changes nothing.
    void loginFacebookCallback(const engine::Variant& value);
    // Asks the host to log out; a map answer clears the identity and saves it.
    void logoutFacebook();
    void logoutFacebookCallback(const engine::Variant& value);
    // Forgets who is logged in, the secret with it, and saves that.
    void clearIdentity();
    // Asks the host to percent-encode a non-empty text; a map answer's "text" becomes the user name.
    void getEncodingText(const std::string& text);
    void getEncodingTextCallback(const engine::Variant& value);

    void onHttpRequestCreateUser(const ServerResponse& response);
    void onHttpRequestPushUserDataToServer(const ServerResponse& response);
    void onHttpRequestGetUserDataFromServer(const ServerResponse& response);
    void onHttpRequestGetRanking(const ServerResponse& response);
    void onHttpRequestGetBestScore(const ServerResponse& response);

private:
    UserManager(engine::SettingsStore* store, ModelManager* catalogue);
    ~UserManager() override = default;
    engine::SettingsStore& store() const;
    ModelManager& catalogue() const;
    void loadAtStartUp();
    void loadLocalData();
    void loadUserHeroes();
    // The registration request's JSON text for the player under `userName` (percent-encoded).
    std::string registrationPayload(const std::string& userName) const;
    // Every saved record of the player (profile, heroes, scores, typing history) removed, then
    // loaded afresh as on a new install.
    void startFreshProfile();
    // The nine saved fields as they stand now.
    ProfileRecord record() const;
    // Takes the saved fields of `record`; its optional ones only when present. The tutorial flag
    // is left to the caller (a device record without it means not done; a server one, unchanged).
    void adopt(const ProfileRecord& record);
    int showAdsDay() const;
    void resetVideoWindowIfPassed();

    std::string userId_;
    std::string userName_;
    std::string userMail_;
    std::string token_;
    std::string userImage_;
    std::string secret_;
    std::string currentHero_ = "1";
    MaskedValue<int> life_;
    MaskedValue<int> gold_;
    MaskedValue<int> gem_;
    MaskedValue<int> saveTime_;
    bool tutorialDone_ = false;
    int videoCounter_ = 0;
    int lastVideoTime_ = 0;
    int realTime_ = 0;
    float dataVersion_ = 0;
    engine::RefPtr<engine::Dictionary> languages_;
    engine::RefPtr<engine::Dictionary> userHeroes_;
    engine::SettingsStore* store_;
    ModelManager* catalogue_;
    // Books of a profile over its own store, by name (a profile over the process-wide store keeps none here).
    engine::RefPtr<engine::Dictionary> scoreBooks_;
};

} // namespace vexbolt
