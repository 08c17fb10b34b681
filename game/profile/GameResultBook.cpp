#include "profile/GameResultBook.h"

#include "SettingsKeys.h"
#include "model/GameModes.h"
#include "profile/DailyChallenge.h"
#include "profile/DamagedRecords.h"
#include "profile/ProfileEnvironment.h"
#include "profile/TypingHistory.h"
#include "profile/UserManager.h"

namespace vexbolt {

kTypeRanking rankingTypeOf(KGameMode mode, Difficulty difficulty) {
    if (gameModeRules(mode).board == ModeBoard::TimeAttack) {
        return kTypeRankingTimeAttack;
    }
    return difficulty == Difficulty::Adaptive ? kTypeRankingAdaptive : kTypeRankingSurvey;
}

int bookGameResult(const GameResult& result) {
    UserManager* user = UserManager::getInstance();
    const kTypeRanking type = rankingTypeOf(result.mode, result.difficulty);
    // The game's letters and seconds go with its scores, so the server can check them.
    const ScorePlay play{result.lettersDestroyed, result.playSeconds};
    // The mode's score first, so the best read back includes this game.
    user->updateScore(result.score, type, play);
    const int best = user->getBestScoreForGame(type);
    // A counted daily game goes to the day's board with the same letters and seconds.
    DailyChallenge::shared().submit(result.score, result.lettersDestroyed, result.playSeconds);
    // The speed rounded as every typing figure is shown.
    user->updateScore(roundFigure(result.typingSpeed), kTypeRankingSpeed, play);
    // A game without a key press says nothing of the player's typing: it is not kept.
    if (!result.typing.presses().empty()) {
        TypingHistory::add({ProfileEnvironment::now(), static_cast<int>(result.mode), result.score,
                            result.typing.accuracy(), result.typing.wordsPerMinute()});
        TypingHistory::pushToServer();
    }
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
    for (kTypeRanking type :
         {kTypeRankingSurvey, kTypeRankingTimeAttack, kTypeRankingSpeed, kTypeRankingAdaptive}) {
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
