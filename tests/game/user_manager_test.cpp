#include "profile/UserManager.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <regex>
#include <vector>

#include "Notifications.h"
#include "Services.h"
#include "SettingsKeys.h"
#include "codec/Cryptor.h"
#include "content/GameSettings.h"
#include "content/MaskedValue.h"
#include "content/ModelManager.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/notification.h"
#include "engine/settings.h"
#include "log_capture.h"
#include "profile/DamagedRecords.h"
#include "profile/GameScoreManager.h"
#include "profile/ProfileEnvironment.h"
#include "profile/TypingHistory.h"
#include "profile_test_support.h"
#include "reset_world.h"
#include "services/NativeBridge.h"
#include "test_paths.h"

namespace vexbolt {
namespace {

using test::fixturePath;
using test::readFile;
using test::RecordingServer;
using test::TempDir;
using test::writeFile;

constexpr const char* kContentKey = test::kProfileContentKey;
constexpr const char* kSaveKey = test::kProfileSaveKey;
constexpr int64_t kStart = 1700000000;

class UserManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_.file("res"));
        installContent("base");
        engine::Files::instance().setSearchPaths({dir_.file("res")});
        engine::Files::instance().setWritablePath(dir_.file("data"));
        GameSettings::install(test::profileTestSettings());
        ProfileEnvironment::setClock([this] { return now_; });
        server_ = RecordingServer::create();
        ProfileEnvironment::setServer(server_);
        auto& bus = engine::NotificationBus::instance();
        for (const char* name : {notify::kChangeUserLife, notify::kChangeUserGold, notify::kChangeUserGem}) {
            bus.addObserver(this, name, [this, name](engine::RefCounted*) { ++posts_[name]; });
        }
    }
    void TearDown() override { engine::NotificationBus::instance().removeAllObservers(this); }

    // Copies a fixture set into the resource folder: the catalogue files encrypted, the language
    // list plain, as they ship.
    void installContent(const std::string& set) {
        for (const char* name : {"GameConfig.json", "HeroModel.json", "LanguageModel.json"}) {
            const std::string source = fixturePath("profile/" + set + "/" + name);
            if (!std::filesystem::exists(source)) {
                continue;
            }
            std::string text = readFile(source);
            if (std::strcmp(name, "LanguageModel.json") != 0) {
                text = Cryptor::encryptAES128(kContentKey, text, false);
            }
            writeFile(dir_.file("res/") + name, text);
        }
        Services::current().slots.catalogue.reset();
    }

    // Drops the profile, the score books and the store, and starts again from the file on disk.
    UserManager* restart() {
        test::restartProfile();
        engine::SettingsStore::resetForTesting();
        return UserManager::getInstance();
    }
    static engine::SettingsStore& store() { return engine::SettingsStore::instance(); }
    static std::string decrypted(const char* key) {
        return Cryptor::decryptAES128(kSaveKey, store().getString(key));
    }
    static void storeEncrypted(const char* key, const std::string& plain) {
        store().setString(key, Cryptor::encryptAES128(kSaveKey, plain, false));
        store().flush();
    }

    engine::AutoreleasePool::Scope pool_;
    TempDir dir_;
    int64_t now_ = kStart;
    RecordingServer* server_ = nullptr;
    std::map<std::string, int> posts_;
};

TEST_F(UserManagerTest, FirstStartGivesAFullBarHeroOneAndTheFirstLanguage) {
    UserManager* user = UserManager::getInstance();
    EXPECT_EQ(UserManager::getInstance(), user);

    EXPECT_EQ(user->getCurrentLife(), 5);
    EXPECT_EQ(user->getCurrentGold(), 0);
    EXPECT_EQ(user->getCurrentGem(), 0);
    EXPECT_EQ(user->getSaveTime(), 0);
    EXPECT_FALSE(user->getIsTutorial());
    EXPECT_FALSE(user->getIsLogin());
    EXPECT_EQ(user->getCurrentHero(), "1");
    ASSERT_NE(user->getUserCurrentHero(), nullptr);
    EXPECT_EQ(user->getUserCurrentHero()->getHealth(), 3);
    user->getUserCurrentHero()->upgradeHealth(1);
    EXPECT_EQ(ModelManager::getInstance()->modelForHero("1")->getHealth(), 3) << "the catalogue is untouched";
    EXPECT_EQ(user->getUserHeroByID("2"), nullptr);
    EXPECT_EQ(decrypted(settings_key::kGameHero), R"([{"id":"1","name":"Rookie","skill":"2","health":"3"}])");
    EXPECT_NEAR(user->getDataVersion(), 0.01f, 1e-6);
    EXPECT_FALSE(store().contains(settings_key::kGameLocalData));
    EXPECT_EQ(user->getRealTime(), kStart);

    EXPECT_EQ(store().getString(settings_key::kLanguageModel), "en");
    ASSERT_NE(user->getCurrentLanguageModel(), nullptr);
    EXPECT_EQ(user->getCurrentLanguageModel()->getName(), "English");
    engine::Array* all = user->getAllLanguageModel();
    ASSERT_EQ(all->count(), 2u);
    EXPECT_EQ(all->objectAt<LanguageModel>(1)->getID(), "vi");
    EXPECT_NE(user->getAllLanguageModel(), all);

    user->setCurrentLanguage(all->objectAt<LanguageModel>(1));
    EXPECT_EQ(restart()->getCurrentLanguageModel()->getID(), "vi");
}

