#pragma once

#include <functional>

namespace engine {
class Scene;
}

namespace vexbolt {

// Connects the screens that open one another: the pause overlay's main menu
// and the game over screen's home button lead to the home scene, the mode
// selection and "play again" build the play scene, and the play screen's
// game-over timer shows the game over screen. Call once at start-up.
// `onPlaySceneCreated`, when set, sees every new play scene before it is shown
// (the desktop attaches its keyboard mapping there).
void installScreenFlow(std::function<void(engine::Scene*)> onPlaySceneCreated = {});

} // namespace vexbolt
