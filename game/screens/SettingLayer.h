#pragma once

#include "engine/button.h"
#include "engine/label.h"
#include "screens/OverlayLayer.h"
#include "screens/SettingLayerDelegate.h"

namespace engine {
class ToggleItem;
}

namespace vexbolt {

// The settings overlay: a black backdrop at alpha 150 that swallows every touch, with a panel
// ("bg_mode.png") that drops in from above holding the sound toggle (tag 12), the music toggle (13)
// and the back button (1), with PROGRESS (14) and ACCOUNT (15) under the board. Each toggle shows index 0 for
// on and 1 for off, starts at SoundManager's stored off flag for its channel, and switches the channel
// through SoundManager, which stores the choice. Back tells the delegate at once, slides the panel out and
// removes the overlay.
//
// The caller creates it, sets itself as delegate (not owned) and adds it at z-order 99.
class SettingLayer : public OverlayLayer {
public:
    static constexpr int kTagBack = 1;
    static constexpr int kTagSound = 12;
    static constexpr int kTagMusic = 13;
    // Opens the trend of the player's typing over the last games.
    static constexpr int kTagProgress = 14;
    // Switches Normal games between the Standard and the Adaptive difficulty (stored at once).
    static constexpr int kTagDifficulty = 15;
    // Opens the player's account (name, log out, device code, delete).
    static constexpr int kTagAccount = 16;
    static constexpr int kZOrder = 99;

    // Null when the overlay cannot be built (the back button's frame is missing: an overlay that
    // cannot be closed is never shown).
    static SettingLayer* create();
    bool init() override;

    SettingLayerDelegate* getDelegate() const { return delegate_; }
    void setDelegate(SettingLayerDelegate* delegate) { delegate_ = delegate; }

    void onEnter() override;

    // The toggles' callbacks, run after the toggle switched its index (0 on, 1 off).
    void onclickSound(engine::ToggleItem* toggle);
    void onclickMusic(engine::ToggleItem* toggle);

    // The dropping panel; the board with the controls is its child.
    engine::Node* getPanel() const { return panel_; }
    engine::ToggleItem* getSoundToggle() const { return soundToggle_; }
    engine::ToggleItem* getMusicToggle() const { return musicToggle_; }
    engine::Button* getBackButton() const { return backButton_; }
    engine::Button* getDifficultyButton() const { return difficultyButton_; }
    engine::Label* getDifficultyLabel() const { return difficultyLabel_; }

protected:
    SettingLayer() = default;

private:
    // A tap on back or progress (after the click).
    void onClickItem(engine::Button* sender);
    void showDifficulty();
    static constexpr float kDifficultyButtonWidth = 420;
    static constexpr float kDifficultyButtonHeight = 70;

    SettingLayerDelegate* delegate_ = nullptr;
    engine::Node* panel_ = nullptr; // child
    engine::ToggleItem* soundToggle_ = nullptr;
    engine::ToggleItem* musicToggle_ = nullptr;
    engine::Button* backButton_ = nullptr;
    engine::Button* difficultyButton_ = nullptr;
    engine::Label* difficultyLabel_ = nullptr;
};

} // namespace vexbolt
