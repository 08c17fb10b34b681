// Save records: the settings file and the profile's encrypted records through the start-up load
// of the profile and the score books, then a save and a second start from what was saved.
//
// Input: one mode byte. Even: the rest is settings.json as it sits on disk. Odd: the rest is up to
// seven plain records separated by zero bytes (profile, hero list, token, user id, best and
// pending "Survey" score, best "Speed" score), encrypted here under the keys the game uses so that
// the fuzzer reaches the JSON and number readers behind the cipher.
#include <string>

#include "SettingsKeys.h"
#include "codec/Cryptor.h"
#include "content/ModelManager.h"
#include "engine/files.h"
#include "engine/ref.h"
#include "engine/settings.h"
#include "fuzz_support.h"
#include "profile/GameScoreManager.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"

using namespace vexbolt;

namespace {

void restartProfile() {
    fuzz::restartProfile();
    engine::SettingsStore::resetForTesting();
    UserManager* user = UserManager::getInstance();
    user->getUserCurrentHero();
    user->getCurrentLanguageModel();
    user->checkCanShowAds();
    for (kTypeRanking type : {kTypeRankingTimeAttack, kTypeRankingSurvey, kTypeRankingSpeed}) {
        user->getBestScoreForGame(type);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProfile();
    engine::AutoreleasePool::Scope pool;
    if (size == 0) {
        return 0;
    }
    const std::string folder = engine::Files::instance().writablePath();
    const std::string_view input = fuzz::text(data + 1, size - 1);
    fuzz::restartProfile();
    engine::SettingsStore::resetForTesting();
    fuzz::clearDataFolder();
    if ((data[0] & 1) == 0) {
        fuzz::writeFile(folder + "settings.json", input);
    } else {
        const std::vector<std::string> parts = fuzz::splitAtZero(input, 7);
        std::string save = fuzz::kSaveKey;
        engine::SettingsStore store(folder);
        store.setString(settings_key::kGameLocalData, Cryptor::encryptAES128(save, parts[0], false));
        store.setString(settings_key::kGameHero, Cryptor::encryptAES128(save, parts[1], false));
        store.setString(settings_key::kToken, Cryptor::encryptAES128(save, parts[2], false));
        store.setString(settings_key::kUserID, parts[3]);
        store.setString(settings_key::bestScore("Survey"),
                        Cryptor::encryptAES128(save + "Survey", parts[4], false));
        store.setString(settings_key::needSendScore("Survey"),
                        Cryptor::encryptAES128(save + "Survey", parts[5], false));
        store.setString(settings_key::bestScore("Speed"),
                        Cryptor::encryptAES128(save + "Speed", parts[6], false));
        store.flush();
    }
    restartProfile();

    // Play a little and save, then start again from what was saved.
    UserManager* user = UserManager::getInstance();
    user->increaseGold(1000);
    user->decreaseLife(1);
    user->showVideoAds();
    user->updateScore(1234, kTypeRankingSurvey);
    if (HeroModel* hero = user->getUserCurrentHero()) {
        hero->upgradeHealth(1);
        user->updateUserHero(hero);
    }
    user->saveLocalData();
    restartProfile();
    fuzz::restartProfile();
    return 0;
}
