#pragma once

#include "engine/button.h"
#include "gameplay/GameMode.h"
#include "screens/HubLayerDelegate.h"
#include "screens/LanguageDelegate.h"
#include "screens/OverlayLayer.h"
#include "screens/PopupLayerDelegate.h"

namespace engine {
class Label;
class Scene;
} // namespace engine

namespace vexbolt {

class HubLayer;

// The mode selection, an overlay on the home screen: a black backdrop at alpha 200 that swallows
// every touch, with a panel ("bg_mode.png", the visible size) that pops in holding the status bar,
// Time Attack (tag 1), Normal (2), back (3) and the enemy-language box (4). A mode spends one
// energy and starts a game; without energy it offers the item shop's energy tab instead.
//
// The home screen creates it and adds it at z-order 99.
class GameModeLayer : public OverlayLayer,
                      public LanguageDelegate,
                      public PopupLayerDelegate,
                      public HubLayerDelegate {
public:
    static constexpr int kTagTimeAttack = 1;
    static constexpr int kTagNormal = 2;
    static constexpr int kTagBack = 3;
    static constexpr int kTagLanguage = 4;
    // Tag of the not-enough-energy dialog.
    static constexpr int kTagEnergyDialog = 1;
    static constexpr int kZOrder = 99;
    static constexpr float kPlayFadeSeconds = 0.5f;

    // Null only when the layer fails; missing pictures are drawn empty (see ScreenKit.h).
    static GameModeLayer* create();
    bool init() override;

    // Opens the item shop on `tab` (1 gold, 2 energy, 3 gems) over the mode selection, z-order 99.
    void openShopTab(int tab);

    void hubLayerDidOpenShop(HubLayer* hub, int tab) override;
    // The not-enough-energy dialog (tag 1): OK opens the energy tab.
    void popupLayerDidOKClick(PopupLayer* popup) override;
    void popupLayerDidExit(PopupLayer* popup) override;
    // Makes the language current and shows its name in the language box.
    void languageLayerDidChoseLanguage(Language* layer, LanguageModel* language) override;

    // The panel holding every control; scaled by the pop animations.
    engine::Node* getPanel() const { return panel_; }
    HubLayer* getHubLayer() const { return hub_; }
    engine::Label* getLanguageLabel() const { return languageLabel_; }

protected:
    GameModeLayer() = default;

private:
    // A tap on one of the four buttons (after the click).
    void onClickItem(engine::Button* sender);
    // Spends one energy and fades to the router's play scene of `mode`; without a play scene
    // nothing is spent.
    void startGame(KGameMode mode);

    engine::Node* panel_ = nullptr;          // child
    HubLayer* hub_ = nullptr;                // child of the panel
    engine::Label* languageLabel_ = nullptr; // child of the language box
};

} // namespace vexbolt
