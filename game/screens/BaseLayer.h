#pragma once

#include "engine/node.h"
#include "screens/PopupLayerDelegate.h"

namespace engine {
class RefCounted;
}

namespace vexbolt {

class PopupLayer;

// The common base of the home and play screens. While the screen is in the running scene it ticks
// once a second ("kTimerScheduler"): it regenerates energy (one point per 300 seconds while below
// 5), advances the profile's reference clock and posts "k-notiffy-update-timer-countdown" with the
// seconds elapsed in the regeneration period (-100 when energy is full). It re-bases that count on
// "k-notiffy-refresh-to-game" and shows the purchase message on "k-notiffy-buy-gem-success".
class BaseLayer : public engine::Layer, public PopupLayerDelegate {
public:
    static constexpr const char* kTimerKey = "kTimerScheduler";
    // Seconds of regeneration per energy point.
    static constexpr int kRegenerationSeconds = 300;
    // Countdown value that tells the status bar energy is full.
    static constexpr int kCountdownFull = -100;
    // Tag of the purchase message, shown at z-order 999.
    static constexpr int kPurchaseMessageTag = 4538;
    static constexpr int kPurchaseMessageZOrder = 999;

    // A bare screen base; screens derive from it and call `BaseLayer::init` from their own.
    static BaseLayer* create();
    // Initialises the layer and arms the one-second tick. False when the layer fails.
    bool init() override;

    // Both do nothing: a screen that shows dialogs of its own overrides them.
    void popupLayerDidExit(PopupLayer* popup) override { (void)popup; }
    void popupLayerDidOKClick(PopupLayer* popup) override { (void)popup; }

    // The app came back to the foreground: the seconds counter becomes now minus the profile's
    // save time.
    void onPushNotification();
    // A gem purchase was credited: `object` is an integer box with the gems added. Shows "You
    // bought %d GEMS successfully!" with OK only. Anything else as object is ignored with a log line.
    void onPushNotificationPurchased(engine::RefCounted* object);

    // Seconds elapsed in the current regeneration period, as last counted.
    int getSecondsCounter() const { return seconds_; }
    // True once the counter was set from the save time; cleared whenever energy is full.
    bool isTimerSynchronised() const { return synchronised_; }

protected:
    BaseLayer();
    ~BaseLayer() override;

    // The once-a-second energy tick.
    void updateEnergyTimer(float dt);

private:
    bool synchronised_ = false;
    int seconds_ = 0;
};

} // namespace vexbolt
