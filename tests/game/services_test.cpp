#include "Services.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Notifications.h"
#include "content/AdsModel.h"
#include "content/GameSettings.h"
#include "content/ModelManager.h"
#include "engine/files.h"
#include "engine/notification.h"
#include "engine/value.h"
#include "gameplay/ObjectManager.h"
#include "profile/CheckNetwork.h"
#include "profile/DailyChallenge.h"
#include "profile/GameScoreManager.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"
#include "profile_test_support.h"
#include "services/AdsManager.h"
#include "services/GemAssets.h"
#include "services/InAppPurchaseManager.h"
#include "services/NativeBridge.h"
#include "services/SoundManager.h"
#include "shell/InstalledServices.h"
#include "stage_fixture.h"
#include "test_paths.h"

namespace vexbolt::test {
namespace {

// A stage and the test settings over a data folder of the test's own.
class ServicesTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        engine::Files::instance().setWritablePath(folder_.path());
        GameSettings::install(profileTestSettings());
    }

    TempDir folder_;
};

AdsModel* rule(int time) {
    auto* dict = engine::Dictionary::create();
    for (const char* key : {"id", "name", "freq", "pos", "kind"}) {
        dict->setObject(key, engine::StringBox::create("1"));
    }
    dict->setObject("time", engine::StringBox::create(std::to_string(time)));
    return AdsModel::createFromDictionary(dict);
}

// What each of the game's accessors returns, and where the services keep it.
struct Member {
    const char* name;
    std::function<const void*()> accessor;
    std::function<const void*(Services&)> slot;
};

std::vector<Member> members() {
    return {
        {"profile", [] { return UserManager::getInstance(); },
         [](Services& s) { return s.slots.profile.get(); }},
        {"score book", [] { return GameScoreManager::sharedManager("Survey"); },
         [](Services& s) { return s.slots.scoreBooks->objectForKey("Survey"); }},
        {"catalogue", [] { return ModelManager::getInstance(); },
         [](Services& s) { return s.slots.catalogue.get(); }},
        {"object cache", [] { return ObjectManager::sharedManager(); },
         [](Services& s) { return s.slots.objects.get(); }},
        {"sound", [] { return SoundManager::sharedManager(); },
         [](Services& s) { return s.slots.sound.get(); }},
        {"bridge", [] { return &NativeBridge::getInstance(); },
         [](Services& s) { return s.slots.bridge.get(); }},
        {"ads", [] { return AdsManager::getInstance(); }, [](Services& s) { return s.slots.ads.get(); }},
        {"store manager", [] { return InAppPurchaseManager::getInstance(); },
         [](Services& s) { return s.slots.purchases.get(); }},
        {"reachability", [] { return CheckNetwork::getInstance(); },
         [](Services& s) { return s.slots.network.get(); }},
        {"daily challenge", [] { return &DailyChallenge::shared(); },
         [](Services& s) { return s.slots.daily.get(); }},
        {"settings", [] { return GameSettings::shared(); },
         [](Services& s) { return s.slots.settings.get(); }},
    };
}

// Every accessor answers from the installed set; a set installed over it has members of its own,
// and when that set goes, the one before is current again with its members as they were.
TEST_F(ServicesTest, AccessorsAnswerFromTheInstalledSetAndTheSetBeforeComesBack) {
    Services& outer = Services::current();
    AdsManager::getInstance()->addAdsDict(rule(AdsManager::kTimeHome));
    std::vector<const void*> outerMembers;
    for (const Member& member : members()) {
        outerMembers.push_back(member.accessor());
        EXPECT_EQ(outerMembers.back(), member.slot(outer)) << member.name;
    }
    {
        InstalledServices inner;
        ASSERT_EQ(&Services::current(), &inner.services());
        GameSettings::install(profileTestSettings());
        size_t i = 0;
        for (const Member& member : members()) {
            const void* got = member.accessor();
            EXPECT_EQ(got, member.slot(inner.services())) << member.name;
            EXPECT_NE(got, outerMembers[i++]) << member.name << " is shared between two sets";
        }
        EXPECT_EQ(AdsManager::getInstance()->getAdsCount(), 0u);
    }
    ASSERT_EQ(&Services::current(), &outer);
    size_t i = 0;
    for (const Member& member : members()) {
        EXPECT_EQ(member.accessor(), outerMembers[i++]) << member.name;
    }
    EXPECT_EQ(AdsManager::getInstance()->getAdsCount(), 1u);
}

// A set that goes ends its members: its store manager no longer hears balance changes, so a
// change credits the profile of the set in use only through that set's own manager.
TEST_F(ServicesTest, ASetThatGoesStopsItsStoreManagerListening) {
    const int gemsBefore = UserManager::getInstance()->getCurrentGem();
    {
        InstalledServices inner;
        GameSettings::install(profileTestSettings());
        InAppPurchaseManager::getInstance();
    }
    auto* change = engine::Dictionary::create();
    change->setObject("itemId", engine::StringBox::create(GemAssets::kCurrencyItemId));
    change->setObject("amountAdded", engine::IntegerBox::create(40));
    engine::NotificationBus::instance().post(notify::kStoreCurrencyBalanceChanged, change);
    EXPECT_EQ(UserManager::getInstance()->getCurrentGem(), gemsBefore);

    InAppPurchaseManager::getInstance();
    engine::NotificationBus::instance().post(notify::kStoreCurrencyBalanceChanged, change);
    EXPECT_EQ(UserManager::getInstance()->getCurrentGem(), gemsBefore + 40);
}

// The daily board's answer to a score sent by a set that has gone since finds no challenge to land
// in: it is dropped (the sanitizer run sees any touch of the challenge that went), and the challenge
// of the set in use hears nothing.
TEST_F(ServicesTest, ADailyAnswerForASetThatWentIsDropped) {
    RecordingServer* server = RecordingServer::create();
    server->answer = ServerResponse{true, 200, R"({"status":true,"counted":true,"rank":1,"total":1})"};
    {
        InstalledServices inner;
        GameSettings::install(profileTestSettings());
        ProfileEnvironment::setServer(server);
        UserManager::getInstance()->setUserInfo("d-1", "Ann", "", "", "");
        DailyChallenge& daily = DailyChallenge::shared();
        const DailyChallenge::Challenge challenge{"2027-01-02", "en", 5, ProfileEnvironment::now() + 3600};
        ASSERT_TRUE(daily.arm(challenge, false).counted);
        daily.playScreenStarted();
        daily.submit(10, 5, 10.0);
        ASSERT_EQ(server->requests.size(), 1u);
    }
    engine::AutoreleasePool::drain(); // as every frame ends: the challenge that went is freed
    bool answered = false;
    DailyChallenge::shared().whenPlaced(
        [&](const std::optional<DailyChallenge::Placement>&) { answered = true; });
    RecordingServer::deliver();
    EXPECT_FALSE(answered);
}

} // namespace
} // namespace vexbolt::test