// A profile built over its own store saves its amounts and score books there and nowhere else, so
// a second profile over that folder reads them back while the process-wide one never sees them.
TEST_F(UserManagerTest, AProfileOverItsOwnStoreKeepsItsRecordsThere) {
    TempDir other;
    {
        engine::SettingsStore store(other.path());
        engine::RefPtr<UserManager> own(UserManager::create(&store));
        own->increaseGold(40);
        own->saveLocalData();
        own->updateScore(55, kTypeRankingSurvey);
        EXPECT_EQ(own->getBestScoreForGame(kTypeRankingSurvey), 55);
    }
    UserManager* shared = UserManager::getInstance();
    EXPECT_EQ(shared->getCurrentGold(), 0);
    EXPECT_EQ(shared->getBestScoreForGame(kTypeRankingSurvey), 0);
    EXPECT_FALSE(store().contains(settings_key::bestScore("Survey")));

    engine::SettingsStore reopened(other.path());
    engine::RefPtr<UserManager> again(UserManager::create(&reopened));
    EXPECT_EQ(again->getCurrentGold(), 40);
    EXPECT_EQ(again->getBestScoreForGame(kTypeRankingSurvey), 55);
    EXPECT_NE(again->getUserHeroByID("1"), nullptr) << "the first hero came from the catalogue";
}

TEST_F(UserManagerTest, SpendingTheFirstUnitOfAFullBarStartsTheRegenerationPeriod) {
    struct Case {
        int lifeBefore;
        int change; // negative: decreaseLife
        int lifeAfter;
        bool saveTimeMoves;
    };
    const Case cases[] = {{5, -1, 4, true}, {6, -1, 5, false}, {4, -1, 3, false}, {4, +3, 7, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lifeBefore << " " << c.change);
        UserManager* user = UserManager::getInstance();
        if (c.lifeBefore > 5) {
            user->increaseLife(c.lifeBefore - 5);
        } else if (c.lifeBefore < 5) {
            user->decreaseLife(5 - c.lifeBefore);
        }
        user->setSaveTime(1234);
        now_ += 77;
        posts_.clear();

        if (c.change < 0) {
            user->decreaseLife(-c.change);
        } else {
            user->increaseLife(c.change);
        }

        EXPECT_EQ(user->getCurrentLife(), c.lifeAfter);
        EXPECT_EQ(user->getCanPlayGame(), c.lifeAfter > 0);
        EXPECT_EQ(user->getSaveTime(), c.saveTimeMoves ? now_ : 1234);
        EXPECT_EQ(posts_[notify::kChangeUserLife], 1);
        test::restartProfile();
    }
}

TEST_F(UserManagerTest, GoldGemsAndSaveTimeChangeInMemoryAndAnnounceThemselves) {
    UserManager* user = UserManager::getInstance();
    user->increaseGold(300);
    user->decreaseGold(120);
    user->increaseGem(7);
    user->decreaseGem(9);
    EXPECT_EQ(user->getCurrentGold(), 180);
    EXPECT_EQ(user->getCurrentGem(), -2) << "callers check before spending";
    EXPECT_EQ(posts_[notify::kChangeUserGold], 2);
    EXPECT_EQ(posts_[notify::kChangeUserGem], 2);
    user->decreaseLife(5);
    EXPECT_FALSE(user->getCanPlayGame());

    user->setSaveTime(0);
    EXPECT_EQ(user->getSaveTime(), now_);
    EXPECT_FALSE(store().contains(settings_key::kGameLocalData)) << "none of these saves";
}

TEST_F(UserManagerTest, AmountsAreMaskedInMemory) {
    MaskedValue<int> life(12345);
    MaskedValue<float> price(0.99f);
    EXPECT_EQ(life.get(), 12345);
    EXPECT_EQ(price.get(), 0.99f);
    const uint32_t before = life.getNoise();
    EXPECT_NE(before, 12345u);
    EXPECT_NE(price.getNoise(), std::bit_cast<uint32_t>(0.99f));
    life += 1;
    EXPECT_EQ(life.get(), 12346);
    life -= 1;
    EXPECT_EQ(life.get(), 12345);
    EXPECT_NE(life.getNoise(), before) << "a new mask on every write";
}

