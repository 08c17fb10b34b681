#pragma once

#include "engine/ref.h"
#include "services/GemWallet.h"
#include "services/InAppStore.h"

namespace vexbolt {

// The game's side of the in-app store: starts the platform store with the gem catalogue and the
// store settings of the build, buys gem packs for the item shop, and credits the gems of every
// verified purchase to the profile ("k-notiffy-buy-gem-success" with the amount follows).
//
// The platform store is installed by the host at start-up (the desktop installs its sandbox
// store); without one, nothing can be bought and `buyItem` logs why.
class InAppPurchaseManager {
public:
    // The manager of the current services (Services::purchases); the first call creates it,
    // listens for balance changes and starts the installed store.
    static InAppPurchaseManager* getInstance();
    // True once `getInstance` ran for the current services (the store is started lazily).
    static bool isStarted();
    // Installs the platform store (not owned) in the current services. Installing another store,
    // or none, drops the manager started over the previous one; the next `getInstance` starts
    // afresh.
    static void installStore(InAppStore* store);
    static InAppStore* installedStore();
    // Starts the store now when it holds purchases an earlier run could not verify, so they are
    // verified and credited at this start rather than at the next purchase. The home screen calls
    // it when it opens.
    static void resumePendingPurchases();

    // A manager started now on `store` (not owned; null: nothing can be bought), listening for
    // balance changes until it is destroyed, crediting them to `wallet` (not owned; null: the
    // profile of the current services, `processGemWallet()`, looked up at each credit).
    explicit InAppPurchaseManager(InAppStore* store, GemWallet* wallet = nullptr);

    // Asks the store to buy the gem pack with `itemId`. A failure is logged under
    // "InAppPurchaseManager::buyItem"; nothing is shown to the player.
    void buyItem(const std::string& itemId);

    // Credits a balance change: gems += the amount added, save, push to the server, then post
    // "k-notiffy-buy-gem-success" with the amount. Changes of another currency, and amounts that
    // are not positive, credit nothing.
    void onCurrencyBalanceChanged(engine::RefCounted* event);

    InAppPurchaseManager(const InAppPurchaseManager&) = delete;
    InAppPurchaseManager& operator=(const InAppPurchaseManager&) = delete;
    ~InAppPurchaseManager();

private:
    void start();

    InAppStore* store_ = nullptr;
    GemWallet* wallet_ = nullptr;
    bool storeReady_ = false;
};

} // namespace vexbolt
