#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "content/GameSettings.h"
#include "content/ModelManager.h"
#include "engine/atlas.h"
#include "engine/audio.h"
#include "engine/button.h"
#include "engine/display.h"
#include "engine/files.h"
#include "engine/label.h"
#include "engine/render_tree.h"
#include "engine/settings.h"
#include "engine/stage.h"
#include "gameplay/GameLayer.h"
#include "host.h"
#include "model/GameRandom.h"
#include "node_search.h"
#include "play_scene.h"
#include "profile/GameScoreManager.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"
#include "reset_world.h"
#include "run_until.h"
#include "screens/BonusLayer.h"
#include "screens/GameModeLayer.h"
#include "screens/GameOverLayer.h"
#include "screens/HomeLayer.h"
#include "screens/HubLayer.h"
#include "screens/Language.h"
#include "screens/PauseLayer.h"
#include "screens/PopupLayer.h"
#include "screens/SettingLayer.h"
#include "screens/ShopItemLayer.h"
#include "screens/ShopLayer.h"
#include "services/AdsManager.h"
#include "services/NativeBridge.h"
#include "services/SoundManager.h"
#include "test_paths.h"

// The offline loop as a player goes through it, in the desktop program's own set-up: the home
// screen, the mode selection, autoplayed Normal games, the game over screen, play again and back
// home, then a restart that reads the profile back from the data folder. Every step is a tap on a
// button of the running scene. With VEXBOLT_SHOTS=DIR set, each screen on the way is also saved
// as a PNG into DIR, for looking at the layouts (VEXBOLT_SHOTS_SCALE=2 doubles the window).

