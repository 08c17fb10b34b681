#include "profile/GameResultBook.h"

#include "SettingsKeys.h"
#include "profile/DamagedRecords.h"
#include "profile/ProfileEnvironment.h"
#include "profile/TypingHistory.h"
#include "profile/UserManager.h"

namespace vexbolt {

int bookGameResult(const GameResult& result) {
    UserManager* user = UserManager::getInstance();
    const kTypeRanking type = result.mode == kGameModeNormal ? kTypeRankingSurvey : kTypeRankingTimeAttack;
    // The mode's score first, so the best read back includes this game.
    user->updateScore(result.score, type);
    const int best = user->getBestScoreForGame(type);
    user->updateScore(static_cast<int>(result.typingSpeed), kTypeRankingSpeed);
    TypingHistory::add({ProfileEnvironment::now(), static_cast<int>(result.mode), result.score,
                        result.typing.accuracy(), result.typing.wordsPerMinute()});
    TypingHistory::pushToServer();
    if (result.score != 0) {
        user->increaseGold(result.goldEarned);
        user->saveLocalData();
        user->pushUserDataToServer();
    }
    return best;
}

void sendPendingToServer() {
    UserManager* user = UserManager::getInstance();
    if (!user->getIsLogin()) {
        return;
    }
    for (kTypeRanking type : {kTypeRankingSurvey, kTypeRankingTimeAttack, kTypeRankingSpeed}) {
        user->reloadScoreData(type);
        // A best score that could not be read comes back from what the server keeps.
        if (DamagedRecords::takeReset(settings_key::bestScore(rankingTypeName(type)))) {
            user->getUserBestScore(type);
        }
    }
    user->getUserDataFromServer();
    if (DamagedRecords::takeReset(settings_key::kTypingHistory)) {
        TypingHistory::pullFromServer();
    } else {
        TypingHistory::pushPending();
    }
}

} // namespace vexbolt
