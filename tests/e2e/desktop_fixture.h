#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "content/GameSettings.h"
#include "content/ModelManager.h"
#include "engine/atlas.h"
#include "engine/audio.h"
#include "engine/files.h"
#include "engine/settings.h"
#include "engine/stage.h"
#include "gameplay/GameLayer.h"
#include "host.h"
#include "keyboard_mapping.h"
#include "model/GameRandom.h"
#include "node_search.h"
#include "play_scene.h"
#include "profile/GameScoreManager.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"
#include "reset_world.h"
#include "run_until.h"
#include "screens/HomeLayer.h"
#include "services/AdsManager.h"
#include "services/SoundManager.h"
#include "test_paths.h"

// The desktop program's own set-up for a test: the staged content, a fresh profile in a temporary
// data folder, the desktop host, silent recorded audio and the physical keyboard mapping, with
// frames stepped as the program steps them.

namespace vexbolt::desktop {

constexpr float kFrame = 1.0f / 60.0f;

class DesktopGameTest : public ::testing::Test {
public:
    void SetUp() override {
        engine::Stage::instance().setFrameSize({450, 800});
        engine::Files& files = engine::Files::instance();
        files.setResourceRoot(VEXBOLT_RESOURCE_DIR);
        files.setWritablePath(dir_.file("data"));
        ProfileEnvironment::setClock([] { return int64_t{1700000000}; });
        engine::Audio::setShared(std::make_unique<engine::RecordingAudio>(
            [] { return engine::Stage::instance().getTotalTime(); }));
        host_ = std::make_unique<DesktopHost>(HostOptions{.noVideo = false, .videoSeconds = 1});
        host_->install();
        GameRandom::shared().seed(3);
        keys_ = std::make_unique<KeyboardMapping>(&PlaySession::runningTyping);
    }
    // The world goes while the host and the session the screens use still exist.
    void TearDown() override {
        keys_.reset();
        test::resetWorld();
        host_.reset();
        session_.reset();
    }

    engine::Stage& stage() { return engine::Stage::instance(); }
    // On-screen keys pressed so far: each one clicks.
    static int keysPressed() {
        auto& audio = dynamic_cast<engine::RecordingAudio&>(engine::Audio::shared());
        int count = 0;
        for (const auto& call : audio.calls()) {
            count += call.name == "playEffect" && call.file.find("keyboard_typing") != std::string::npos;
        }
        return count;
    }
    engine::Scene* scene() { return stage().getRunningScene(); }
    GameLayer* play() { return PlaySession::runningScreen(); }

    // `tutorialDone` false: a first game, with its lessons.
    void start(const char* name, bool tutorialDone = true) {
        session_ = std::make_unique<PlaySession>();
        ASSERT_NE(session_->createScene("home", 0), nullptr); // the content and the profile
        UserManager::getInstance()->setIsTutorial(tutorialDone);
        engine::Scene* first = session_->createScene(name, 0);
        ASSERT_NE(first, nullptr);
        if (stage().getRunningScene() != nullptr) {
            stage().replaceScene(first);
        } else {
            stage().runWithScene(first);
        }
        run(0.6);
    }
    // One frame the way the program runs it: the keyboard mapping looks, then the stage steps.
    void frame() {
        keys_->update();
        stage().step(kFrame);
    }
    void run(double seconds) {
        for (double end = stage().getTotalTime() + seconds; stage().getTotalTime() < end;) {
            frame();
        }
    }
    bool runUntil(const std::function<bool()>& done, double seconds) {
        return test::runUntil(done, seconds, [this] { frame(); });
    }
    // A key pressed and released, then the overlays' animations given time to finish.
    void press(engine::KeyCode key, double settle = 0.6) {
        frame();
        stage().getInput().keyPressed(key);
        stage().getInput().keyReleased(key);
        run(settle);
    }
    void type(char c) { press(engine::keyForChar(c), 0.05); }
    // Closes the login prompt a logged-out player meets on the home screen, with Escape.
    void dismissLoginPrompt() {
        HomeLayer* home = findNode<HomeLayer>(scene());
        ASSERT_NE(home, nullptr);
        ASSERT_NE(home->getChildByTag(HomeLayer::kTagLoginDialog), nullptr);
        press(engine::KeyCode::Back);
        ASSERT_EQ(home->getChildByTag(HomeLayer::kTagLoginDialog), nullptr) << "Escape cancels the prompt";
    }

    test::TempDir dir_;
    std::unique_ptr<DesktopHost> host_;
    std::unique_ptr<PlaySession> session_;
    std::unique_ptr<KeyboardMapping> keys_;
};

} // namespace vexbolt::desktop
