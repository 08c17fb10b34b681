#pragma once

#include "engine/button.h"
#include "engine/node.h"
#include "screens/HubLayerDelegate.h"

namespace engine {
class Label;
class ProgressBar;
class RefCounted;
class Sprite;
} // namespace engine

namespace vexbolt {

// The status bar across the top of the mode selection and the hangar: energy with the countdown
// to the next regenerated unit in the middle, gold on its left, gems on its right. It keeps no
// amounts of its own: it reads them from UserManager when built and whenever the notification bus
// announces a change. Each of the three frames is a button that asks the delegate to open the item
// shop on its tab (1 gold, 2 energy, 3 gems).
//
// The owner places it at (0, 0.88 x visible height) inside its panel and sets itself as delegate
// (not owned).
class HubLayer : public engine::ColorLayer {
public:
    static constexpr int kTagGold = 1;
    static constexpr int kTagEnergy = 2;
    static constexpr int kTagGem = 3;
    static constexpr float kHeight = 100;

    // A transparent bar as wide as the visible area and 100 high; null only when the layer fails.
    // A missing frame is drawn empty (see ScreenKit.h).
    static HubLayer* create();
    bool init() override;

    virtual HubLayerDelegate* getDelegate() const { return delegate_; }
    virtual void setDelegate(HubLayerDelegate* delegate) { delegate_ = delegate; }

    // The three frames' handler: on touch-ended plays "click.mp3" and tells the delegate the tab.
    void onClickAdd(engine::Button* sender, engine::TouchPhase phase);

    // Notification handlers; only the countdown reads its object (an integer box with the seconds
    // elapsed in the regeneration period, negative when energy is full).
    void onPushNotificationChangeLife(engine::RefCounted* object);
    void onPushNotificationChangeGold(engine::RefCounted* object);
    void onPushNotificationChangeGem(engine::RefCounted* object);
    void onPushNotificationChangeTimer(engine::RefCounted* object);

    engine::ProgressBar* getEnergyBar() const { return energyBar_; }
    engine::Sprite* getWatchIcon() const { return watchIcon_; }
    engine::Label* getCountdownLabel() const { return countdownLabel_; }
    engine::Label* getEnergyLabel() const { return energyLabel_; }
    engine::Label* getGoldLabel() const { return goldLabel_; }
    engine::Label* getGemLabel() const { return gemLabel_; }

protected:
    HubLayer();
    ~HubLayer() override;

private:
    void updateEnergy();

    HubLayerDelegate* delegate_ = nullptr;
    // All children of the frames.
    engine::ProgressBar* energyBar_ = nullptr;
    engine::Sprite* watchIcon_ = nullptr;
    engine::Label* countdownLabel_ = nullptr;
    engine::Label* energyLabel_ = nullptr;
    engine::Label* goldLabel_ = nullptr;
    engine::Label* gemLabel_ = nullptr;
};

} // namespace vexbolt
