#pragma once

#include <string>

#include "content/AdsModel.h"
#include "engine/node.h"
#include "engine/ref.h"
#include "engine/value.h"
#include "services/NativeBridge.h"

namespace vexbolt {

// The full-screen ad rules the server delivers at start-up, the game-over counter that paces
// the game-over ad, and reward-video requests to the host.
//
// Rule times: 1 = the home screen is shown, 3 = the game over screen is shown. On game over the
// ad is requested every freq-th time; a rule whose freq is below 1 never fires.
class AdsManager {
public:
    static constexpr int kTimeHome = 1;
    static constexpr int kTimeGameOver = 3;
    // The bridge group and selector of the reward-video answer.
    static constexpr const char* kVideoGroup = "playVideoAds";
    static constexpr const char* kVideoSelector = "playVideoReward";

    // The manager of the current services (Services::ads), on the process-wide host bridge.
    static AdsManager* getInstance();

    // A manager with no rules that talks to the host over `bridge` (not owned; null: that
    // of the current services, looked up at each request).
    explicit AdsManager(NativeBridge* bridge = nullptr);

    // Keeps the rule under the decimal text of its time; a later rule with the same time
    // replaces the earlier one. Null does nothing.
    void addAdsDict(AdsModel* model);
    // The rule for that time, or null.
    AdsModel* getAdsByTimeAppear(int time) const;
    size_t getAdsCount() const { return rules_->count(); }

    // Asks the host for a reward video. The answer, a dictionary with the booleans "error" and
    // "skiped", goes to `callback` (on `target`'s actions when a target is given). A new request
    // replaces a pending one: only the most recent caller is answered.
    void showVideoAdsReward(NativeBridge::Callback callback, engine::Node* target);

    // The home screen was created: asks the host for the full-screen ad of the time-1 rule.
    // True when a request was sent.
    bool showFullScreenAdsOnHome();
    // The game over screen was created: counts the game over, then asks for the full-screen ad
    // of the time-3 rule when the count is a multiple of its freq. True when a request was sent.
    bool showFullScreenAdsOnGameOver();
    // Game overs since launch (not saved).
    int getGameOverCount() const { return gameOverCount_; }

private:
    NativeBridge& bridge() const;

    NativeBridge* bridge_;
    engine::RefPtr<engine::Dictionary> rules_;
    int gameOverCount_ = 0;
};

} // namespace vexbolt
