#pragma once

#include <functional>

#include "screens/OverlayLayer.h"

namespace engine {
class Scene;
}

namespace vexbolt::desktop {

// What the player chose when another copy of the game already runs on the same data folder.
enum class SecondCopyChoice { Quit, PlayAsGuest };

// The dialog a second copy of the game shows in its window before anything touches the profile:
// "Vexbolt is already running with this profile", with QUIT (the default: Enter) and PLAY AS GUEST
// (a fresh temporary profile that is removed at exit). `chosen` runs once, after which the dialog
// removes itself. It draws without the game's content (only the first atlas is loaded this early).
class SecondCopyDialog : public OverlayLayer {
public:
    static constexpr const char* kMessage = "Vexbolt is already running with this profile";
    static constexpr const char* kDetail = "A guest plays on a temporary profile that is not kept.";
    static constexpr int kTagQuit = 1;
    static constexpr int kTagGuest = 2;

    using Chosen = std::function<void(SecondCopyChoice)>;
    static SecondCopyDialog* create(Chosen chosen);
    // A scene holding only the dialog, over the splash background when it is there.
    static engine::Scene* createScene(Chosen chosen);

    void choose(SecondCopyChoice choice);

private:
    SecondCopyDialog() = default;
    bool initWithChoice(Chosen chosen);

    Chosen chosen_;
};

} // namespace vexbolt::desktop
