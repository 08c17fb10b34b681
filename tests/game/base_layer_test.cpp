/*
 * Steps a screen's energy timer through simulated seconds and compares the countdown posted on
 * each tick with hand-worked values. The fixture subscribes to that notification before a screen
 * exists, profileWith sets the energy and the start of the period, and showScreen puts the layer
 * into the scene, where its tick can run. The tests move now_ by hand to imitate time spent away.
 * The remaining tests post purchase notifications and check the popup, and count observers around
 * a layer's lifetime.
 */
#include "screens/BaseLayer.h"

#include <vector>

#include "Notifications.h"
#include "SettingsKeys.h"
#include "engine/label.h"
#include "engine/value.h"
#include "screens/PopupLayer.h"
#include "screens_test_support.h"

namespace vexbolt {
namespace {

class BaseLayerTest : public test::ScreenTest {
protected:
    void SetUp() override {
        test::ScreenTest::SetUp();
        // The callback captures the fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        engine::NotificationBus::instance().addObserver(
            this, notify::kUpdateTimerCountdown, [this](engine::RefCounted* object) {
                auto* box = dynamic_cast<engine::IntegerBox*>(object);
                // 9999 stands in for a missing or wrongly typed payload, so that it shows up in
                // the comparison instead of being dropped.
                countdowns_.push_back(box ? int(box->value()) : 9999);
            });
    }
    void TearDown() override {
        engine::NotificationBus::instance().removeAllObservers(this);
        test::ScreenTest::TearDown();
    }
    // Energy `life` with the regeneration period begun `secondsAgo` before now.
    UserManager* profileWith(int life, int secondsAgo) {
        UserManager* user = UserManager::getInstance();
        // Energy goes first: spending from a full bar starts a new period at the current time,
        // which would overwrite a save time set earlier.
        user->decreaseLife(user->getCurrentLife() - life);
        user->setSaveTime(static_cast<int>(now_) - secondsAgo);
        return user;
    }
    BaseLayer* showScreen() {
        BaseLayer* layer = BaseLayer::create();
        scene()->addChild(layer);
        return layer;
    }
    std::vector<int> countdowns_;
};

TEST_F(BaseLayerTest, FullEnergyPostsMinusHundredEverySecondAndAddsNothing) {
    UserManager* user = UserManager::getInstance();
    ASSERT_EQ(user->getCurrentLife(), 5);
    const int clock = user->getRealTime();
    BaseLayer* layer = showScreen();
    run(3.0);
    EXPECT_EQ(countdowns_, (std::vector<int>{-100, -100, -100}));
    EXPECT_EQ(user->getCurrentLife(), 5);
    EXPECT_FALSE(layer->isTimerSynchronised());
    // The tick also moves the profile's own clock, one second each time, even with full energy.
    EXPECT_EQ(user->getRealTime(), clock + 3);

    // The tick runs only while the screen is in the running scene.
    layer->removeFromParent();
    run(2.0);
    EXPECT_EQ(countdowns_.size(), 3u);
}

TEST_F(BaseLayerTest, LongAbsenceGrantsOnePointPerTick) {
    UserManager* user = profileWith(1, 1000);
    showScreen();
    std::vector<int> lives;
    for (int i = 0; i < 4; ++i) {
        // Each later tick adds its second before testing for a whole period: 701 - 300 = 401, then
        // 402 - 300 = 102, then 103, which is too little for another point.
        run(1.0);
        lives.push_back(user->getCurrentLife());
    }
    // 1000 seconds: one point at once (700 left), then one a second until the counter is below 300.
    EXPECT_EQ(countdowns_, (std::vector<int>{700, 401, 102, 103}));
    EXPECT_EQ(lives, (std::vector<int>{2, 3, 4, 4}));
    // Every grant is saved.
    EXPECT_FALSE(ProfileEnvironment::store().getString(settings_key::kGameLocalData).empty());
}

// The first tick only takes over the 299 seconds already passed. The second reaches 300, which is
// enough for a grant, and 300 - 300 leaves 0.
TEST_F(BaseLayerTest, CounterReachingExactlyThePeriodGrantsAndRestartsAtZero) {
    UserManager* user = profileWith(3, 299);
    BaseLayer* layer = showScreen();
    run(1.0);
    EXPECT_TRUE(layer->isTimerSynchronised());
    EXPECT_EQ(user->getCurrentLife(), 3);
    run(1.0);
    EXPECT_EQ(user->getCurrentLife(), 4);
    run(1.0);
    EXPECT_EQ(countdowns_, (std::vector<int>{299, 0, 1}));
}

TEST_F(BaseLayerTest, FullEnergyClearsTheSyncSoTheNextPeriodCountsFromTheSaveTime) {
    UserManager* user = profileWith(4, 298);
    BaseLayer* layer = showScreen();
    run(3.0); // 298, 299, 300 -> full
    EXPECT_EQ(user->getCurrentLife(), 5);
    run(1.0);
    EXPECT_FALSE(layer->isTimerSynchronised());
    EXPECT_EQ(countdowns_.back(), -100);

    // Spending from the full bar starts a new period at now; the next tick counts from there.
    now_ += 50;
    // The energy is spent 50 seconds after the last tick, so a counter still running from the old
    // period could not read 10 below.
    user->decreaseLife(1);
    now_ += 10;
    run(1.0);
    EXPECT_TRUE(layer->isTimerSynchronised());
    EXPECT_EQ(countdowns_.back(), 10);
}

TEST_F(BaseLayerTest, ReturnFromBackgroundRebasesTheCounter) {
    profileWith(2, 100);
    BaseLayer* layer = showScreen();
    run(1.0);
    ASSERT_EQ(layer->getSecondsCounter(), 100);
    now_ += 250; // the app slept
    engine::NotificationBus::instance().post(notify::kRefreshToGame);
    // The notification itself recomputes the counter, 100 + 250, without granting anything yet.
    // The next tick makes it 351, grants one point and leaves 51.
    EXPECT_EQ(layer->getSecondsCounter(), 350);
    EXPECT_TRUE(layer->isTimerSynchronised());
    run(1.0);
    EXPECT_EQ(countdowns_.back(), 51);
    EXPECT_EQ(UserManager::getInstance()->getCurrentLife(), 3);
}

TEST_F(BaseLayerTest, GemPurchaseShowsTheMessageWithOkOnly) {
    BaseLayer* layer = showScreen();
    engine::NotificationBus::instance().post(notify::kBuyGemSuccess, engine::IntegerBox::create(100));
    auto* popup = dynamic_cast<PopupLayer*>(layer->getChildByTag(BaseLayer::kPurchaseMessageTag));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getLocalZOrder(), 999);
    EXPECT_EQ(popup->getDelegate(), layer);
    EXPECT_EQ(popup->getMessageLabel()->getString(), "You bought 100 GEMS successfully!");
    EXPECT_EQ(find<engine::Button>(popup, PopupLayer::kTagCancel), nullptr);

