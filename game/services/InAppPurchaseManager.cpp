/*
 * Starts the installed platform store, forwards purchases to it and turns its balance events into
 * gems. The store pointer and the manager sit in separate slots of the current services, so a
 * store can be installed long before a manager runs on it. Building the manager runs start(),
 * which ends with storeReady_ set only if the store accepted the catalogue and settings; buyItem
 * depends on that flag. Gems arrive by another path: the store posts a balance change, and
 * onCurrencyBalanceChanged credits the wallet and announces the purchase.
 */
#include "services/InAppPurchaseManager.h"

#include "Notifications.h"
#include "Services.h"
#include "content/GameSettings.h"
#include "engine/log.h"
#include "engine/notification.h"
#include "engine/value.h"
#include "services/GemAssets.h"

namespace vexbolt {

InAppPurchaseManager& Services::purchases() {
    return slots.purchases.orEmplace(slots.inAppStore);
}

InAppPurchaseManager* InAppPurchaseManager::getInstance() {
    return &Services::current().purchases();
}

bool InAppPurchaseManager::isStarted() {
    return static_cast<bool>(Services::current().slots.purchases);
}

void InAppPurchaseManager::installStore(InAppStore* store) {
    Services::Slots& slots = Services::current().slots;
    // Installing the same store again keeps the running manager. For a different one the manager
    // must go, because it holds the old store's pointer.
    if (store != slots.inAppStore) {
        slots.purchases.reset();
    }
    slots.inAppStore = store;
}

InAppStore* InAppPurchaseManager::installedStore() {
    return Services::current().slots.inAppStore;
}

void InAppPurchaseManager::resumePendingPurchases() {
    Services& services = Services::current();
    InAppStore* store = services.slots.inAppStore;
    // Only a store without a manager needs the push; where a manager exists, its constructor has
    // already been through start().
    if (store != nullptr && !services.slots.purchases && store->hasPendingPurchases()) {
        services.purchases();
    }
}

InAppPurchaseManager::InAppPurchaseManager(InAppStore* store, GemWallet* wallet)
    : store_(store), wallet_(wallet) {
    start();
}

InAppPurchaseManager::~InAppPurchaseManager() {
    // The observer registered in start() captures this, so it must be gone before the object is.
    engine::NotificationBus::instance().removeAllObservers(this);
}

void InAppPurchaseManager::start() {
    // Registered ahead of the store start, because billing may verify purchases left by an earlier
    // run and their events need a listener. It also comes before the early returns, so balance
    // events are handled even when no store gets started.
    engine::NotificationBus::instance().addObserver(
        this, notify::kStoreCurrencyBalanceChanged,
        [this](engine::RefCounted* event) { onCurrencyBalanceChanged(event); });
    if (store_ == nullptr) {
        engine::logWarning(
            "InAppPurchaseManager: no in-app store on this platform; gem packs cannot be bought");
        return;
    }
    const GameSettings* settings = GameSettings::shared();
    if (settings == nullptr) {
        engine::logWarning("InAppPurchaseManager: no store settings; the store is not started");
        return;
    }
    store_->initializeCore(settings->customSecret);
    GemAssets* assets = GemAssets::create();
    auto* storeSettings = engine::Dictionary::create();
    storeSettings->setObject("androidPublicKey", engine::StringBox::create(settings->storeVerificationKey));
    storeSettings->setObject("testPurchases", engine::BoolBox::create(settings->storeTestPurchases));
    storeSettings->setObject("SSV", engine::BoolBox::create(settings->storeServerVerification));
    storeSettings->setObject("verifyOnServerFailure",
                             engine::BoolBox::create(settings->storeVerifyOnServerFailure));
    // A missing catalogue short-circuits the call and leaves the flag false, so billing is not
    // started and buyItem refuses each request.
    storeReady_ = assets != nullptr && store_->initializeStore(assets, storeSettings);
    if (!storeReady_) {
        engine::logWarning("InAppPurchaseManager: the in-app store could not be initialised");
        return;
    }
    store_->startBillingService();
}

void InAppPurchaseManager::buyItem(const std::string& itemId) {
    if (store_ == nullptr || !storeReady_) {
        engine::logWarning("InAppPurchaseManager::buyItem: the in-app store is not available; \"" + itemId +
                           "\" is not bought");
        return;
    }
    std::string error;
    if (!store_->buyItem(itemId, &error)) {
        engine::logWarning("InAppPurchaseManager::buyItem: " + error);
    }
}

void InAppPurchaseManager::onCurrencyBalanceChanged(engine::RefCounted* event) {
    auto* change = dynamic_cast<engine::Dictionary*>(event);
    if (change == nullptr) {
        return;
    }
    auto* currency = change->objectForKey<engine::StringBox>("itemId");
    auto* added = change->objectForKey<engine::IntegerBox>("amountAdded");
    // Accepts 1 to 1000000 gems of this game's currency; 0, -5 or 1000001 credits nothing and
    // posts nothing. The upper bound also keeps the narrowing to int below lossless.
    if (currency == nullptr || currency->value() != GemAssets::kCurrencyItemId || added == nullptr ||
        added->value() <= 0 || added->value() > 1000000) {
        return;
    }
    // The wallet is credited before the success event is posted, so a listener that reads the
    // balance in response runs after the credit.
    const int amount = static_cast<int>(added->value());
    (wallet_ != nullptr ? *wallet_ : processGemWallet()).creditGems(amount);
    engine::NotificationBus::instance().post(notify::kBuyGemSuccess, engine::IntegerBox::create(amount));
}

} // namespace vexbolt
