#pragma once

#include <functional>
#include <string>

#include "screens/ScreenRouter.h"

namespace vexbolt {

// The game's screen router: the pause overlay's main menu and the game over screen's home button
// lead to the home scene, the mode selection and "play again" build the play scene, the play
// screen's end of game shows the game over screen over it, and sharing captures the screen with
// the program's renderer. It installs itself for its lifetime.
class ScreenFlow : public ScreenRouter {
public:
    // What the program adds to the flow; both may be empty.
    struct Platform {
        // Sees every new play scene before it is shown (the desktop attaches its keyboard mapping).
        std::function<void(engine::Scene*)> playSceneCreated;
        // Sees every new home scene before it is shown.
        std::function<void(engine::Scene*)> homeSceneCreated;
        // Saves a picture of the screen to a path; true on success. Empty: nothing is shared.
        std::function<bool(const std::string& path)> captureScreen;
    };

    explicit ScreenFlow(Platform platform = {});
    ~ScreenFlow() override;
    ScreenFlow(const ScreenFlow&) = delete;
    ScreenFlow& operator=(const ScreenFlow&) = delete;

    engine::Scene* createHomeScene() override;
    engine::Scene* createPlayScene(KGameMode mode) override;
    engine::Scene* createPracticeScene(const std::vector<std::string>& words) override;
    void showGameOver(engine::Node* screen, const GameResult& result) override;
    bool captureScreen(const std::string& path) override;

private:
    Platform platform_;
};

} // namespace vexbolt