    // Time has to pass after the tap as well, because the popup's removal is only checked half a
    // second later.
    run(0.5);
    tapButton(popup, PopupLayer::kTagOK);
    run(0.5);
    EXPECT_EQ(layer->getChildByTag(BaseLayer::kPurchaseMessageTag), nullptr);
}

// Covers both ways to lack an amount: no payload at all, and a string box where an integer box is
// expected.
TEST_F(BaseLayerTest, PurchaseNotificationWithoutAnAmountShowsNothing) {
    BaseLayer* layer = showScreen();
    engine::NotificationBus::instance().post(notify::kBuyGemSuccess);
    engine::NotificationBus::instance().post(notify::kBuyGemSuccess, engine::StringBox::create("100"));
    EXPECT_EQ(layer->getChildByTag(BaseLayer::kPurchaseMessageTag), nullptr);
}

TEST_F(BaseLayerTest, DestroyedScreenStopsObserving) {
    // Other observers may already be registered, so the test compares with this count instead of
    // assuming zero.
    const size_t before = engine::NotificationBus::instance().observerCount(notify::kRefreshToGame);
    {
        engine::RefPtr<BaseLayer> layer(BaseLayer::create());
        EXPECT_EQ(engine::NotificationBus::instance().observerCount(notify::kRefreshToGame), before + 1);
        // Releases the reference the autorelease pool holds from create(). The RefPtr is then the
        // last owner, and leaving the block destroys the layer; without the drain it would still
        // be observing below.
        engine::AutoreleasePool::drain();
    }
    EXPECT_EQ(engine::NotificationBus::instance().observerCount(notify::kRefreshToGame), before);
    EXPECT_EQ(engine::NotificationBus::instance().observerCount(notify::kBuyGemSuccess), 0u);
}

} // namespace
} // namespace vexbolt
