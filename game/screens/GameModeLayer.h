#pragma once

#include "engine/button.h"
#include <optional>
#include <string>

#include "model/GameMode.h"
#include "profile/DailyChallenge.h"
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
// Time Attack (tag 1), Normal (2), back (3), the enemy-language box (4) and the daily challenge (5).
// Normal and Time Attack spend one energy and start a game; without energy they offer the item
// shop's energy tab instead. The daily challenge is free (see DailyChallenge).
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
    static constexpr int kTagDaily = 5;
    // Tag of the not-enough-energy dialog.
    static constexpr int kTagEnergyDialog = 1;
    // Tags of the daily challenge's dialogs: this game is practice (OK plays it); the server cannot
    // be reached (OK practises the last challenge known).
    static constexpr int kTagDailyPracticeDialog = 2;
    static constexpr int kTagDailyOfflineDialog = 3;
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
    // DAILY CHALLENGE: asks the server for today's challenge of the current language, then plays it
    // (counted, or practice after saying so); offline it says when the server was last reached and
    // offers practice with the last challenge known.
    void startDaily();
    void dailyAnswered(const std::optional<DailyChallenge::Board>& board, const std::string& language);
    // Fades to a Time Attack game of the challenge waiting for it; costs no energy.
    void playDaily(bool practice);
    std::optional<DailyChallenge::Challenge> dailyChallenge_;
    bool dailyAsked_ = false; // a request is under way, or its game is starting: later taps wait

    engine::Node* panel_ = nullptr;          // child
    HubLayer* hub_ = nullptr;                // child of the panel
    engine::Label* languageLabel_ = nullptr; // child of the language box
};

} // namespace vexbolt
