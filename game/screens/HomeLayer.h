#pragma once

#include "engine/button.h"
#include "screens/BaseLayer.h"
#include "screens/SettingLayerDelegate.h"

namespace engine {
class Scene;
}

namespace vexbolt {

// The home screen, the hub outside play: the background, the button bar with play (tag 1), the
// hangar (2), the settings (3) and the leaderboard or, logged out, the login (4), and the main
// menu music. As a screen base it ticks the energy regeneration once a second. Logged out it asks
// the player to log in each time it is created.
class HomeLayer : public BaseLayer, public SettingLayerDelegate {
public:
    static constexpr int kTagPlay = 1;
    static constexpr int kTagHangar = 2;
    static constexpr int kTagSetting = 3;
    static constexpr int kTagRanking = 4;
    // Tag of the login prompt.
    static constexpr int kTagLoginDialog = 11;
    // The message naming the saved records that could not be read and were reset.
    static constexpr int kTagResetDialog = 12;
    // The logo, its own picture anchored under the top of the visible area at every shape.
    static constexpr int kTagLogo = 13;
    static constexpr float kLogoTop = 142;
    static constexpr int kOverlayZOrder = 99;
    static constexpr int kRankingZOrder = 10;
    static constexpr const char* kLoginPrompt =
        "Please login to compare your score with friends and save your progress";

    // A new scene holding one new home screen; null when the screen cannot be built.
    static engine::Scene* createScene();
    static HomeLayer* create();
    bool init() override;

    // The handler of the four buttons; acts on touch-ended only.
    void onClickItem(engine::Button* sender, engine::TouchPhase phase);
    // The login prompt (tag 11): OK starts the login. Every other dialog just closes.
    void popupLayerDidOKClick(PopupLayer* popup) override;
    void popupLayerDidExit(PopupLayer* popup) override;
    void settingLayerDidExit(SettingLayer* layer) override;
    // A login completed: the fourth button becomes the leaderboard button and the Normal
    // leaderboard opens.
    void onPushNotification();

    engine::Button* getRankingButton() const { return rankingButton_; }

protected:
    HomeLayer();
    ~HomeLayer() override;

private:
    void openRanking();
    void startLogin();

    engine::Size visibleSize_;
    engine::Vec2 visibleOrigin_;
    engine::Button* rankingButton_ = nullptr; // child of the button bar
};

} // namespace vexbolt
