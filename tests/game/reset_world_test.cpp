/*
 * Checks that a reset brings process-wide state back to what a fresh process would find. A table
 * pairs, for each piece of state, a change with a probe that tells whether the change is gone. One
 * test changes everything, calls the reset itself and probes; a pair of tests leaves the reset to
 * the listener that runs between them, so those two must run in order in one process.
 */
#include "reset_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "codec/Cryptor.h"
#include "content/GameSettings.h"
#include "content/ModelManager.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/stage.h"
#include "gameplay/ObjectManager.h"
#include "profile/CheckNetwork.h"
#include "profile/DailyChallenge.h"
#include "profile/DamagedRecords.h"
#include "profile/GameScoreManager.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"
#include "profile_test_support.h"
#include "services/AdsManager.h"
#include "services/InAppPurchaseManager.h"
#include "services/NativeBridge.h"
#include "services/SoundManager.h"
#include "shell/ContentSetup.h"
#include "test_paths.h"

namespace vexbolt {
namespace {

// One piece of process-wide state: how a test changes it, and how a fresh process finds it.
struct WorldPiece {
    // Names the piece in the failure message, since one loop probes them all.
    const char* name;
    std::function<void()> change;
    // A probe may create the manager it asks, so it looks for the values a new instance starts
    // with.
    std::function<bool()> isFresh;
};

// The values are all "1" because only the number of rules is looked at.
AdsModel* rule() {
    auto* dict = engine::Dictionary::create();
    for (const char* key : {"id", "name", "freq", "pos", "time", "kind"}) {
        dict->setObject(key, engine::StringBox::create("1"));
    }
    return AdsModel::createFromDictionary(dict);
}

// A world on `folder`: the writable folder, the catalogue's content and test settings, as a
// screen test sets them up.
void setUpWorldIn(const test::TempDir& folder) {
    std::filesystem::create_directories(folder.file("res"));
    // The config is stored encrypted under the same key that the settings installed below carry as
    // their content key; the two must stay equal for the catalogue to load it.
    const std::string config = test::readFile(test::fixturePath("content/base/GameConfig.json"));
    test::writeFile(folder.file("res/GameConfig.json"),
                    Cryptor::encryptAES128(test::kProfileContentKey, config, false));
    // This is the object that the object cache entry loads by the name "Bullet".
    test::writeFile(folder.file("res/Bullet.json"), R"({"plist": "b.plist", "startFrame": "bullet.png"})");
    engine::Files::instance().setSearchPaths({folder.file("res")});
    engine::Files::instance().setWritablePath(folder.file("data"));
    GameSettings::install(test::profileTestSettings());
}

std::vector<WorldPiece> worldPieces() {
    // Static because the sink installed by the log entry can stay in place after this function and
    // even the test have ended; a local list would be gone by then. Each call of worldPieces
    // shares this one list.
    static std::vector<std::string> lines;
    std::vector<std::string>* logged = &lines;
    // The store probe asks isStarted, since getInstance would itself start the manager. The clock
    // is fixed at 5 by its change, and real time lies far above that, so a larger value shows that
    // the fixed clock is gone.
    return {
        {"profile", [] { UserManager::getInstance()->increaseGold(300); },
         [] { return UserManager::getInstance()->getCurrentGold() == 0; }},
        {"score book",
         [] { GameScoreManager::sharedManager("Survey")->updateScore(70, "", kAppId, "Survey"); },
         [] { return GameScoreManager::sharedManager("Survey")->getBestScore() == 0; }},
        {"catalogue", [] { ModelManager::getInstance(); },
         [] { return ModelManager::getInstance()->getGameConfig() == nullptr; }},
        {"object cache", [] { ObjectManager::sharedManager()->loadObject("Bullet"); },
         [] { return ObjectManager::sharedManager()->startSpriteFrameNameForObject("Bullet") == nullptr; }},
        {"sound switches", [] { SoundManager::sharedManager()->setIsSoundTurnOn(false); },
         [] { return !SoundManager::sharedManager()->isSoundOff(); }},
        {"ads rules", [] { AdsManager::getInstance()->addAdsDict(rule()); },
         [] { return AdsManager::getInstance()->getAdsCount() == 0; }},
        {"host bridge", [] { NativeBridge::getInstance().setReceiver([](const std::string&) {}); },
         [] { return !NativeBridge::getInstance().hasReceiver(); }},
        {"store manager", [] { InAppPurchaseManager::getInstance(); },
         [] { return !InAppPurchaseManager::isStarted(); }},
        {"reachability", [] { CheckNetwork::getInstance()->setisNetAvailable(true); },
         [] { return !CheckNetwork::getInstance()->getisNetAvailable(); }},
        {"profile clock", [] { ProfileEnvironment::setClock([] { return int64_t{5}; }); },
         [] { return ProfileEnvironment::now() > 5; }},
        {"content set up", [] { markGameContentReady(); }, [] { return !isGameContentReady(); }},
        {"daily game",
         [] {
             DailyChallenge::shared().arm({"2027-01-02", "en", 5, 0}, true);
             DailyChallenge::shared().playScreenStarted();
         },
         [] { return DailyChallenge::shared().currentGame() == nullptr; }},
        {"damage notes", [] { DamagedRecords::noteReset("local server data"); },
         [] { return !DamagedRecords::pending(); }},
        {"stage", [] { engine::Stage::instance().runWithScene(engine::Scene::create()); },
         [] { return engine::Stage::instance().getRunningScene() == nullptr; }},
        {"log sink",
         [logged] {
             engine::setLogSink(
                 [logged](engine::LogLevel, std::string_view line) { logged->emplace_back(line); });
         },
         [logged] {
             // Cleared first, so that lines logged since the change don't count. Then one warning
             // is written: if the list stays empty, the old sink no longer receives anything.
             logged->clear();
             engine::logWarning("after the reset");
             return logged->empty();
         }},
    };
}

// Changes every piece in a world on `folder`.
void changeEveryPiece(const test::TempDir& folder, const std::vector<WorldPiece>& pieces) {
    // The world must stand before the changes run, because the catalogue and the object cache load
    // their content from its folder.
    setUpWorldIn(folder);
    for (const WorldPiece& piece : pieces) {
        piece.change();
    }
    // Without this check, changes that had no effect would let the later probes pass for nothing.
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(isGameContentReady());
    ASSERT_NE(ModelManager::getInstance()->getGameConfig(), nullptr) << "the catalogue loaded its content";
}

// Every piece as a fresh process finds it, looked at in a new world on `folder` (the old world's
// folder would show what was saved there, not what survived in memory).
void expectEveryPieceFresh(const test::TempDir& folder, const std::vector<WorldPiece>& pieces) {
    // Sets no search path, unlike setUpWorldIn: a fresh catalogue then finds no GameConfig.json
    // and has no config, while one that survived would still hold the old one.
    engine::Files::instance().setWritablePath(folder.file("data"));
    GameSettings::install(test::profileTestSettings());
    for (const WorldPiece& piece : pieces) {
        EXPECT_TRUE(piece.isFresh()) << piece.name << " survived the reset";
    }
}

TEST(ResetWorldTest, EveryManagerAndSettingComesBackFresh) {
    test::TempDir before;
    test::TempDir after;
    // The same table serves the changes and the probes, so nothing is changed without being looked
    // at afterwards.
    const std::vector<WorldPiece> pieces = worldPieces();
    changeEveryPiece(before, pieces);

    test::resetWorld();

    // The search paths and settings are checked before expectEveryPieceFresh, which installs the
    // test settings again and would cover up any that survived.
    EXPECT_TRUE(engine::Files::instance().searchPaths().empty());
    const GameSettings* settings = GameSettings::shared(); // loaded again, or none
    EXPECT_TRUE(settings == nullptr || settings->saveKey != test::kProfileSaveKey)
        << "installed settings survived";
    expectEveryPieceFresh(after, pieces);
}

// The same, across two tests of one program run (ctest runs these two together): the first leaves
// everything changed, and the listener's reset must leave the second a fresh world.
TEST(WorldBetweenTests, AFirstTestLeavesEveryManagerChanged) {
    // Calls no reset and leaves the state as it is, for the listener to deal with once this test
    // is over.
    test::TempDir folder;
    changeEveryPiece(folder, worldPieces());
}

TEST(WorldBetweenTests, TheNextTestFindsEveryManagerFresh) {
    // Says something about the reset only after the test above in the same process; run alone, it
    // finds a world that nothing has changed.
    test::TempDir folder;
    expectEveryPieceFresh(folder, worldPieces());
}

} // namespace
} // namespace vexbolt
