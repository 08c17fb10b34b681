/*
 * Drives the desktop login from the game's request to its answer. A request goes through
 * NativeBridge to the installed DesktopHost, which answers at once from a preset player name or
 * puts a SignInDialog on the running scene, filled in here with simulated keys. Answers collect in
 * answers_ in order of arrival: a map for a signed-in player, a non-map for a cancelled dialog.
 * The tests step the stage a frame after a request or a closing key before they look at the
 * result.
 */
#include "sign_in.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "content/GameSettings.h"
#include "engine/files.h"
#include "engine/input.h"
#include "host.h"
#include "profile/ProfileEnvironment.h"
#include "services/NativeBridge.h"
#include "stage_fixture.h"
#include "test_paths.h"

namespace vexbolt::desktop {
namespace {

using engine::KeyCode;
using engine::Variant;

constexpr float kFrame = 1.0f / 60.0f;

// The desktop host on a fresh stage and bridge, with a data folder of its own and the game talking
// to a server at a made-up address; every "loginFacebook" answer is recorded.
class SignInTest : public test::StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        engine::Files::instance().setWritablePath(data_.path());
        GameSettings settings;
        settings.serverBaseUrl = "http://127.0.0.1:8470/";
        settings.avatarHost = "http://127.0.0.1:8470/avatars/";
        GameSettings::install(settings);
        // Differs from both addresses installed above, so the avatar check for port 9999 shows
        // that the URL follows the server in use and not the settings.
        ProfileEnvironment::useGameServer("http://127.0.0.1:9999");
        host_ = std::make_unique<DesktopHost>();
        host_->install();
    }
    void TearDown() override {
        // Left to the fixture's destructor, the host would outlive StageTest::TearDown.
        host_.reset();
        StageTest::TearDown();
    }
    void askForLogin() {
        NativeBridge::getInstance().request(
            "login", "loginFacebook", "loginFacebook", {},
            [this](engine::Node*, const Variant& v) { answers_.push_back(v); });
        step(kFrame);
    }
    // Searches only the direct children of scene_ and returns null when no dialog is open. A test
    // that replaces the scene must update scene_ too.
    SignInDialog* dialog() const {
        for (engine::Node* child : scene_->getChildren()) {
            if (auto* found = dynamic_cast<SignInDialog*>(child)) {
                return found;
            }
        }
        return nullptr;
    }
    // Each key is released before the next is pressed and no frame is stepped, so a held Shift has
    // to be pressed and released around the call.
    void type(std::initializer_list<KeyCode> keys) {
        for (KeyCode key : keys) {
            stage().getInput().keyPressed(key);
            stage().getInput().keyReleased(key);
        }
    }

    test::TempDir data_;
    std::unique_ptr<DesktopHost> host_;
    std::vector<Variant> answers_;
};

TEST_F(SignInTest, PlayerNameSignsInAtOnceWithAStableIdAndAFreshToken) {
    host_->setPlayerName("Ann Lee");
    askForLogin();
    askForLogin();
    ASSERT_EQ(answers_.size(), 2u);
    EXPECT_EQ(dialog(), nullptr);
    // A copy, because later answers are pushed into the same vector and may move its elements.
    const Variant first = answers_[0];
    ASSERT_TRUE(first.isMap());
    EXPECT_EQ(first["name"].asString(), "Ann Lee");
    EXPECT_EQ(first["email"].asString(), "");
    // regex_match must cover the whole string, so a longer id or an uppercase digit fails.
    EXPECT_TRUE(std::regex_match(first["id"].asString(), std::regex("[0-9a-f]{16}")));
    EXPECT_TRUE(std::regex_match(first["token"].asString(), std::regex("[0-9a-f]{32}")));
    // The avatar is on the server in use, named after the id.
    EXPECT_EQ(first["url"].asString(), "http://127.0.0.1:9999/avatars/" + first["id"].asString() + ".png");
    EXPECT_EQ(answers_[1]["id"], first["id"]) << "the same data folder is the same player";
    EXPECT_NE(answers_[1]["token"], first["token"]);

    // Another data folder is another player.
    test::TempDir other;
    engine::Files::instance().setWritablePath(other.path());
    askForLogin();
    EXPECT_NE(answers_.back()["id"], first["id"]);
    // The token never reaches the host's log.
    engine::Files::instance().setWritablePath(data_.path());
    EXPECT_EQ(test::readFile(DesktopHost::logPath()).find(first["token"].asString()), std::string::npos);
}

