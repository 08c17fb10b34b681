/*
 * A one-second tick counts regeneration time in seconds_, turns full periods into energy points
 * and posts the count on the notification bus. Two bus events feed in from outside: one overwrites
 * the count from the save time, the other opens a purchase message. synchronised_ tells the tick
 * whether the count can be carried on or must first be read again from the save time. The profile
 * manager holds the energy itself, so the layer keeps only the counter and that flag.
 */
#include "screens/BaseLayer.h"

#include <string>

#include "Notifications.h"
#include "engine/log.h"
#include "engine/notification.h"
#include "engine/value.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"
#include "screens/PopupLayer.h"

namespace vexbolt {
namespace {

// Seconds since the regeneration period began, by the wall clock.
int secondsSinceSaveTime() {
    return static_cast<int>(ProfileEnvironment::now() - UserManager::getInstance()->getSaveTime());
}

void postCountdown(int seconds) {
    engine::NotificationBus::instance().post(notify::kUpdateTimerCountdown,
                                             engine::IntegerBox::create(seconds));
}

} // namespace

BaseLayer* BaseLayer::create() {
    auto* layer = new BaseLayer();
    return engine::createWithInit(layer, layer->init());
}

BaseLayer::BaseLayer() {
    auto& bus = engine::NotificationBus::instance();
    bus.addObserver(this, notify::kRefreshToGame, [this](engine::RefCounted*) { onPushNotification(); });
    bus.addObserver(this, notify::kBuyGemSuccess,
                    [this](engine::RefCounted* object) { onPushNotificationPurchased(object); });
}

BaseLayer::~BaseLayer() {
    // The observers registered in the constructor capture this, so they must go before the object
    // does; a later post would otherwise call into a destroyed layer.
    engine::NotificationBus::instance().removeAllObservers(this);
}

bool BaseLayer::init() {
    if (!engine::Layer::init()) {
        return false;
    }
    schedule([this](float dt) { updateEnergyTimer(dt); }, 1.0f, kTimerKey);
    // Energy regenerates on the profile's clock, whether or not a game on this screen is paused.
    setTimerIgnoresPause(kTimerKey, true);
    return true;
}

void BaseLayer::onPushNotification() {
    seconds_ = secondsSinceSaveTime();
}

void BaseLayer::onPushNotificationPurchased(engine::RefCounted* object) {
    auto* amount = dynamic_cast<engine::IntegerBox*>(object);
    // The cast also gives null for a null object, so a post without a payload takes this branch
    // too.
    if (amount == nullptr) {
        engine::logWarning("BaseLayer: gem purchase notification without an integer amount; ignored");
        return;
    }
    std::string text = "You bought " + std::to_string(amount->value()) + " GEMS successfully!";
    PopupLayer* popup = PopupLayer::createWithMessage(text, 1, true);
    if (popup == nullptr) {
        return;
    }
    // The tag lets a derived screen tell this message from its own dialogs in the popup callbacks.
    popup->setTag(kPurchaseMessageTag);
    popup->setDelegate(this);
    addChild(popup, kPurchaseMessageZOrder);
}

void BaseLayer::updateEnergyTimer(float dt) {
    (void)dt;
    UserManager* user = UserManager::getInstance();
    // The count goes up even at full energy; that value is never used, because the first tick
    // below full replaces it.
    seconds_ += 1;
    if (user->getCurrentLife() >= UserManager::kFullLife) {
        // Clearing the flag makes the first tick after energy is spent start from the save time
        // instead of the count that ran on while energy was full.
        synchronised_ = false;
        postCountdown(kCountdownFull);
    } else {
        if (!synchronised_) {
            seconds_ = secondsSinceSaveTime();
            synchronised_ = true;
        }
        // One point per tick at most: a counter far past the period after a long absence is
        // worked off one point a second.
        if (seconds_ >= kRegenerationSeconds) {
            // The remainder is carried over so no waiting time is lost. From 750 this tick gives a
            // point and leaves 450; the next counts 451, gives another and leaves 151. Exactly 300
            // leaves 0.
            seconds_ = seconds_ > kRegenerationSeconds ? seconds_ - kRegenerationSeconds : 0;
            user->increaseLife(1);
            user->saveLocalData();
            user->pushUserDataToServer();
        }
        // If the point just given filled the energy, this tick still posts the seconds;
        // kCountdownFull follows on the next one.
        postCountdown(seconds_);
    }
    user->updateRealTime();
}

} // namespace vexbolt
