/*
 * Registers callbacks with the pause, mode selection and play screens, so that the links between
 * screens are made here. Nothing is built during the call; the lambdas run later, when a screen
 * needs its successor.
 */
#include "screens/ScreenFlow.h"

#include <string>

#include "engine/log.h"
#include "engine/node.h"
#include "gameplay/GameLayer.h"
#include "screens/GameModeLayer.h"
#include "screens/GameOverLayer.h"
#include "screens/HomeLayer.h"
#include "screens/PauseLayer.h"

namespace vexbolt {

void installScreenFlow(std::function<void(engine::Scene*)> onPlaySceneCreated) {
    PauseLayer::setHomeSceneFactory([] { return HomeLayer::createScene(); });
    // The hook is captured by value because this lambda outlives the call. Mode 0 gives Time
    // Attack and any other value Normal; a scene that failed to build skips the hook and is
    // returned as null.
    GameModeLayer::setPlaySceneFactory([onPlaySceneCreated](int mode) -> engine::Scene* {
        engine::Scene* scene =
            GameLayer::createSceneWithMode(mode == 0 ? kGameModeTimeAttack : kGameModeNormal);
        if (scene != nullptr && onPlaySceneCreated) {
            onPlaySceneCreated(scene);
        }
        return scene;
    });
    GameLayer::setGameOverHandler([](GameLayer* screen, const GameResult& result) {
        engine::logInfo("game over: score " + std::to_string(result.score) + ", typing speed " +
                        std::to_string(result.typingSpeed) + " letters a minute, gold earned " +
                        std::to_string(result.goldEarned));
        GameOverLayer* over = GameOverLayer::create();
        if (over == nullptr) {
            engine::logError("game over: the game over screen could not be built");
            return;
        }
        // The results are filled in before the overlay joins the play screen.
        over->setGameInfo(static_cast<int>(result.mode), result.score, result.typingSpeed, result.goldEarned);
        screen->addChild(over, GameOverLayer::kZOrder);
    });
}

} // namespace vexbolt
