#pragma once

#include <string>

#include "SettingsKeys.h"
#include "codec/PlayerRules.h"
#include "content/MaskedValue.h"
#include "engine/value.h"
#include "profile/ProfileServer.h"

namespace engine {
class SettingsStore;
}

namespace vexbolt {

// The game a score was made in, as the game server checks it: the letters of the enemies it
// destroyed and its seconds of play. Unknown (0 seconds) for a score the server sent.
struct ScorePlay {
    int letters = 0;
    double seconds = 0;
    bool known() const { return seconds > 0; }
};

// The score book of one ranking type ("TimeAttack", "Survey", "Speed"): the best score on this
// device and the pending score that has not reached the game server yet. Both are kept in the
// settings store under "bestScore" + name and "needSendScore" + name, as the "%d" text encrypted
// with the local save key followed by the name, so each book has its own key.
class GameScoreManager : public engine::RefCounted {
public:
    // The book of that name in the current services (Services::scoreBook), created (and its best
    // score loaded) on first use. The services own the books; never null.
    static GameScoreManager* sharedManager(const char* name);

    // A new autoreleased book of that name over `store` (null: the process-wide settings store,
    // looked up at each call), its best score loaded now. The clock, the server and the save key
    // come from ProfileEnvironment.
    static GameScoreManager* create(std::string name, engine::SettingsStore* store = nullptr);

    int getBestScore() const { return bestScore_.get(); }
    // The value last recorded by `updateScore` (the value last offered to the server).
    int getScore() const { return score_.get(); }
    const std::string& getName() const { return name_; }

    // Records a finished game or a score from the server: a strictly higher score becomes the
    // best (stored, "game-best-score-change" posted); then the best score is offered to the server.
    // `play`: the game of `score`, kept with a new best and sent with it.
    void updateScore(int score, const char* userId, const std::string& appId, const std::string& type,
                     const ScorePlay& play = {});
    // Sends the pending score if there is one; 1 when a send was started, 0 otherwise. It stays
    // pending until the server took it.
    int reSyncScore(const char* userId, const std::string& appId, const std::string& type);

    // Posts "game-best-score-change", then stores the value as best score and flushes.
    void saveBestScore(int value);
    // The stored best score; 0 when absent, unreadable, not a plain number or above 10,000,000 (a
    // record that is there but cannot be read is kept aside first, see DamagedRecords).
    int loadBestScore() const;
    void saveScoreToPush(int value);
    // The stored pending score, read like the best score.
    int loadScoreToPush() const;
    // Stores the value as pending score when it is above 0 and above the stored pending score.
    void checkAndSaveScoreToPush(int value);
    // Score and best score to 0, and 0 stored in both records.
    void clearScoreData();

    // Sends one score to the server ("/minigame/user/insertpoint"). Nobody logged in (empty user
    // id), or a failed send, keeps it as pending score instead. The book stays alive until the
    // answer has been handled.
    // The score carries the player's secret and, when it is the best, the best's game. The string
    // members of `extra` go into the payload too (over those); with `reply` the answer goes there
    // instead and nothing is kept pending (the daily board keeps its own).
    void pushScoreToServer(int point, const char* userId, const std::string& appId, const std::string& type,
                           const engine::Dictionary* extra = nullptr, ProfileServer::Reply reply = {});
    // Handles the answer of `pushScoreToServer` for `point`: unless the server took it, `point` is
    // kept as pending score; once taken, a pending score no higher than `point` is cleared, so it is
    // not sent again at the next start. A score the server refuses for good (400: no game could
    // have made it) is not offered again.
    void onHttpRequestCompletedPushScore(const ServerResponse& response, int point);
    // The same for the value last recorded by `updateScore`.
    void onHttpRequestCompletedPushScore(const ServerResponse& response) {
        onHttpRequestCompletedPushScore(response, score_.get());
    }

    // The settings-store keys of this book.
    std::string bestScoreKey() const { return settings_key::bestScore(name_); }
    std::string pendingScoreKey() const { return settings_key::needSendScore(name_); }
    std::string bestPlayKey() const { return settings_key::bestPlay(name_); }

    // The largest score a record may hold; a larger one reads as 0.
    static constexpr int kMaxStoredScore = static_cast<int>(ScoreRules::kMaxPoint);

private:
    GameScoreManager(std::string name, engine::SettingsStore* store);
    ~GameScoreManager() override = default;
    engine::SettingsStore& store() const;
    int loadRecord(const std::string& key) const;
    void saveRecord(const std::string& key, int value);
    ScorePlay loadBestPlay() const;

    MaskedValue<int> score_;
    MaskedValue<int> bestScore_;
    std::string name_;
    engine::SettingsStore* store_;
};

} // namespace vexbolt