// Amounts saturate instead of wrapping: a rich player stays rich through a save and a restart.
TEST_F(UserManagerTest, AmountsSaturateAtTheEndsOfTheirRange) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    UserManager* user = UserManager::getInstance();
    user->increaseGold(kMax - 10);
    user->increaseGold(4506);
    EXPECT_EQ(user->getCurrentGold(), kMax);
    user->increaseGem(kMax);
    user->increaseGem(kMax);
    EXPECT_EQ(user->getCurrentGem(), kMax);
    user->increaseLife(kMax);
    EXPECT_EQ(user->getCurrentLife(), kMax);
    user->saveLocalData();
    user = restart();
    EXPECT_EQ(user->getCurrentGold(), kMax);
    EXPECT_EQ(user->getCurrentGem(), kMax);
    user->decreaseGold(kMax);
    user->decreaseGold(kMax);
    user->decreaseGold(kMax);
    EXPECT_EQ(user->getCurrentGold(), kMin);
    user->decreaseGem(kMin); // minus the lowest amount is above the top
    EXPECT_EQ(user->getCurrentGem(), kMax);
}

TEST_F(UserManagerTest, SetCurrentHeroTreatsEmptyAsHeroOne) {
    UserManager* user = UserManager::getInstance();
    user->setCurrentHero("2");
    EXPECT_EQ(user->getCurrentHero(), "2");
    EXPECT_EQ(user->getUserCurrentHero(), nullptr) << "hero 2 is not owned";
    user->setCurrentHero("");
    EXPECT_EQ(user->getCurrentHero(), "1");
}

