#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/node.h"
#include "screens/HomeLayer.h"
#include "screens/ScreenRouter.h"

namespace vexbolt::test {

// The screen router of the screen tests, installed for its lifetime. The home scene is `home`
// when set, else the real one; a play scene is an empty stand-in whose mode is recorded (with
// `playable` false there is none); game-over results are recorded; captures go to `capture`
// (unset: the base's refusal).
class RecordingRouter : public ScreenRouter {
public:
    RecordingRouter() { install(this); }

    engine::Scene* createHomeScene() override { return home != nullptr ? home : HomeLayer::createScene(); }
    engine::Scene* createPlayScene(KGameMode mode) override {
        if (!playable) {
            return ScreenRouter::createPlayScene(mode);
        }
        playModes.push_back(mode);
        return engine::Scene::create();
    }
    engine::Scene* createPracticeScene(const std::vector<std::string>& words) override {
        practiceWords.push_back(words);
        return engine::Scene::create();
    }
    void showGameOver(engine::Node*, const GameResult& result) override { results.push_back(result); }
    bool captureScreen(const std::string& path) override {
        return capture ? capture(path) : ScreenRouter::captureScreen(path);
    }

    engine::Scene* home = nullptr;
    bool playable = true;
    std::function<bool(const std::string& path)> capture;
    std::vector<KGameMode> playModes;
    std::vector<GameResult> results;
    std::vector<std::vector<std::string>> practiceWords;
};

} // namespace vexbolt::test
