#include "shell/AppShell.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Notifications.h"
#include "Services.h"
#include "SettingsKeys.h"
#include "engine/atlas.h"
#include "engine/files.h"
#include "engine/sprite.h"
#include "reset_world.h"
#include "screens_test_support.h"
#include "shell/ContentSetup.h"
#include "shell/LoadingScreen.h"
#include "shell/SplashScene.h"

namespace vexbolt {
namespace {

class AppShellTest : public test::ShippedScreenTest {
protected:
    void SetUp() override {
        test::ShippedScreenTest::SetUp();
        markGameContentReady();
        for (const char* name : {notify::kPauseToGame, notify::kRefreshToGame}) {
            engine::NotificationBus::instance().addObserver(
                this, name, [this, name](engine::RefCounted*) { posted_.push_back(name); });
        }
    }
    void TearDown() override {
        engine::NotificationBus::instance().removeAllObservers(this);
        test::ShippedScreenTest::TearDown();
    }
    // A profile with `life` energy whose regeneration period began `secondsAgo` before now, and
    // the "enter" flag as given.
    UserManager* profileWith(bool entered, int life, int secondsAgo) {
        ProfileEnvironment::store().setBool(settings_key::kEnter, entered);
        UserManager* u = user();
        u->increaseLife(5 - u->getCurrentLife());
        u->decreaseLife(5 - life);
        u->setSaveTime(static_cast<int>(now_) - secondsAgo);
        u->saveLocalData();
        sent_.clear();
        return u;
    }
    std::string savedProfile() const {
        return ProfileEnvironment::store().getString(settings_key::kGameLocalData);
    }

    std::vector<std::string> posted_;
};

TEST_F(AppShellTest, BackgroundSchedulesTheNotificationForFullEnergy) {
    struct Case {
        bool entered;
        int life;
        int secondsAgo;
        std::vector<std::string> messages;
        std::optional<std::string> timeAfter;
    };
    const Case cases[] = {
        {false, 2, 100, {}, std::nullopt}, // before the first entry: only the frame loop stops
        {true, 5, 100, {"RemoveOldLocalNotification"}, std::nullopt},
        {true, 2, 100, {"RemoveOldLocalNotification", "scheduleNotificationForLife"}, "800"},
        // More than a period since the save time: the running period counts as not begun.
        {true, 4, 400, {"RemoveOldLocalNotification", "scheduleNotificationForLife"}, "300"},
        {true, 0, 0, {"RemoveOldLocalNotification", "scheduleNotificationForLife"}, "1500"},
    };
    const std::set<std::string> texts = {AppShell::lifeNotificationText(0), AppShell::lifeNotificationText(1),
                                         AppShell::lifeNotificationText(2),
                                         AppShell::lifeNotificationText(3)};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "life " << c.life << ", " << c.secondsAgo << " s");
        UserManager* u = profileWith(c.entered, c.life, c.secondsAgo);
        const std::string before = savedProfile();
        stage().startAnimation();
        AppShell::applicationDidEnterBackground(Services::current());
        EXPECT_FALSE(stage().isAnimating());
        std::vector<std::string> names;
        for (const BridgeMessage& m : sent_) {
            names.push_back(m.name);
        }
        EXPECT_EQ(names, c.messages);
        if (c.timeAfter) {
            const BridgeMessage& schedule = sent_.back();
            EXPECT_EQ(schedule.params["time_after"].asString(), *c.timeAfter);
            EXPECT_TRUE(texts.count(schedule.params["msg"].asString())) << schedule.params["msg"].asString();
        }
        // Going away changes nothing in the profile.
        EXPECT_EQ(u->getCurrentLife(), c.life);
        EXPECT_EQ(savedProfile(), before);
        EXPECT_TRUE(posted_.empty());
    }
    EXPECT_EQ(texts.size(), 4u);
}