TEST_F(UserManagerTest, TheVideoWindowOpensAgain32940SecondsAfterTheLastVideo) {
    struct Case {
        int ticks;
        int expected;
    };
    const Case cases[] = {{0, 32940}, {1, 32939}, {32939, 1}, {32940, 0}, {40000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        store().remove(settings_key::kGameLocalData);
        store().flush();
        UserManager* user = restart();
        ASSERT_EQ(user->checkCanShowAds(), 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(user->checkCanShowAds(), 0);
            user->showVideoAds();
        }
        EXPECT_EQ(user->getVideoCounter(), 3);
        EXPECT_EQ(user->getLastVideoTime(), user->getRealTime());
        for (int i = 0; i < c.ticks; ++i) {
            user->updateRealTime();
        }
        EXPECT_EQ(user->checkCanShowAds(), c.expected);
        const int counter = c.expected == 0 ? 0 : 3;
        EXPECT_EQ(user->getVideoCounter(), counter);
        EXPECT_NE(
            decrypted(settings_key::kGameLocalData).find("\"kGameAdsVideo\":" + std::to_string(counter)),
            std::string::npos)
            << decrypted(settings_key::kGameLocalData);
    }
}

TEST_F(UserManagerTest, VideosSwitchedOffReportMinusOneWhateverTheCounter) {
    installContent("noads");
    UserManager* user = UserManager::getInstance();
    EXPECT_EQ(user->checkCanShowAds(), -1);
    user->showVideoAds();
    user->showVideoAds();
    EXPECT_EQ(user->checkCanShowAds(), -1);
}

TEST_F(UserManagerTest, EverySaveStoresAVersion001AboveTheLastWithSixDecimals) {
    UserManager* user = UserManager::getInstance();
    const std::regex versionField(R"re("kGameData":"(\d+\.\d{6})")re");
    std::vector<double> stored;
    for (int i = 0; i < 3; ++i) {
        user->saveLocalData();
        std::smatch match;
        const std::string record = decrypted(settings_key::kGameLocalData);
        ASSERT_TRUE(std::regex_search(record, match, versionField)) << record;
        stored.push_back(std::stod(match[1]));
    }
    EXPECT_NEAR(stored[0], 0.01, 1e-6) << "the hero list of the first start raised it first";
    EXPECT_NEAR(stored[1] - stored[0], 0.01, 1e-5);
    EXPECT_NEAR(stored[2] - stored[1], 0.01, 1e-5);
    EXPECT_NEAR(user->getDataVersion(), stored[2] + 0.01, 1e-5);
}

TEST_F(UserManagerTest, TheProfileRecordHasItsMembersTypesAndOrder) {
    UserManager* user = UserManager::getInstance();
    user->decreaseLife(1);
    user->increaseGold(25);
    user->increaseGem(3);
    user->setIsTutorial(true);
    EXPECT_EQ(decrypted(settings_key::kGameLocalData),
              R"({"kTime":"1700000000","kGameLife":4,"kGameAdsVideo":3,"kGameLastAdsVideo":"0","kGameGem":3,)"
              R"("kGameGold":25,"kGameData":"0.010000","kGameCurrentHero":"1","kGameTutorial":true})");
}

TEST_F(UserManagerTest, EveryValueSurvivesARestart) {
    struct Case {
        int64_t closedFor;
        int videoCounterAfter;
    };
    // Logged out: the counter is reset at start once the video window has passed.
    const Case cases[] = {{10, 2}, {32941, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closedFor);
        UserManager* user = restart();
        user->checkCanShowAds();
        user->showVideoAds();
        user->showVideoAds();
        const int lastVideo = user->getLastVideoTime();
        user->decreaseLife(2);
        user->increaseGold(410);
        user->increaseGem(12);
        user->setSaveTime(1699999000);
        HeroModel* second = ModelManager::getInstance()->modelForHero("2");
        ASSERT_NE(second, nullptr);
        user->updateUserHero(HeroModel::createFromDictionary(second->getDictionaryFromModel()));
        user->getUserHeroByID("1")->upgradeSkill(4);
        user->updateUserHero();
        user->setCurrentHero("2");
        user->setIsTutorial(true);
        user->saveLocalData();

        now_ += c.closedFor;
        user = restart();
        EXPECT_EQ(user->getCurrentLife(), 3);
        EXPECT_EQ(user->getCurrentGold(), 410);
        EXPECT_EQ(user->getCurrentGem(), 12);
        EXPECT_EQ(user->getSaveTime(), 1699999000);
        EXPECT_EQ(user->getCurrentHero(), "2");
        EXPECT_TRUE(user->getIsTutorial());
        EXPECT_EQ(user->getLastVideoTime(), lastVideo);
        EXPECT_EQ(user->getVideoCounter(), c.videoCounterAfter);
        EXPECT_EQ(user->getRealTime(), now_);
        ASSERT_EQ(user->getUserHeroes()->allKeys(), (std::vector<std::string>{"1", "2"}));
        EXPECT_EQ(user->getUserHeroByID("1")->getSkill(), 6);
        EXPECT_EQ(user->getUserCurrentHero()->getHealth(), 4);
        EXPECT_EQ(user->getUserCurrentHero()->getAnim(), "") << "the saved form keeps four values";

        store().remove(settings_key::kGameLocalData);
        store().remove(settings_key::kGameHero);
        store().flush();
        now_ = kStart;
    }
}

TEST_F(UserManagerTest, AnUnreadableProfileRecordStartsAsANewInstallAndIsKeptAside) {
    const std::string complete =
        R"({"kTime":"5","kGameLife":2,"kGameAdsVideo":1,"kGameLastAdsVideo":"0","kGameGem":4,)"
        R"("kGameGold":9,"kGameData":"3.000000","kGameCurrentHero":"2","kGameTutorial":true})";
    struct Case {
        const char* what;
        std::string stored; // as it sits in the settings store
    };
    const Case cases[] = {
        {"not our ciphertext", "this is not hex at all"},
        {"not JSON", Cryptor::encryptAES128(kSaveKey, "{\"kTime\":", false)},
        {"not an object", Cryptor::encryptAES128(kSaveKey, "[1,2,3]", false)},
        {"a required member missing",
         Cryptor::encryptAES128(kSaveKey, std::regex_replace(complete, std::regex(R"("kGameGold":9,)"), ""),
                                false)},
        {"nested too deeply",
         Cryptor::encryptAES128(kSaveKey, "{\"kTime\":" + std::string(100000, '['), false)},
        {"a mistyped member",
         Cryptor::encryptAES128(
             kSaveKey, std::regex_replace(complete, std::regex(R"("kGameLife":2)"), R"("kGameLife":"2")"),
             false)},
        {"another key", Cryptor::encryptAES128("someotherkey", complete, false)},
    };
    {
        storeEncrypted(settings_key::kGameLocalData, complete);
        UserManager* user = restart();
        ASSERT_EQ(user->getCurrentLife(), 2) << "the complete record itself reads";
        // Read as 3, then raised by the window reset's save and the first hero list.
        EXPECT_NEAR(user->getDataVersion(), 3.02f, 1e-5);
        EXPECT_FALSE(
            store().contains(std::string(settings_key::kGameLocalData) + settings_key::kUnreadableSuffix));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store().setString(settings_key::kGameLocalData, c.stored);
        store().flush();
        test::LogCapture log;
        UserManager* user = restart();
        EXPECT_EQ(user->getCurrentLife(), 5);
        EXPECT_EQ(user->getCurrentGold(), 0);
        EXPECT_EQ(user->getCurrentHero(), "1");
        EXPECT_FALSE(user->getIsTutorial());
        EXPECT_EQ(
            store().getString(std::string(settings_key::kGameLocalData) + settings_key::kUnreadableSuffix),
            c.stored);
        EXPECT_EQ(log.lines.size(), 1u);
        user->saveLocalData();
        EXPECT_EQ(restart()->getCurrentLife(), 5) << "the new record reads";
        EXPECT_EQ(
            store().getString(std::string(settings_key::kGameLocalData) + settings_key::kUnreadableSuffix),
            c.stored)
            << "still kept";
    }
}

TEST_F(UserManagerTest, TheVideoCountersAndTheTutorialFlagAreOptional) {
    storeEncrypted(settings_key::kGameLocalData,
                   R"({"kTime":"5","kGameLife":2,"kGameGem":4,"kGameGold":9,"kGameData":"3.000000",)"
                   R"("kGameCurrentHero":"2"})");
    UserManager* user = restart();
    EXPECT_EQ(user->getCurrentLife(), 2);
    EXPECT_EQ(user->getCurrentGold(), 9);
    EXPECT_EQ(user->getCurrentGem(), 4);
    EXPECT_FALSE(user->getIsTutorial());
    EXPECT_EQ(user->checkCanShowAds(), 0) << "no video yet: the window is open";
    EXPECT_FALSE(
        store().contains(std::string(settings_key::kGameLocalData) + settings_key::kUnreadableSuffix));
}

TEST_F(UserManagerTest, TheLastThreeDamagedRecordsAreKeptWithTheirTime) {
    const std::string bak = std::string(settings_key::kGameLocalData) + settings_key::kUnreadableSuffix;
    for (int i = 1; i <= 4; ++i) {
        now_ = kStart + i;
        store().setString(settings_key::kGameLocalData, "damaged-" + std::to_string(i));
        store().flush();
        UserManager* user = restart();
        restart(); // the same damage met twice is one copy
        user = UserManager::getInstance();
        user->saveLocalData(); // a good record in between keeps the copies
        restart();
    }
    EXPECT_EQ(store().getString(bak), "damaged-4");
    EXPECT_EQ(store().getInt(bak + ".time"), kStart + 4);
    EXPECT_EQ(store().getString(bak + ".2"), "damaged-3");
    EXPECT_EQ(store().getInt(bak + ".2.time"), kStart + 3);
    EXPECT_EQ(store().getString(bak + ".3"), "damaged-2");
    EXPECT_EQ(store().getInt(bak + ".3.time"), kStart + 2);
    EXPECT_FALSE(store().contains(bak + ".4"));
}

// Records cut to every length up to 100 hex digits, odd and even, as a full disk or a hand edit
// leaves them: the profile starts as a new install and the cut text is kept aside.
TEST_F(UserManagerTest, RecordsCutToAnyLengthStartAsANewInstall) {
    UserManager* user = UserManager::getInstance();
    user->increaseGold(40);
    user->setUserInfo("", "", "", "a-long-enough-access-token-of-forty-characters", "");
    user->saveUserInfo();
    user->saveLocalData();
    const std::string record = store().getString(settings_key::kGameLocalData);
    const std::string heroes = store().getString(settings_key::kGameHero);
    const std::string token = store().getString(settings_key::kToken);
    ASSERT_GT(record.size(), 100u);
    ASSERT_GT(heroes.size(), 100u);
    ASSERT_GT(token.size(), 64u);
    for (size_t n = 0; n <= 100; ++n) {
        SCOPED_TRACE(n);
        store().setString(settings_key::kGameLocalData, record.substr(0, n));
        store().setString(settings_key::kGameHero, heroes.substr(0, n));
        store().setString(settings_key::kToken, token.substr(0, std::min(n, size_t{64})));
        store().flush();
        test::LogCapture log;
        user = restart();
        EXPECT_EQ(user->getCurrentLife(), 5);
        EXPECT_EQ(user->getCurrentGold(), 0);
        EXPECT_EQ(user->getCurrentHero(), "1");
        if (n > 0) {
            EXPECT_EQ(store().getString(std::string(settings_key::kGameLocalData) +
                                        settings_key::kUnreadableSuffix),
                      record.substr(0, n));
        }
    }
}

TEST_F(UserManagerTest, AnUnreadableHeroListFallsBackToTheFirstHeroAndIsKeptAside) {
    UserManager::getInstance();
    storeEncrypted(settings_key::kGameHero, R"({"id":"1"})");
    const std::string stored = store().getString(settings_key::kGameHero);
    UserManager* user = restart();
    ASSERT_NE(user->getUserCurrentHero(), nullptr);
    EXPECT_EQ(user->getUserCurrentHero()->getID(), "1");
    EXPECT_EQ(user->getUserHeroes()->count(), 1u);
    EXPECT_EQ(store().getString(std::string(settings_key::kGameHero) + settings_key::kUnreadableSuffix),
              stored);
    EXPECT_EQ(restart()->getUserHeroes()->count(), 1u) << "the new list was saved";
}

// One changed hex digit in each record a device keeps: each is kept aside, reads as it would on a
// new install, and the player is told once, by name, what was reset.
TEST_F(UserManagerTest, AChangedDigitInAnyRecordIsKeptAsideAndNamedOnce) {
    UserManager* user = UserManager::getInstance();
    user->increaseGold(40);
    user->saveLocalData();
    user->updateScore(321, kTypeRankingSurvey);
    TypingHistory::add({1700000100, 1, 321, 0.9, 31.5});
    auto changeOneDigit = [](std::string text) {
        const size_t at = text.size() / 2;
        text[at] = text[at] == '0' ? '1' : '0';
        return text;
    };
    struct Case {
        std::string key;
        const char* named;
    };
    const Case cases[] = {
        {settings_key::kGameLocalData, "profile"},
        {settings_key::kGameHero, "heroes"},
        {settings_key::bestScore("Survey"), "best scores"},
        {settings_key::kTypingHistory, "typing history"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string good = store().getString(c.key);
        ASSERT_FALSE(good.empty());
        // The typing history is plain JSON: a changed character stands for the changed digit.
        const std::string damaged =
            c.key == settings_key::kTypingHistory ? "7" + good.substr(1) : changeOneDigit(good);
        store().setString(c.key, damaged);
        store().flush();
        Services::current().slots.damaged.reset();
        test::LogCapture log;
        user = restart();
        EXPECT_EQ(store().getString(c.key + settings_key::kUnreadableSuffix), damaged);
        const std::string message = DamagedRecords::takeMessage();
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_EQ(DamagedRecords::takeMessage(), "") << "told once";
        EXPECT_NE(user->getUserCurrentHero(), nullptr) << "there is always a hero to play";
        store().setString(c.key, good);
        store().flush();
    }
}

TEST_F(UserManagerTest, ARecordLargerThanAnyOfOursIsKeptInAFileAndReadsAsNone) {
    UserManager::getInstance();
    const std::string huge(engine::SettingsStore::kMaxRecordBytes + 1, 'a');
    store().setString(settings_key::kGameLocalData, huge);
    store().flush();
    UserManager* user = restart();
    EXPECT_EQ(user->getCurrentLife(), 5);
    EXPECT_FALSE(store().contains(settings_key::kGameLocalData) &&
                 store().getString(settings_key::kGameLocalData) == huge);
    EXPECT_EQ(test::readFile(engine::Files::instance().writablePath() + settings_key::kGameLocalData +
                             settings_key::kUnreadableSuffix),
              huge);
}

TEST_F(UserManagerTest, WithoutALanguageCatalogueThereIsNoLanguage) {
    for (const char* set : {"nolang", "missing"}) {
        SCOPED_TRACE(set);
        if (std::string(set) == "missing") {
            std::filesystem::remove(dir_.file("res/LanguageModel.json"));
        } else {
            installContent(set);
        }
        UserManager* user = restart();
        EXPECT_EQ(user->getCurrentLanguageModel(), nullptr);
        EXPECT_EQ(user->getAllLanguageModel()->count(), 0u);
        EXPECT_FALSE(store().contains(settings_key::kLanguageModel));
    }
}

TEST_F(UserManagerTest, ALoggedInPlayerKeepsIdentityScoresAndVideoCounter) {
    UserManager* user = UserManager::getInstance();
    user->checkCanShowAds();
    user->showVideoAds();
    user->setUserInfo("u1", "Ann%20B", "ann@example.com", "tok-secret", "http://127.0.0.1:1/a.png");
    user->saveUserInfo();
    EXPECT_NE(store().getString(settings_key::kToken), "tok-secret");
    EXPECT_EQ(decrypted(settings_key::kToken), "tok-secret");

    user->updateScore(40, kTypeRankingSpeed); // offline: the send fails and the score waits
    RecordingServer::deliver();
    EXPECT_EQ(GameScoreManager::sharedManager("Speed")->loadScoreToPush(), 40);

    now_ += 40000; // the window has passed while closed; the server settles it for a logged-in player
    user = restart();
    EXPECT_TRUE(user->getIsLogin());
    EXPECT_EQ(user->getUserName(), "Ann%20B");
    EXPECT_EQ(user->getToken(), "tok-secret");
    EXPECT_EQ(user->getVideoCounter(), 1);
    EXPECT_EQ(user->getBestScoreForGame(kTypeRankingSpeed), 40);

    server_->requests.clear();
    user->reloadScoreData(kTypeRankingSpeed);
    ASSERT_EQ(server_->requests.size(), 1u);
    EXPECT_EQ(server_->requests[0].payload, R"({"appid":"18","userid":"u1","point":"40","type":"Speed"})");
}

TEST_F(UserManagerTest, ServerExchangesGoThroughTheSeam) {
    UserManager* user = UserManager::getInstance();
    user->pushUserDataToServer();
    user->getUserDataFromServer();
    EXPECT_TRUE(server_->requests.empty()) << "nobody logged in";
    EXPECT_EQ(user->getUserData(), "");

    user->setUserInfo("u1", "Ann", "a@b.c", "t", "img");
    user->pushUserDataToServer();
    ASSERT_EQ(server_->requests.size(), 1u);
    EXPECT_EQ(server_->requests[0].path, "/gamevexbolt/log/update");
    EXPECT_EQ(server_->requests[0].key, PayloadKey::User);
    EXPECT_EQ(server_->requests[0].payload,
              R"({"life":"5","userid":"u1","gem":"0","gold":"0","timelife":"0","lastshowads":"0",)"
              R"("numbershowads":"3","dataversion":"0.010000","currentHero":"1","istutorial":false,)"
              R"("hero":[{"id":"1","name":"Rookie","skill":"2","health":"3"}]})");
}

TEST_F(UserManagerTest, TheHigherDataVersionWinsTheMerge) {
    auto profileAnswer = [](const char* version) {
        return ServerResponse{true, 200,
                              std::string(R"({"servertime":"1700000100","data":{"life":"9","gold":"70",)"
                                          R"("gem":"4","timelife":"1699990000","lastshowads":"0",)"
                                          R"("numbershowads":"3","istutorial":"true","currentHero":"2",)"
                                          R"("dataversion":")") +
                                  version +
                                  R"(","hero":[{"id":"2","name":"Ranger","skill":"1","health":"4"}]}})"};
    };
    struct Case {
        const char* serverVersion;
        int lifeAfter;
        size_t pushes;
    };
    // The local version is 0.01 after the first start.
    const Case cases[] = {{"0.500000", 9, 0}, {"0.005000", 5, 1}, {"0.010000", 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverVersion);
        store().remove(settings_key::kGameLocalData);
        store().remove(settings_key::kGameHero);
        store().flush();
        UserManager* user = restart();
        user->setUserInfo("u1", "Ann", "a@b.c", "t", "img");
        server_->requests.clear();
        server_->answers["/gamevexbolt/log/get"] = profileAnswer(c.serverVersion);
        user->getUserDataFromServer();
        EXPECT_EQ(user->getCurrentLife(), 5) << "the answer comes on a later frame";
        RecordingServer::deliver();

        EXPECT_EQ(user->getCurrentLife(), c.lifeAfter);
        size_t pushes = 0;
        for (const auto& r : server_->requests) {
            pushes += r.path == "/gamevexbolt/log/update";
        }
        EXPECT_EQ(pushes, c.pushes);
        if (c.lifeAfter == 9) {
            EXPECT_EQ(user->getCurrentGold(), 70);
            EXPECT_EQ(user->getCurrentHero(), "2");
            EXPECT_TRUE(user->getIsTutorial());
            EXPECT_EQ(user->getVideoCounter(), 0) << "lastshowads 0 resets the counter";
            EXPECT_EQ(user->getRealTime(), 1700000100);
            EXPECT_NE(user->getUserHeroByID("2"), nullptr);
            EXPECT_GT(user->getDataVersion(), 0.5f);
            EXPECT_EQ(restart()->getCurrentGold(), 70) << "the adopted profile was saved";
        }
    }
}