TEST_F(SignInTest, TheDialogAsksForTheNamePrefilledWithTheOsUser) {
    // Set before the request, since the dialog is prefilled when it opens. The value stays for the
    // whole process, so each dialog test sets its own.
    setenv("USER", "zoe", 1);
    askForLogin();
    SignInDialog* shown = dialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(host_->isSignInShown());
    EXPECT_EQ(shown->getName(), "zoe");
    EXPECT_TRUE(answers_.empty()) << "nothing is answered while the player types";
    // Backspace turns "zoe" into "zo", then the two keys make "zoe ". The held Shift gives "K",
    // and "2" follows after its release.
    type({KeyCode::Backspace, engine::keyForChar('e'), engine::keyForChar(' ')});
    stage().getInput().keyPressed(KeyCode::Shift);
    type({engine::keyForChar('k')});
    stage().getInput().keyReleased(KeyCode::Shift);
    type({engine::keyForChar('2')});
    EXPECT_EQ(shown->getName(), "zoe K2");
    type({KeyCode::Enter});
    step(kFrame);
    EXPECT_EQ(dialog(), nullptr);
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_EQ(answers_[0]["name"].asString(), "zoe K2");
}

TEST_F(SignInTest, CancelOrABlankNameLogsNobodyIn) {
    setenv("USER", "x", 1);
    askForLogin();
    ASSERT_NE(dialog(), nullptr);
    // The one-letter name is emptied by a single Backspace, so Enter meets a name of one space.
    type({KeyCode::Backspace, engine::keyForChar(' '), KeyCode::Enter});
    step(kFrame);
    EXPECT_NE(dialog(), nullptr) << "a blank name cannot sign in";
    EXPECT_TRUE(answers_.empty());
    type({KeyCode::Back});
    step(kFrame);
    EXPECT_EQ(dialog(), nullptr);
    // One answer in total: the refused Enter added none.
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_FALSE(answers_[0].isMap()) << "a cancelled sign-in answers with no identity";
}

TEST_F(SignInTest, ADialogThatLeftWithItsSceneIsAskedAgainOnTheNext) {
    setenv("USER", "amy", 1);
    askForLogin();
    ASSERT_NE(dialog(), nullptr);
    engine::Scene* next = engine::Scene::create();
    stage().replaceScene(next);
    step(kFrame);
    // dialog() searches scene_, so it has to follow the running scene.
    scene_ = next;
    askForLogin();
    SignInDialog* shown = dialog();
    ASSERT_NE(shown, nullptr) << "the new screen asks again";
    type({KeyCode::Enter});
    step(kFrame);
    // Two requests, one answer: the dialog that left with its scene adds none of its own.
    ASSERT_EQ(answers_.size(), 1u);
    EXPECT_TRUE(answers_[0].isMap());
}

TEST_F(SignInTest, LogoutIsAnsweredWithAMap) {
    std::vector<Variant> logouts;
    NativeBridge::getInstance().request("logout", "logoutFacebook", "logoutFacebook", {},
                                        [&](engine::Node*, const Variant& v) { logouts.push_back(v); });
    // The callback writes to a local vector, so the answer must arrive before the test returns.
    // Nobody signed in first, and logout is still answered.
    step(kFrame);
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_TRUE(logouts[0].isMap());
}

} // namespace
} // namespace vexbolt::desktop
