#pragma once

#include "engine/button.h"
#include "screens/OverlayLayer.h"
#include "screens/PauseLayerDelegate.h"
#include "screens/PopupLayerDelegate.h"
#include "screens/SettingLayerDelegate.h"

namespace engine {
class Scene;
}

namespace vexbolt {

// The pause overlay of the play screen: a black backdrop at alpha 200 that swallows every touch,
// with resume (tag 1), settings (2) and main menu (3) on a panel that pops in (scale 0.1 to 1.1 to
// 1.0). Resume pops the panel out and then tells the delegate before the overlay removes itself;
// settings opens the settings overlay on top; main menu asks "Do you want to finish your
// adventure?" and, on OK, replaces the play scene with the home scene through a 0.5 s fade.
//
// The play screen stops its per-frame update, then opens the overlay with `openOn` (or creates it,
// sets itself as delegate and adds it with tag `kTag` at z-order 99); its `pauseLayerDidExit`
// restarts the update.
class PauseLayer : public OverlayLayer, public SettingLayerDelegate, public PopupLayerDelegate {
public:
    static constexpr int kTagResume = 1;
    static constexpr int kTagSetting = 2;
    static constexpr int kTagMainMenu = 3;
    // Tag of the finish-adventure dialog.
    static constexpr int kTagFinishDialog = 1;
    // Tag and z-order of the overlay on the play screen.
    static constexpr int kTag = 2324;
    static constexpr int kZOrder = 99;
    // Length of the fade to the home scene.
    static constexpr float kHomeFadeSeconds = 0.5f;

    // Null when the overlay cannot be built (the resume button's frame is missing: a pause that
    // cannot be left is never shown).
    static PauseLayer* create();
    bool init() override;

    // Opens the overlay on `screen` with `delegate`, tagged `kTag` at z-order 99, unless `screen`
    // already has a child with that tag. Returns the new overlay, or null when one was already
    // there or it could not be built (then nothing was added).
    static PauseLayer* openOn(engine::Node* screen, PauseLayerDelegate* delegate);

    PauseLayerDelegate* getDelegate() const { return delegate_; }
    void setDelegate(PauseLayerDelegate* delegate) { delegate_ = delegate; }

    // Finish-adventure dialog: OK (tag 1) fades to the router's home scene, abandoning the game
    // (without a home scene the overlay stays shown); cancel does nothing.
    void popupLayerDidExit(PopupLayer* popup) override;
    void popupLayerDidOKClick(PopupLayer* popup) override;

    // Shown: pops the panel in (unless it is already leaving).
    void onEnter() override;

    // The node holding every control; scaled by the pop animations.
    engine::Node* getPanel() const { return panel_; }

protected:
    PauseLayer() = default;

private:
    // A tap on one of the three buttons (after the click).
    void onClickItem(engine::Button* sender);
    void resume();

    PauseLayerDelegate* delegate_ = nullptr;
    engine::Node* panel_ = nullptr; // child
};

} // namespace vexbolt