// Answers that are JSON of another shape than the exchange expects change nothing and never abort.
TEST_F(UserManagerTest, ServerAnswersOfAnyShapeAreCheckedBeforeTheyAreRead) {
    const char* bodies[] = {"[]",
                            "[1, \"x\", null]",
                            "7",
                            "\"text\"",
                            "null",
                            "true",
                            R"({"status": true, "data": 5})",
                            R"({"status": true, "data": [1, [2], {"type": 3, "point": {}}]})",
                            R"({"data": [], "servertime": 5})",
                            (R"({"data": {"dataversion": [], "life": {}, "gold": null, "gem": "x",)"
                             R"( "timelife": [], "currentHero": 1, "hero": {"id": 2}}})")};
    UserManager* user = UserManager::getInstance();
    user->increaseGold(25);
    user->setUserInfo("u1", "Ann", "a@b.c", "t", "img");
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        const ServerResponse answer{true, 200, body};
        user->onHttpRequestCreateUser(answer);
        user->onHttpRequestGetUserDataFromServer(answer);
        user->onHttpRequestGetRanking(answer);
        user->onHttpRequestGetBestScore(answer);
        GameScoreManager::sharedManager("Survey")->onHttpRequestCompletedPushScore(answer);
        EXPECT_EQ(user->getCurrentGold(), 25);
    }
}

} // namespace
} // namespace vexbolt

