#pragma once

#include "engine/button.h"
#include "engine/node.h"
#include "engine/variant.h"
#include "screens/PopupLayerDelegate.h"

namespace vexbolt {

// The bonus bar of the game over screen: one button ("bar.png") near the bottom edge offering
// "Get 1" gem for a reward video, with a pulsing "free.png". The game over screen adds it at
// z-order 2 only when `UserManager::checkCanShowAds()` is 0; the bar itself does not ask again.
// A rewarded video grants exactly one gem; after its reward or error dialog is confirmed the bar
// is hidden for good.
class BonusLayer : public engine::Layer, public PopupLayerDelegate {
public:
    static constexpr int kTagItem = 1;
    static constexpr int kZOrder = 2;
    // Tag of the reward and error dialogs.
    static constexpr int kDialogVideo = 11;
    // The reward: always one gem.
    static constexpr int kRewardGems = 1;
    static constexpr const char* kSoundKey = "kKeySound";

    // Null when the button frame is missing.
    static BonusLayer* create();
    bool init() override;

    // A tap on the bar (after the click): pauses the sound and asks for a reward video.
    // The video's answer: a map with the booleans "error" and "skiped" (missing = false; anything
    // but a map is ignored). Error: the apology; "skiped": one gem and the video counted.
    void onShowAdsCallback(engine::Node* node, const engine::Variant& result);

    // OK of the reward or error dialog hides the bar.
    void popupLayerDidOKClick(PopupLayer* popup) override;
    void popupLayerDidExit(PopupLayer* popup) override;

    engine::Button* getButton() const { return button_; }

protected:
    BonusLayer() = default;

private:
    void onClickItem();
    void showDialog(const char* message);

    engine::Button* button_ = nullptr; // child
};

} // namespace vexbolt
