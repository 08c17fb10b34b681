// Game server answers through the profile's and the score book's handlers.
//
// Input: one selector byte, then the answer's body, delivered as a successful HTTP 200 answer to
// the exchange the selector picks, for a logged-in player.
#include <string>

#include "content/ModelManager.h"
#include "engine/ref.h"
#include "engine/settings.h"
#include "engine/stage.h"
#include "fuzz_support.h"
#include "profile/GameScoreManager.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"

using namespace vexbolt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProfile();
    if (size == 0) {
        return 0;
    }
    engine::AutoreleasePool::Scope pool;
    ServerResponse answer{true, 200, std::string(fuzz::text(data + 1, size - 1))};
    fuzz::restartProfile();
    engine::SettingsStore::resetForTesting();
    fuzz::clearDataFolder();
    UserManager* user = UserManager::getInstance();
    user->setUserInfo("u1", "Ann", "ann@example.com", "token", "http://127.0.0.1:1/a.png");
    switch (data[0] % 6) {
    case 0:
        user->onHttpRequestCreateUser(answer);
        break;
    case 1:
        user->onHttpRequestGetUserDataFromServer(answer);
        break;
    case 2:
        user->onHttpRequestGetRanking(answer);
        break;
    case 3:
        user->onHttpRequestGetBestScore(answer);
        break;
    case 4:
        user->onHttpRequestPushUserDataToServer(answer);
        break;
    default:
        GameScoreManager::sharedManager("Survey")->onHttpRequestCompletedPushScore(answer);
        break;
    }
    engine::Stage::instance().step(0); // runs what the handlers queued for the next frame
    fuzz::restartProfile();
    return 0;
}
