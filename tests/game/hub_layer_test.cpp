/*
 * Checks that the status bar mirrors the player's energy, gold and gems, shows the time to the
 * next life and passes taps on. Profile changes and countdown posts reach the bar through
 * notifications, so the tests change the profile or post a value and read the labels at once,
 * without running a frame. In the other direction a tap on a frame goes to the delegate, a role
 * the fixture plays itself by storing the requested tabs.
 */
#include "screens/HubLayer.h"

#include <gtest/gtest.h>

#include <vector>

#include "Notifications.h"
#include "content/GameUtils.h"
#include "engine/label.h"
#include "engine/notification.h"
#include "engine/progress_bar.h"
#include "engine/sprite.h"
#include "engine/value.h"
#include "home_screens_fixture.h"
#include "screens/BaseLayer.h"

namespace vexbolt::test {
namespace {

class HubLayerTest : public HomeScreenTest, public HubLayerDelegate {
protected:
    HubLayer* buildHub() {
        HubLayer* hub = HubLayer::create();
        EXPECT_NE(hub, nullptr);
        hub->setPosition(0, 0.88f * stage().getVisibleSize().height);
        scene()->addChild(hub);
        return hub;
    }
    // The posted number is the time already elapsed, not the time left, and a negative number says
    // that no countdown is needed.
    void postCountdown(int seconds) {
        engine::NotificationBus::instance().post(notify::kUpdateTimerCountdown,
                                                 engine::IntegerBox::create(seconds));
    }
    void hubLayerDidOpenShop(HubLayer* hub, int tab) override {
        (void)hub;
        tabs_.push_back(tab);
    }
    std::vector<int> tabs_;
};

TEST_F(HubLayerTest, EnergyTextAndBarFollowTheProfile) {
    struct Case {
        int life;
        const char* text;
        float percent;
    };
    // Built with a full bar, then every change arrives through the life notification.
    HubLayer* hub = buildHub();
    EXPECT_EQ(labelText(hub->getEnergyLabel()), std::to_string(user()->getCurrentLife()));
    // Five lives are full. Below that the text is life/5 and the bar stands at life * 20 percent,
    // so 3 gives 60. From 5 up the text is the bare number and the bar stays at 100, even for 7.
    for (const Case& c :
         {Case{3, "3/5", 60}, Case{0, "0/5", 0}, Case{4, "4/5", 80}, Case{5, "5", 100}, Case{7, "7", 100}}) {
        setLife(c.life);
        EXPECT_EQ(labelText(hub->getEnergyLabel()), c.text) << c.life;
        EXPECT_FLOAT_EQ(hub->getEnergyBar()->getPercentage(), c.percent) << c.life;
    }
    // A bar built at life 3 starts right.
    setLife(3);
    // No notification is sent after this bar is built, so it has to read the profile while it is
    // being created.
    HubLayer* second = buildHub();
    EXPECT_EQ(labelText(second->getEnergyLabel()), "3/5");
    EXPECT_FLOAT_EQ(second->getEnergyBar()->getPercentage(), 60);
}

TEST_F(HubLayerTest, CountdownShowsTheTimeLeftAndHidesWhenFull) {
    HubLayer* hub = buildHub();
    EXPECT_EQ(labelText(hub->getCountdownLabel()), "00:00");
    struct Case {
        int elapsed;
        const char* text;
    };
    // The text is 300 minus the elapsed seconds, so 61 leaves 239 s, or 03:59. A value above 300
    // leaves the last text in place: the first 301 keeps 00:00 and the second keeps the 03:00 set
    // by 120. The order of the cases therefore matters.
    for (const Case& c : {Case{0, "05:00"}, Case{61, "03:59"}, Case{299, "00:01"}, Case{300, "00:00"},
                          Case{301, "00:00"}, Case{120, "03:00"}, Case{301, "03:00"}}) {
        postCountdown(c.elapsed);
        EXPECT_EQ(labelText(hub->getCountdownLabel()), c.text) << c.elapsed;
        EXPECT_TRUE(hub->getCountdownLabel()->isVisible());
        EXPECT_TRUE(hub->getWatchIcon()->isVisible());
    }
    postCountdown(-100);
    EXPECT_FALSE(hub->getCountdownLabel()->isVisible());
    EXPECT_FALSE(hub->getWatchIcon()->isVisible());
    postCountdown(10); // stays hidden for the bar's life
    EXPECT_FALSE(hub->getCountdownLabel()->isVisible());
    EXPECT_FALSE(hub->getWatchIcon()->isVisible());
}

TEST_F(HubLayerTest, TheScreenTickDrivesTheCountdown) {
    // A real screen base ticking once a second with energy below full.
    setLife(4);
    // The tick measures the time since the saved time on the test clock, so it reports 61 elapsed
    // seconds and the bar shows 03:59.
    now_ = user()->getSaveTime() + 61;
    BaseLayer* base = BaseLayer::create();
    scene()->addChild(base);
    HubLayer* hub = buildHub();
    run(1.05);
    EXPECT_EQ(labelText(hub->getCountdownLabel()), "03:59");
}

TEST_F(HubLayerTest, GoldAndGemsShowThousandsSeparatedAndFollowChanges) {
    // Adding the difference sets the gold to exactly 1234567 whatever the profile starts with.
    user()->increaseGold(1234567 - user()->getCurrentGold());
    HubLayer* hub = buildHub();
    EXPECT_EQ(labelText(hub->getGoldLabel()), "1,234,567");
    user()->decreaseGold(1234567);
    EXPECT_EQ(labelText(hub->getGoldLabel()), "0");
    const int gems = user()->getCurrentGem();
    user()->increaseGem(1000);
    EXPECT_EQ(labelText(hub->getGemLabel()), GameUtils::formatThousandSeparator(gems + 1000));
}

TEST_F(HubLayerTest, FramesAskTheDelegateForTheirTab) {
    HubLayer* hub = buildHub();
    hub->setDelegate(this);
    for (int tab : {HubLayer::kTagGold, HubLayer::kTagEnergy, HubLayer::kTagGem}) {
        tapButton(hub, tab);
    }
    // A frame's tag doubles as the tab number given to the delegate, so changing the tags changes
    // which tab opens.
    EXPECT_EQ(tabs_, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(clicks(), 3u);

    // A touch that moves off the frame before it ends does nothing.
    engine::Button* gold = find<engine::Button>(hub, HubLayer::kTagGold);
    stage().getInput().touchBegan(centreOf(gold));
    stage().getInput().touchMoved({5, 5});
    stage().getInput().touchEnded({5, 5});
    EXPECT_EQ(tabs_.size(), 3u);
    EXPECT_EQ(clicks(), 3u);

    // Without a delegate a tap only clicks.
    hub->setDelegate(nullptr);
    tapButton(hub, HubLayer::kTagGem);
    EXPECT_EQ(tabs_.size(), 3u);
    EXPECT_EQ(clicks(), 4u);
}

} // namespace
} // namespace vexbolt::test
