#pragma once

#include <memory>
#include <string>

#include "autoplay.h"
#include "keyboard_mapping.h"

namespace engine {
class Scene;
}

namespace vexbolt {
class GameLayer;
}

namespace vexbolt::desktop {

// A game opened straight from the command line (`--scene normal|timeattack`), with the build's
// staged content on the search paths as if the packages had been unpacked, the atlases loaded and
// the profile of the data folder.
class PlaySession {
public:
    // True for "normal" and "timeattack".
    static bool isPlayScene(const std::string& name);

    // The play scene with the physical keyboard mapped onto it and, with `lettersPerMinute` > 0,
    // the autoplayer on it. Null for a name that is not a play scene.
    engine::Scene* createScene(const std::string& name, int lettersPerMinute);

    // The play screen of the running scene, or null.
    static GameLayer* runningScreen();
    AutoPlayer* autoplayer() const { return autoplayer_.get(); }

private:
    static void setUpContent();

    std::unique_ptr<KeyboardMapping> keys_;
    engine::RefPtr<AutoPlayer> autoplayer_;
};

} // namespace vexbolt::desktop