namespace vexbolt::desktop {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kLettersPerMinute = 40;
constexpr uint64_t kSeed = 7;
// Longest a slow autoplayed game may take, in virtual seconds.
constexpr double kLongestGame = 900;
constexpr double kVideoSeconds = 3;

class OfflineLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Stage::instance().setFrameSize({frameWidth(), frameHeight()});
        engine::Files& files = engine::Files::instance();
        files.setResourceRoot(VEXBOLT_RESOURCE_DIR);
        files.setWritablePath(dataDir());
        // A fixed wall clock: no energy comes back while the test runs.
        ProfileEnvironment::setClock([] { return int64_t{1700000000}; });
        engine::Audio::setShared(std::make_unique<engine::RecordingAudio>(
            [] { return engine::Stage::instance().getTotalTime(); }));
        host_ = std::make_unique<DesktopHost>(HostOptions{.noVideo = false, .videoSeconds = kVideoSeconds});
        host_->install();
        GameRandom::shared().seed(kSeed);
        if (const char* shots = std::getenv("VEXBOLT_SHOTS")) {
            shotsDir_ = shots;
            std::filesystem::create_directories(shotsDir_);
            display_ = engine::Display::open(engine::DisplayConfig{.width = static_cast<int>(frameWidth()),
                                                                   .height = static_cast<int>(frameHeight()),
                                                                   .headless = true});
        }
    }
    // The world goes while the host and the session the screens use still exist.
    void TearDown() override {
        test::resetWorld();
        host_.reset();
        display_.reset();
        session_.reset();
    }

    // The program's window size, or a multiple of it with VEXBOLT_SHOTS_SCALE=N for a closer look.
    static int frameScale() {
        const char* scale = std::getenv("VEXBOLT_SHOTS_SCALE");
        return scale != nullptr ? std::clamp(std::atoi(scale), 1, 4) : 1;
    }
    static float frameWidth() { return 450.0f * frameScale(); }
    static float frameHeight() { return 800.0f * frameScale(); }

    std::string dataDir() const { return dir_.file("data"); }
    engine::Stage& stage() { return engine::Stage::instance(); }
    engine::Scene* runningScene() { return stage().getRunningScene(); }
    UserManager* user() { return UserManager::getInstance(); }

    // Opens the home screen the way `vexbolt --scene home --autoplay=40` does.
    void startAtHome() {
        session_ = std::make_unique<PlaySession>();
        engine::Scene* home = session_->createScene("home", kLettersPerMinute);
        ASSERT_NE(home, nullptr);
        stage().runWithScene(home);
        stage().step(kFrame);
    }

    // Steps frames until `done` holds; false when `seconds` of virtual time pass first.
    bool runUntil(const std::function<bool()>& done, double seconds) {
        return test::runUntil(done, seconds, [this] { stage().step(kFrame); });
    }
    void run(double seconds) {
        runUntil([] { return false; }, seconds);
    }

    // Taps the centre of the visible button with `tag` under `root`, as a finger would.
    ::testing::AssertionResult tapButton(engine::Node* root, int tag) {
        if (root == nullptr) {
            return ::testing::AssertionFailure() << "no screen to tap button " << tag << " on";
        }
        engine::Button* button = findButton(root, tag);
        if (button == nullptr) {
            return ::testing::AssertionFailure() << "no button with tag " << tag;
        }
        const engine::Size size = button->getContentSize();
        stage().getInput().tap(button->convertToWorldSpace({size.width / 2, size.height / 2}));
        stage().step(kFrame);
        return ::testing::AssertionSuccess();
    }
    // Taps at a point of the screen (design coordinates).
    void tapAt(engine::Vec2 point) {
        stage().getInput().tap(point);
        stage().step(kFrame);
    }

    HomeLayer* homeScreen() { return findNode<HomeLayer>(runningScene()); }
    GameLayer* playScreen() { return PlaySession::runningScreen(); }

    // Closes the login prompt the home screen shows a logged-out player.
    void dismissLoginPrompt() {
        run(0.5);
        HomeLayer* home = homeScreen();
        ASSERT_NE(home, nullptr);
        auto* prompt = dynamic_cast<PopupLayer*>(home->getChildByTag(HomeLayer::kTagLoginDialog));
        ASSERT_NE(prompt, nullptr) << "a logged-out player is asked to log in";
        shoot("home_login_prompt");
        ASSERT_TRUE(tapButton(prompt, PopupLayer::kTagCancel));
        ASSERT_TRUE(runUntil([&] { return home->getChildByTag(HomeLayer::kTagLoginDialog) == nullptr; }, 2));
    }

    // From the running play scene, waits for the autoplayed game to end and its game over screen
    // to finish counting up.
    GameOverLayer* playUntilGameOver() {
        GameLayer* screen = playScreen();
        EXPECT_NE(screen, nullptr);
        if (screen == nullptr) {
            return nullptr;
        }
        shotAt(30, "play");
        const bool shown = runUntil([&] { return findNode<GameOverLayer>(screen) != nullptr; }, kLongestGame);
        EXPECT_TRUE(shown) << "the game did not end in " << kLongestGame << " s: score " << screen->getScore()
                           << ", lives " << screen->getLives();
        if (!shown) {
            return nullptr;
        }
        GameOverLayer* over = findNode<GameOverLayer>(screen);
        const int score = screen->getScore();
        EXPECT_TRUE(runUntil([&] { return over->getCountValue() == score; }, 5))
            << "count-up stopped at " << over->getCountValue() << " of " << score;
        run(0.5); // the new best badge lands
        return over;
    }

    // A screenshot of the running scene into the shots folder, when one is set.
    void shoot(const std::string& name) {
        if (!display_) {
            return;
        }
        engine::renderStage(display_->renderer(), stage());
        EXPECT_TRUE(engine::captureFrame(display_->renderer(), shotsDir_ + "/" + name + ".png")) << name;
    }
    // Schedules a screenshot `seconds` into the current play: taken by `runUntil` callers
    // through the frame hook below.
    void shotAt(double seconds, const std::string& name) {
        if (!display_) {
            return;
        }
        const double due = stage().getTotalTime() + seconds;
        stage().setRenderCallback([this, due, name, taken = false]() mutable {
            if (!taken && stage().getTotalTime() >= due) {
                taken = true;
                shoot(name);
            }
        });
    }

    static int labelNumber(engine::Label* label) {
        return label != nullptr ? std::atoi(label->getString().c_str()) : -1;
    }

    test::TempDir dir_;
    std::unique_ptr<DesktopHost> host_;
    std::unique_ptr<PlaySession> session_;
    std::unique_ptr<engine::Display> display_;
    std::string shotsDir_;
};

