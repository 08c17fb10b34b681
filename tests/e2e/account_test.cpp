/*
 * Drives the game by key presses and panel calls, then checks what the panel shows, what the user
 * object holds and what the server answers. The fixture gives each test its own server and a
 * running home scene, and its helpers step frames while HTTP answers arrive, so a test acts, waits
 * for a condition and then checks. Both tests sign in first, because the scores and the device
 * code belong to a player. The second device is played by swapping the data folder and forgetting
 * the loaded state while the same server runs on.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "SettingsKeys.h"
#include "content/GameSettings.h"
#include "desktop_fixture.h"
#include "embedded_server.h"
#include "engine/http.h"
#include "engine/input.h"
#include "engine/settings.h"
#include "engine/stage.h"
#include "node_search.h"
#include "play_scene.h"
#include "profile/GameScoreManager.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"
#include "reset_world.h"
#include "screens/AccountLayer.h"
#include "sign_in.h"
#include "test_paths.h"

// The player's account on the desktop, through the settings' ACCOUNT panel, the host's dialogs
// and the embedded game server over real HTTP: a rename, a second device signed in by the device
// code, logging out and deleting the account.

namespace vexbolt::desktop {
namespace {

class AccountTest : public DesktopGameTest {
protected:
    void SetUp() override {
        DesktopGameTest::SetUp();
        test::forgetGameSettings();
        server_ = std::make_unique<EmbeddedServer>();
        ASSERT_TRUE(server_->start(Options{}));
        ProfileEnvironment::useGameServer(server_->baseUrl());
        openHome();
    }
    // The HTTP client is reset first and the server goes last, so the server is still there while
    // the game is taken down.
    void TearDown() override {
        engine::HttpClient::instance().resetForTesting();
        DesktopGameTest::TearDown();
        server_.reset();
    }
    void openHome() {
        session_ = std::make_unique<PlaySession>();
        engine::Scene* home = session_->createScene("home", 0);
        ASSERT_NE(home, nullptr);
        if (stage().getRunningScene() != nullptr) {
            stage().replaceScene(home);
        } else {
            stage().runWithScene(home);
        }
        run(0.5);
    }
    UserManager* user() { return UserManager::getInstance(); }
    // Frames until `done`, letting real HTTP answers in between.
    bool waitUntil(const std::function<bool()>& done, double seconds = 10) {
        // Transfers get a moment before each look at `done`, so an answer that has just come in
        // counts in the same step. A condition that never holds turns this into a plain wait of
        // `seconds`.
        return runUntil(
            [&] {
                engine::HttpClient::instance().waitForTransfers(5);
                return done();
            },
            seconds);
    }
    // A failed assertion ends only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test as well.
    void signIn(const std::string& name) {
        host_->setPlayerName(name);
        user()->loginFacebook();
        ASSERT_TRUE(waitUntil([&] { return !user()->getSecret().empty(); })) << "no secret from the server";
        // Cleared again, since the later login in the device-code test is meant to go through the
        // dialog.
        host_->setPlayerName("");
    }
    AccountLayer* openAccount() {
        AccountLayer* account = AccountLayer::create();
        EXPECT_NE(account, nullptr);
        scene()->addChild(account, 200);
        run(0.5);
        return account;
    }
    SignInDialog* dialog() { return findNode<SignInDialog>(scene()); }
    void typeText(const std::string& text) {
        for (char c : text) {
            stage().getInput().keyPressed(engine::keyForChar(c));
            stage().getInput().keyReleased(engine::keyForChar(c));
        }
    }
    void erase(size_t n) {
        for (size_t i = 0; i < n; ++i) {
            stage().getInput().keyPressed(engine::KeyCode::Backspace);
        }
    }
    // Sends just the release of Enter, then allows half a second for the dialog's action and the
    // request it may make.
    void enter() {
        stage().getInput().keyReleased(engine::KeyCode::Enter);
        waitUntil([] { return false; }, 0.5);
    }
    // The Normal list as the server answers it: "name=point;...".
    std::string board() {
        // Stays empty when no answer comes in time, which differs from a board without players:
        // that reads "[]".
        std::string list;
        bool done = false;
        ProfileEnvironment::server()->post("/minigame/user/getpoint", PayloadKey::Server,
                                           R"({"appid":"18","type":"Survey"})", [&](const ServerResponse& r) {
                                               list = r.body;
                                               done = true;
                                           });
        waitUntil([&] { return done; });
        return list;
    }
    // A new device: its own data folder, nothing loaded from the first.
    void newDevice() {
        // The old scene is replaced and a frame is run first, so that the home screen is no longer
        // the running scene when the state behind it is forgotten.
        engine::Stage::instance().replaceScene(engine::Scene::create());
        frame();
        test::forgetLoadedState();
        device_ = std::make_unique<test::TempDir>();
        // The folder is switched before the settings store is reset, so the store starts over in
        // the new folder.
        engine::Files::instance().setWritablePath(device_->path());
        engine::SettingsStore::resetForTesting();
        ProfileEnvironment::useGameServer(server_->baseUrl());
        openHome();
    }

    std::unique_ptr<EmbeddedServer> server_;
    std::unique_ptr<test::TempDir> device_;
};

TEST_F(AccountTest, RenameIsCheckedSentAndShownAndDeletingTakesTypingTheName) {
    ASSERT_NO_FATAL_FAILURE(signIn("Ann"));
    user()->updateScore(500, kTypeRankingSurvey, {100, 60});
    waitUntil([] { return false; }, 0.5);
    AccountLayer* account = openAccount();
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->getNameText(), "Ann");
    const std::string code = user()->getDeviceCode();
    // Twelve groups of four and 11 separators make 48 + 11 = 59 characters. The panel shows six
    // groups a line, 24 + 5 = 29 characters, and the separator at index 29 gives way to the line
    // break.
    ASSERT_EQ(code.size(), 59u);
    EXPECT_EQ(account->getCodeText(), code.substr(0, 29) + "\n" + code.substr(30));

    // CHANGE NAME: the host's dialog, prefilled; a blank name is refused there, before sending.
    account->changeName();
    run(0.3);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->getName(), "Ann");
    erase(3);
    typeText("  ");
    enter();
    ASSERT_NE(dialog(), nullptr) << "a blank name is not sent";
    EXPECT_EQ(dialog()->getError(), "Type a name first.");
    erase(2);
    typeText("bea lee");
    enter();
    ASSERT_TRUE(waitUntil([&] { return account->getStatusText() == "Your name is changed."; }));
    EXPECT_EQ(account->getNameText(), "bea lee") << "the panel follows the profile";
    EXPECT_EQ(board(),
              R"([{"point":"500","username":"bea%20lee","avatar":")" + user()->getUserImage() + R"("}])");

    // DELETE ACCOUNT: nothing happens unless the name is typed as it is.
    account->deleteAccount();
    run(0.3);
    ASSERT_NE(dialog(), nullptr);
    // The start of the right name is not enough. This dialog opens empty, unlike the rename, so
    // the full name can be typed further down without erasing.
    typeText("bea");
    enter();
    EXPECT_EQ(account->getStatusText(), "The name did not match; nothing was deleted.");
    EXPECT_TRUE(user()->getIsLogin());
    account->deleteAccount();
    run(0.3);
    typeText("bea lee");
    enter();
    ASSERT_TRUE(waitUntil([&] { return !user()->getIsLogin(); }));
    EXPECT_EQ(account->getStatusText(), "Your account is deleted. This device starts afresh.");
    EXPECT_EQ(account->getNameText(), "Not signed in");
    EXPECT_EQ(board(), "[]") << "the board drops the player at once";
    EXPECT_EQ(user()->getBestScoreForGame(kTypeRankingSurvey), 0) << "a fresh profile";
    EXPECT_EQ(user()->getSecret(), "");
    // The stored setting is checked besides the value in memory, as a secret left on disk would
    // outlive the account.
    EXPECT_EQ(engine::SettingsStore::instance().getString(settings_key::kUserSecret), "");
}

TEST_F(AccountTest, TheDeviceCodeSignsASecondDeviceInAsThePlayerWhoseWritesThenCount) {
    ASSERT_NO_FATAL_FAILURE(signIn("Ann"));
    const std::string id = user()->getUserID();
    user()->updateScore(500, kTypeRankingSurvey, {100, 60});
    waitUntil([] { return false; }, 0.5);
    // Read before the switch, because afterwards user() no longer knows this player.
    std::string code = user()->getDeviceCode();

    newDevice();
    ASSERT_FALSE(user()->getIsLogin());
    user()->loginFacebook();
    run(0.3);
    ASSERT_NE(dialog(), nullptr);
    dialog()->enterCode();
    EXPECT_TRUE(dialog()->isCodeEntry());
    typeText("1234");
    enter();
    EXPECT_EQ(dialog()->getError(), "Not a device code: 12 groups of four.");
    erase(4);
    // The code is typed in lower case, so this also checks that the dialog takes it whatever the
    // case.
    for (char& c : code) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    typeText(code);
    enter();
    ASSERT_TRUE(waitUntil([&] { return !user()->getSecret().empty(); }));
    EXPECT_EQ(user()->getUserID(), id);
    EXPECT_EQ(user()->getUserName(), "Ann") << "the player's name, from the server";
    // The new folder holds no score of its own, so the 500 has to come from the server.
    EXPECT_EQ(user()->getBestScoreForGame(kTypeRankingSurvey), 500) << "merged as at login";
    EXPECT_EQ(stablePlayerId(), id) << "this data folder is that player from now on";
    EXPECT_EQ(test::readFile(DesktopHost::logPath()).find(user()->getSecret()), std::string::npos)
        << "the secret never reaches the host's log";

    // The second device writes as the player.
    user()->updateScore(900, kTypeRankingSurvey, {100, 60});
    waitUntil([] { return false; }, 0.5);
    // 900 takes the place of 500 because the higher score is kept. The search covers only the
    // score and the name next to it, so the avatar does not matter here.
    EXPECT_NE(board().find(R"("point":"900","username":"Ann")"), std::string::npos) << board();

    // LOG OUT forgets the login and the secret; the code signs in again.
    AccountLayer* account = openAccount();
    account->logOut();
    ASSERT_TRUE(waitUntil([&] { return !user()->getIsLogin(); }));
    EXPECT_EQ(user()->getSecret(), "");
    EXPECT_EQ(account->getNameText(), "Not signed in");
}

} // namespace
} // namespace vexbolt::desktop