TEST_F(AppShellTest, ForegroundCreditsTheEnergyRegainedWhileAway) {
    struct Case {
        bool entered;
        int life;
        int secondsAgo;
        int lifeAfter;
        // Expected save time relative to the old one; nullopt: now.
        std::optional<int> saveTimeMove;
        bool saved;
    };
    const Case cases[] = {
        {true, 3, 650, 5, 600, true},           // two whole periods; the 50 s left carry over
        {true, 2, 1000, 5, 900, true},          // three periods fill it exactly
        {true, 4, 1000, 5, std::nullopt, true}, // more than enough: full, counted from now
        {true, 1, 299, 1, 0, true},             // not a whole period yet
        {true, 5, 5000, 5, 0, false},           // full energy: nothing changes, nothing is saved
        {true, 2, -700, 2, 0, true},            // the clock went back: no energy is taken away
        {false, 1, 5000, 1, 0, false},          // before the first entry: nothing at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "life " << c.life << ", " << c.secondsAgo << " s");
        UserManager* u = profileWith(c.entered, c.life, c.secondsAgo);
        const int saveTime = u->getSaveTime();
        const std::string before = savedProfile();
        posted_.clear();
        stage().stopAnimation();
        AppShell::applicationWillEnterForeground(Services::current());
        EXPECT_TRUE(stage().isAnimating());
        EXPECT_EQ(u->getCurrentLife(), c.lifeAfter);
        EXPECT_EQ(u->getSaveTime(), c.saveTimeMove ? saveTime + *c.saveTimeMove : static_cast<int>(now_));
        EXPECT_EQ(savedProfile() != before, c.saved);
        if (c.entered) {
            ASSERT_EQ(sent_.size(), 1u);
            EXPECT_EQ(sent_[0].name, "RemoveOldLocalNotification");
            EXPECT_EQ(posted_, (std::vector<std::string>{notify::kPauseToGame, notify::kRefreshToGame}));
        } else {
            EXPECT_TRUE(sent_.empty());
            EXPECT_TRUE(posted_.empty());
        }
    }
}

TEST_F(AppShellTest, BeforeTheContentIsSetUpInThisRunOnlyTheFrameLoopStops) {
    // A later start, still on the splash: "enter" is set, but the profile cannot be read yet.
    profileWith(true, 2, 1000);
    Services::current().slots.contentReady = false;
    test::restartProfile();
    AppShell::applicationDidEnterBackground(Services::current());
    EXPECT_FALSE(stage().isAnimating());
    AppShell::applicationWillEnterForeground(Services::current());
    EXPECT_TRUE(stage().isAnimating());
    EXPECT_TRUE(sent_.empty());
    EXPECT_TRUE(posted_.empty());
}

TEST_F(AppShellTest, LaunchShowsTheSplashThenTheLoadingScreen) {
    engine::Files::instance().setSearchPaths({"somewhere"});
    engine::Scene* first = AppShell::applicationDidFinishLaunching(Services::current());
    EXPECT_EQ(engine::Files::instance().searchPaths(), (std::vector<std::string>{"img/", "fonts/"}));
    EXPECT_TRUE(engine::Atlases::instance().isLoaded(AppShell::kFirstAtlas));
    EXPECT_FLOAT_EQ(stage().getAnimationInterval(), 1.0f / 60.0f);
    ASSERT_NE(first, nullptr);
    stage().replaceScene(first);
    step(1.0f / 60);
    SplashScene* splash = childOf<SplashScene>(stage().getRunningScene());
    ASSERT_NE(splash, nullptr);
    // The picture spans the visible width.
    engine::Sprite* picture = childOf<engine::Sprite>(splash);
    ASSERT_NE(picture, nullptr);
    EXPECT_NEAR(picture->getBoundingBox().size.width, stage().getVisibleSize().width, 0.5);

    run(1.9);
    EXPECT_EQ(childOf<SplashScene>(stage().getRunningScene()), splash);
    run(0.1 + 0.25 + 0.05); // two seconds, then half the fade through black
    EXPECT_NE(childOf<LoadingScreen>(stage().getRunningScene()), nullptr);
    // The loading screen asks the host for the version once it runs.
    run(0.5);
    ASSERT_EQ(sentNamed("VersionSelector").size(), 1u);
    EXPECT_EQ(sentNamed("VersionSelector")[0].params["to_be_called"].asString(), "getVersionNative");
}

} // namespace
} // namespace vexbolt