// Home → Normal → an autoplayed game → game over (with the video bonus) → play again → a second
// game → home; one energy per game, the gold of each scoring game credited once, the best score
// kept, the bonus gem granted, and the same profile read back after a restart.
TEST_F(OfflineLoopTest, HomeToTwoGamesAndBackHomeKeepsTheProfileAcrossARestart) {
    ASSERT_NO_FATAL_FAILURE(startAtHome());
    const int energy = user()->getCurrentLife();
    const int gold = user()->getCurrentGold();
    const int oldBest = user()->getBestScoreForGame(kTypeRankingSurvey);
    ASSERT_GE(energy, 2) << "a new profile has energy for two games";
    ASSERT_NO_FATAL_FAILURE(dismissLoginPrompt());
    shoot("home");

    // The mode selection, then Normal: one energy is spent and the play scene fades in.
    HomeLayer* home = homeScreen();
    ASSERT_TRUE(tapButton(home, HomeLayer::kTagPlay));
    GameModeLayer* modes = findNode<GameModeLayer>(home);
    ASSERT_NE(modes, nullptr) << "play opens the mode selection";
    run(0.5); // the panel's entrance
    shoot("mode_selection");
    ASSERT_TRUE(tapButton(modes->getPanel(), GameModeLayer::kTagNormal));
    EXPECT_EQ(user()->getCurrentLife(), energy - 1);
    ASSERT_TRUE(runUntil([&] { return playScreen() != nullptr; }, 2)) << "Normal starts a game";
    GameLayer* first = playScreen();
    EXPECT_EQ(first->getMode(), kGameModeNormal);
    ASSERT_NE(session_->autoplayer(), nullptr);
    EXPECT_NE(findNode<AutoPlayer>(runningScene()), nullptr) << "the game is autoplayed";

    GameOverLayer* over = playUntilGameOver();
    ASSERT_NE(over, nullptr);
    const int score1 = first->getScore();
    const int earned1 = first->getGoldEarned();
    EXPECT_GT(score1, 0) << "the seeded autoplayer scores";
    EXPECT_GT(earned1, 0);
    EXPECT_EQ(over->getGameMode(), kGameModeNormal);
    EXPECT_EQ(labelNumber(over->getScoreLabel()), score1);
    EXPECT_EQ(labelNumber(over->getGoldLabel()), earned1);
    const int best1 = std::max(oldBest, score1);
    EXPECT_EQ(labelNumber(over->getBestLabel()), best1);
    EXPECT_EQ(user()->getCurrentGold(), gold + earned1);
    EXPECT_EQ(user()->getBestScoreForGame(kTypeRankingSurvey), best1);
    EXPECT_EQ(user()->getCurrentLife(), energy - 1) << "the game itself spends nothing more";
    shoot("game_over");

    // A new profile may watch a reward video: the bonus bar offers one gem for it.
    const int gems = user()->getCurrentGem();
    ASSERT_EQ(user()->checkCanShowAds(), 0);
    auto* bonus = findNode<BonusLayer>(over);
    ASSERT_NE(bonus, nullptr) << "the game over screen offers the video bonus";
    ASSERT_TRUE(tapButton(bonus, BonusLayer::kTagItem));
    EXPECT_TRUE(host_->isVideoPlaying());
    PopupLayer* reward = nullptr;
    ASSERT_TRUE(
        runUntil([&] { return (reward = findNode<PopupLayer>(bonus)) != nullptr; }, kVideoSeconds + 1))
        << "the video's reward is announced";
    EXPECT_EQ(user()->getCurrentGem(), gems + BonusLayer::kRewardGems);
    run(0.5);
    shoot("game_over_bonus_reward");
    ASSERT_TRUE(tapButton(reward, PopupLayer::kTagOK));
    EXPECT_TRUE(runUntil([&] { return !bonus->isVisible(); }, 2))
        << "the bar goes once its reward is confirmed";

    // Play again: another energy, a new Normal game in a new scene.
    engine::RefPtr<engine::Scene> firstScene(runningScene()); // kept so its address is not reused
    ASSERT_TRUE(tapButton(over->getPanel(), GameOverLayer::kTagPlayAgain));
    EXPECT_EQ(user()->getCurrentLife(), energy - 2);
    ASSERT_TRUE(runUntil([&] { return runningScene() != firstScene.get() && playScreen() != nullptr; }, 2))
        << "play again starts a new game";
    GameLayer* second = playScreen();
    EXPECT_EQ(second->getMode(), kGameModeNormal);
    EXPECT_EQ(second->getScore(), 0);
    EXPECT_NE(findNode<AutoPlayer>(runningScene()), nullptr) << "the new game is autoplayed too";

    over = playUntilGameOver();
    ASSERT_NE(over, nullptr);
    const int score2 = second->getScore();
    const int earned2 = second->getGoldEarned();
    const int best2 = std::max(best1, score2);
    EXPECT_EQ(labelNumber(over->getBestLabel()), best2);
    EXPECT_EQ(user()->getCurrentGold(), gold + earned1 + (score2 > 0 ? earned2 : 0));
    EXPECT_EQ(user()->getBestScoreForGame(kTypeRankingSurvey), best2);

    // Home: the home scene replaces the game; nothing more is spent.
    ASSERT_TRUE(tapButton(over->getPanel(), GameOverLayer::kTagHome));
    ASSERT_TRUE(runUntil([&] { return homeScreen() != nullptr; }, 2)) << "home leads back to the home screen";
    run(1);
    EXPECT_EQ(user()->getCurrentLife(), energy - 2);
    const int goldAfter = user()->getCurrentGold();
    EXPECT_EQ(user()->getCurrentGem(), gems + BonusLayer::kRewardGems);

    // A restart: everything is read back from the data folder.
    engine::Stage::resetForTesting();
    engine::AutoreleasePool::drain();
    session_.reset();
    test::forgetLoadedState();
    engine::Files::instance().setWritablePath(dataDir());
    EXPECT_EQ(user()->getCurrentLife(), energy - 2);
    EXPECT_EQ(user()->getCurrentGold(), goldAfter);
    EXPECT_EQ(user()->getBestScoreForGame(kTypeRankingSurvey), best2);
    EXPECT_EQ(user()->getCurrentGem(), gems + BonusLayer::kRewardGems);
}

