/*
 * Keeps one process-wide pointer to the router in use and gives the fallback answers of the base
 * class. `current()` reads that pointer and otherwise hands out a shared base instance, so callers
 * get a reference and need no null check. The creating calls still answer null there and
 * `captureScreen` false.
 */
#include "screens/ScreenRouter.h"

#include "engine/log.h"

namespace vexbolt {
namespace {

// Returned by reference, so `install` and the destructor assign to the same static that
// `current()` reads.
ScreenRouter*& installed() {
    static ScreenRouter* router = nullptr;
    return router;
}

} // namespace

ScreenRouter::~ScreenRouter() {
    // Destroying a router that was already replaced leaves its successor installed.
    if (installed() == this) {
        installed() = nullptr;
    }
}

ScreenRouter& ScreenRouter::current() {
    static ScreenRouter empty;
    ScreenRouter* router = installed();
    return router != nullptr ? *router : empty;
}

void ScreenRouter::install(ScreenRouter* router) {
    installed() = router;
}

engine::Scene* ScreenRouter::createHomeScene() {
    engine::logWarning("ScreenRouter: no home screen in this program");
    return nullptr;
}

engine::Scene* ScreenRouter::createPlayScene(KGameMode mode) {
    engine::logWarning("ScreenRouter: no play screen in this program (mode " + std::to_string(mode) + ")");
    return nullptr;
}

engine::Scene* ScreenRouter::createPracticeScene(const std::vector<std::string>& words) {
    engine::logWarning("ScreenRouter: no practice game in this program (" + std::to_string(words.size()) +
                       " words)");
    return nullptr;
}

void ScreenRouter::showGameOver(engine::Node* screen, const GameResult& result) {
    (void)screen;
    engine::logInfo("ScreenRouter: no game over screen in this program; the game ended with score " +
                    std::to_string(result.score));
}

bool ScreenRouter::captureScreen(const std::string& path) {
    engine::logWarning("ScreenRouter: no screen capture in this program; " + path + " is not written");
    return false;
}

} // namespace vexbolt
