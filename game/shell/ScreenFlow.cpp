/*
 * Builds the home and play scenes and lays the game over screen on top of a given node, standing
 * in as the router that other code reaches through ScreenRouter. A scene that was built is handed
 * to the platform's hook before it is returned; a null one goes back without the hook being
 * called. Practice takes the ordinary play scene path, so the hook has already run when the
 * practice words are set.
 */
#include "shell/ScreenFlow.h"

#include <utility>

#include "engine/log.h"
#include "engine/node.h"
#include "gameplay/GameLayer.h"
#include "model/GameModes.h"
#include "screens/GameOverLayer.h"
#include "screens/HomeLayer.h"

namespace vexbolt {

ScreenFlow::ScreenFlow(Platform platform) : platform_(std::move(platform)) {
    // platform_ is already filled here, so a call that arrives through the router finds the hooks
    // in place.
    ScreenRouter::install(this);
}

ScreenFlow::~ScreenFlow() = default; // the base uninstalls the router

engine::Scene* ScreenFlow::createHomeScene() {
    engine::Scene* scene = HomeLayer::createScene();
    if (scene != nullptr && platform_.homeSceneCreated) {
        platform_.homeSceneCreated(scene);
    }
    return scene;
}

engine::Scene* ScreenFlow::createPlayScene(KGameMode mode) {
    engine::Scene* scene = GameLayer::createSceneWithMode(mode);
    if (scene != nullptr && platform_.playSceneCreated) {
        platform_.playSceneCreated(scene);
    }
    return scene;
}

engine::Scene* ScreenFlow::createPracticeScene(const std::vector<std::string>& words) {
    engine::Scene* scene = createPlayScene(gameModeRules(PlayKind::Practice).mode);
    if (scene == nullptr) {
        return nullptr;
    }
    // The layer is found by its type among the scene's direct children; a layer nested deeper
    // would not get the words.
    for (engine::Node* child : scene->getChildren()) {
        if (auto* play = dynamic_cast<GameLayer*>(child)) {
            play->setPracticeWords(words);
        }
    }
    return scene;
}

void ScreenFlow::showGameOver(engine::Node* screen, const GameResult& result) {
    engine::logInfo("game over: score " + std::to_string(result.score) + ", typing speed " +
                    std::to_string(result.typingSpeed) + " letters a minute, gold earned " +
                    std::to_string(result.goldEarned));
    if (screen == nullptr) {
        return;
    }
    GameOverLayer* over = GameOverLayer::create();
    if (over == nullptr) {
        engine::logError("game over: the game over screen could not be built");
        return;
    }
    over->setDifficulty(result.difficulty);
    over->setGameInfo(result.mode, result.score, result.typingSpeed, result.goldEarned);
    over->setTypingRecord(result.typing);
    screen->addChild(over, GameOverLayer::kZOrder);
}

bool ScreenFlow::captureScreen(const std::string& path) {
    // Calling an empty std::function throws, so without a hook the base class answers.
    if (!platform_.captureScreen) {
        return ScreenRouter::captureScreen(path);
    }
    return platform_.captureScreen(path);
}

} // namespace vexbolt