namespace vexbolt {
namespace {

TEST_F(UserManagerTest, TopListRowsShowPicturesOfTheGameServerInUseOnly) {
    ProfileEnvironment::useGameServer("http://127.0.0.1:8470");
    std::vector<std::string> images;
    engine::NotificationBus::instance().addObserver(
        this, notify::kGetTopRanking, [&](engine::RefCounted* rows) {
            for (const auto& row : *dynamic_cast<engine::Array*>(rows)) {
                images.push_back(static_cast<engine::Dictionary*>(row.get())
                                     ->objectForKey<engine::StringBox>("image")
                                     ->value());
            }
        });
    UserManager::getInstance()->onHttpRequestGetRanking(
        {true, 200,
         R"([{"point":"9","username":"a","avatar":"http://127.0.0.1:8470/avatars/a.png"},)"
         R"({"point":"8","username":"b","avatar":"http://tracker.test/avatars/b.png"},)"
         R"({"point":"7","username":"c","avatar":"http://127.0.0.1:8470.tracker.test/avatars/c.png"}])"});
    engine::NotificationBus::instance().removeAllObservers(this);
    EXPECT_EQ(images, (std::vector<std::string>{"http://127.0.0.1:8470/avatars/a.png", "", ""}));
}

TEST_F(UserManagerTest, TheSocialLoginGoesOverTheBridgeAndOnlyAMapAnswerCounts) {
    std::vector<BridgeMessage> sent;
    NativeBridge& bridge = NativeBridge::getInstance();
    bridge.setReceiver([&](const std::string& text) { sent.push_back(*NativeBridge::decodeEnvelope(text)); });
    UserManager* user = UserManager::getInstance();
    auto answer = [&](const std::string& selector, engine::Variant params) {
        bridge.receiveMessage(NativeBridge::encodeEnvelope(selector, params));
    };

    user->loginFacebook();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "loginFacebook");
    EXPECT_EQ(sent[0].params["to_be_called"].asString(), "loginFacebook");
    // A cancelled login (no map) changes nothing and registers nobody.
    answer("loginFacebook", engine::Variant(std::string("cancelled")));
    EXPECT_FALSE(user->getIsLogin());
    EXPECT_TRUE(server_->requests.empty());

    answer("loginFacebook", engine::Variant::Map{{"id", "fb-9"},
                                                 {"name", "Ann Lee"},
                                                 {"email", "a@b.c"},
                                                 {"url", "http://x.test/a.png"},
                                                 {"token", "tok"}});
    EXPECT_TRUE(user->getIsLogin());
    EXPECT_EQ(user->getUserName(), "Ann%20Lee");
    EXPECT_EQ(user->getToken(), "tok");
    ASSERT_EQ(server_->requests.size(), 1u);
    EXPECT_EQ(server_->requests[0].path, "/minigame/user/insertuser");
    EXPECT_EQ(server_->requests[0].payload,
              R"({"appid":"18","username":"Ann%20Lee","avatar":"http://x.test/a.png",)"
              R"("userid":"fb-9","email":"a@b.c"})");
    EXPECT_EQ(store().getString(settings_key::kUserID), "") << "saved only once the server accepts";

    user->getEncodingText("");
    EXPECT_EQ(sent.size(), 1u) << "an empty text is not sent";
    user->getEncodingText("Zoë K");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].name, "EncodingURL");
    EXPECT_EQ(sent[1].params["text"].asString(), "Zoë K");
    answer("EncodingURLNative", engine::Variant::Map{{"text", "Zo%C3%AB%20K"}});
    EXPECT_EQ(user->getUserName(), "Zo%C3%AB%20K");

    user->saveUserInfo();
    user->logoutFacebook();
    EXPECT_EQ(sent.back().name, "logoutFacebook");
    answer("logoutFacebook", engine::Variant::Map{{"error", false}});
    EXPECT_FALSE(user->getIsLogin());
    EXPECT_EQ(user->getToken(), "");
    EXPECT_EQ(store().getString(settings_key::kUserID), "") << "the logout is saved";
}

} // namespace
} // namespace vexbolt