// The overlays a player opens from the home screen, the mode selection and the play screen each
// appear when their button is tapped and go away through their own close button.
TEST_F(OfflineLoopTest, EveryOverlayOpensFromItsButtonAndCloses) {
    ASSERT_NO_FATAL_FAILURE(startAtHome());
    ASSERT_NO_FATAL_FAILURE(dismissLoginPrompt());
    HomeLayer* home = homeScreen();

    ASSERT_TRUE(tapButton(home, HomeLayer::kTagSetting));
    SettingLayer* settings = findNode<SettingLayer>(home);
    ASSERT_NE(settings, nullptr) << "settings opens";
    run(0.6);
    shoot("settings");
    ASSERT_TRUE(tapButton(settings, SettingLayer::kTagBack));
    EXPECT_TRUE(runUntil([&] { return findNode<SettingLayer>(home) == nullptr; }, 2)) << "settings closes";

    ASSERT_TRUE(tapButton(home, HomeLayer::kTagHangar));
    ShopLayer* hangar = findNode<ShopLayer>(home);
    ASSERT_NE(hangar, nullptr) << "the hangar opens";
    run(0.6);
    shoot("hangar");
    ASSERT_TRUE(tapButton(hangar, ShopLayer::kTagRightArrow));
    run(0.6);
    shoot("hangar_next_hero");
    ASSERT_TRUE(tapButton(hangar, ShopLayer::kTagBack));
    EXPECT_TRUE(runUntil([&] { return findNode<ShopLayer>(home) == nullptr; }, 2)) << "the hangar closes";

    ASSERT_TRUE(tapButton(home, HomeLayer::kTagPlay));
    GameModeLayer* modes = findNode<GameModeLayer>(home);
    ASSERT_NE(modes, nullptr);
    run(0.5);

    // The language picker, closed by a touch outside its panel.
    ASSERT_TRUE(tapButton(modes->getPanel(), GameModeLayer::kTagLanguage));
    ASSERT_NE(findNode<Language>(modes), nullptr) << "the language box opens the picker";
    run(0.3);
    shoot("language");
    tapAt({5, 5});
    EXPECT_TRUE(runUntil([&] { return findNode<Language>(modes) == nullptr; }, 1));

    // The status bar's gold button opens the item shop over the mode selection.
    HubLayer* hub = modes->getHubLayer();
    ASSERT_NE(hub, nullptr);
    ASSERT_TRUE(tapButton(hub, HubLayer::kTagGold));
    ShopItemLayer* shop = findNode<ShopItemLayer>(modes);
    ASSERT_NE(shop, nullptr) << "the status bar opens the item shop";
    run(0.6);
    shoot("item_shop");
    for (int tab : {ShopItemLayer::kTabEnergy, ShopItemLayer::kTabGem}) {
        ASSERT_TRUE(tapButton(shop, tab));
        EXPECT_EQ(shop->getCurrentTab(), tab) << "the tab buttons switch the rows";
        run(0.2);
        shoot("item_shop_tab" + std::to_string(tab));
    }
    ASSERT_TRUE(tapButton(shop, ShopItemLayer::kTagBack));
    EXPECT_TRUE(runUntil([&] { return findNode<ShopItemLayer>(modes) == nullptr; }, 2))
        << "the item shop closes";

    // A game's pause overlay and its main menu back to the home screen.
    ASSERT_TRUE(tapButton(modes->getPanel(), GameModeLayer::kTagNormal));
    ASSERT_TRUE(runUntil([&] { return playScreen() != nullptr; }, 2));
    GameLayer* screen = playScreen();
    ASSERT_TRUE(runUntil(
        [&] {
            engine::Button* button = findButton(screen, GameLayer::kTagPauseButton);
            return button != nullptr && button->isEnabled() && !screen->isTutorialActive();
        },
        60))
        << "the pause button works once play starts";
    ASSERT_TRUE(tapButton(screen, GameLayer::kTagPauseButton));
    auto* pause = dynamic_cast<PauseLayer*>(screen->getChildByTag(PauseLayer::kTag));
    ASSERT_NE(pause, nullptr) << "the pause button opens the pause overlay";
    run(0.6);
    shoot("pause");
    ASSERT_TRUE(tapButton(pause, PauseLayer::kTagMainMenu));
    if (auto* confirm = findNode<PopupLayer>(pause)) {
        run(0.3);
        shoot("pause_main_menu_confirm");
        ASSERT_TRUE(tapButton(confirm, PopupLayer::kTagOK));
    }
    EXPECT_TRUE(runUntil([&] { return homeScreen() != nullptr; }, 3)) << "main menu leads home";
}

} // namespace
} // namespace vexbolt::desktop
