#pragma once

#include <string>
#include <vector>

#include "model/GameMode.h"

namespace engine {
class Node;
class Scene;
} // namespace engine

namespace vexbolt {

// Which screen opens which. Screens and the play screen ask the installed router for the scene or
// overlay that comes next, so they never include one another in a circle; the application shell
// installs the router that builds them (`ScreenFlow`). Until one is installed, the base class
// answers every call with its empty result and one log line, so a screen shown on its own (a test,
// a gallery) stays where it is.
//
// To route a new screen, add a virtual operation here with such an empty default and override it
// in `ScreenFlow`.
class ScreenRouter {
public:
    virtual ~ScreenRouter();

    // The installed router, or the empty one.
    static ScreenRouter& current();
    // Makes `router` the current one (not owned; it must outlive its installation). Null
    // reinstalls the empty router. A router being destroyed uninstalls itself.
    static void install(ScreenRouter* router);

    // A new home scene, autoreleased; null when it cannot be built.
    virtual engine::Scene* createHomeScene();
    // A new play scene of `mode`, autoreleased; null when it cannot be built.
    virtual engine::Scene* createPlayScene(KGameMode mode);
    // A new Normal play scene that serves `words` before its word lists (a practice game),
    // autoreleased; null when it cannot be built.
    virtual engine::Scene* createPracticeScene(const std::vector<std::string>& words);
    // A game ended on `screen`: covers it with the game over screen showing `result`.
    virtual void showGameOver(engine::Node* screen, const GameResult& result);
    // Saves a picture of the screen as it is now to `path`; true on success.
    virtual bool captureScreen(const std::string& path);
};

} // namespace vexbolt
