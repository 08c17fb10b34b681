/*
 * Opens the real home screen and checks what it shows and starts for a logged-out and a logged-in
 * player. Each test prepares the profile, ads or energy first and then calls openHome, because the
 * screen reads that state while it is being built. After that the tests tap buttons or post a
 * notification and look for the overlay that appears as a child of the home layer.
 */
#include "screens/HomeLayer.h"
#include "screens/RankingLayer.h"

#include <gtest/gtest.h>

#include "Notifications.h"
#include "content/AdsModel.h"
#include "engine/notification.h"
#include "home_screens_fixture.h"
#include "screens/SettingLayer.h"
#include "screens/ShopLayer.h"

namespace vexbolt::test {
namespace {

class HomeLayerTest : public HomeScreenTest {
protected:
    HomeLayer* openHome() {
        engine::Scene* home = HomeLayer::createScene();
        EXPECT_NE(home, nullptr);
        // The step after replaceScene lets the stage make the switch, so the layer is running
        // before a test taps it. scene_ then points at the new scene.
        stage().replaceScene(home);
        step(1.0f / 60);
        scene_ = home;
        return childOf<HomeLayer>(home);
    }
    void logIn() { user()->setUserInfo("fb-1", "Ann", "ann@example.org", "token", ""); }
};

TEST_F(HomeLayerTest, LoggedOutItAsksToLogInAndShowsTheLoginButton) {
    HomeLayer* home = openHome();
    EXPECT_TRUE(trackedScreen("HomeLayer"));
    PopupLayer* prompt = childOf<PopupLayer>(home, HomeLayer::kTagLoginDialog);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->getMessageLabel()->getString(), HomeLayer::kLoginPrompt);
    EXPECT_TRUE(shows(home->getRankingButton(), "bt_login.png"));
    closeDialog(prompt, PopupLayer::kTagCancel);

    // The login button starts the login and opens nothing.
    const size_t children = home->getChildrenCount();
    tapButton(home, HomeLayer::kTagRanking);
    EXPECT_EQ(home->getChildrenCount(), children);
    // One click comes from the prompt's cancel button and one from the login button.
    EXPECT_EQ(clicks(), 2u);
    EXPECT_EQ(sentNamed("loginFacebook").size(), 1u);

    // A completed login turns it into the leaderboard button and opens the Normal leaderboard.
    engine::NotificationBus::instance().post(notify::kLoginToGame);
    // No frame is run after the post, so the home layer has to swap the button and open the
    // leaderboard while the notification is being delivered.
    EXPECT_TRUE(shows(home->getRankingButton(), "bt_ranking.png"));
    RankingLayer* ranking = childOf<RankingLayer>(home);
    ASSERT_NE(ranking, nullptr);
    EXPECT_EQ(ranking->getLocalZOrder(), HomeLayer::kRankingZOrder);
    EXPECT_EQ(ranking->getGameMode(), kGameModeNormal);
}

TEST_F(HomeLayerTest, LoggedInThereIsNoPromptAndTheHomeAdIsPrepared) {
    logIn();
    auto* rule = engine::Dictionary::create();
    rule->setObject("id", engine::StringBox::create("home-unit"));
    rule->setObject("name", engine::StringBox::create("home"));
    for (const char* key : {"freq", "pos", "time", "kind"}) {
        rule->setObject(key, engine::StringBox::create("1"));
    }
    // The rule has to be registered before openHome, since the ad is requested during the opening.
    // Its id, home-unit, is what must arrive in the message's ID parameter.
    AdsManager::getInstance()->addAdsDict(AdsModel::createFromDictionary(rule));
    HomeLayer* home = openHome();
    EXPECT_EQ(childOf<PopupLayer>(home), nullptr);
    EXPECT_TRUE(shows(home->getRankingButton(), "bt_ranking.png"));
    auto ads = sentNamed("setupFANFullScreenAds");
    ASSERT_EQ(ads.size(), 1u);
    EXPECT_EQ(ads[0].params["ID"].asString(), "home-unit");
    auto music = audio_->callsNamed("playBackgroundMusic");
    ASSERT_FALSE(music.empty());
    EXPECT_EQ(music.back().file, "mfx_main_menu.mp3");
}

TEST_F(HomeLayerTest, ButtonsOpenTheirOverlays) {
    logIn();
    HomeLayer* home = openHome();
    tapButton(home, HomeLayer::kTagPlay);
    GameModeLayer* modes = childOf<GameModeLayer>(home);
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->getLocalZOrder(), 99);
    modes->removeFromParent();

    tapButton(home, HomeLayer::kTagSetting);
    SettingLayer* settings = childOf<SettingLayer>(home);
    ASSERT_NE(settings, nullptr);
    // The home layer must be the delegate of the settings it opens, or their callbacks would not
    // reach it.
    EXPECT_EQ(settings->getDelegate(), static_cast<SettingLayerDelegate*>(home));
    settings->removeFromParent();

    tapButton(home, HomeLayer::kTagHangar);
    EXPECT_NE(childOf<ShopLayer>(home), nullptr);
    EXPECT_EQ(clicks(), 3u);
}

TEST_F(HomeLayerTest, TheHomeScreenTicksTheEnergy) {
    setLife(3);
    // A life takes 300 s to refill, so 301 s after the saved time exactly one is due and 3 becomes
    // 4.
    now_ = user()->getSaveTime() + 301;
    openHome();
    // The energy is updated by a tick once a second, and 1.05 s is just long enough for the first.
    run(1.05);
    EXPECT_EQ(user()->getCurrentLife(), 4);
}

} // namespace
} // namespace vexbolt::test
