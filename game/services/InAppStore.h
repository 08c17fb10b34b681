#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/ref.h"
#include "engine/value.h"

namespace vexbolt {

// A virtual currency the store keeps a balance of.
struct StoreCurrency {
    std::string name;
    std::string description;
    std::string itemId;
};

// A pack of a virtual currency sold for money through the market.
struct StoreCurrencyPack {
    std::string name;
    std::string description;
    std::string itemId;
    int currencyAmount = 0;
    std::string currencyItemId;
    // The market purchase: product id and price in US dollars.
    std::string productId;
    double price = 0.0;
};

// The catalogue the store is started with: its currencies, goods, packs and categories.
// This game sells one currency and its packs; goods and categories stay empty.
class StoreAssets : public engine::RefCounted {
public:
    virtual int getVersion() const = 0;
    virtual const std::vector<StoreCurrency>& getCurrencies() const = 0;
    virtual const std::vector<std::string>& getGoods() const = 0;
    virtual const std::vector<StoreCurrencyPack>& getCurrencyPacks() const = 0;
    virtual const std::vector<std::string>& getCategories() const = 0;

    // The pack with `itemId`, or null.
    const StoreCurrencyPack* findPack(std::string_view itemId) const {
        for (const StoreCurrencyPack& pack : getCurrencyPacks()) {
            if (pack.itemId == itemId) {
                return &pack;
            }
        }
        return nullptr;
    }
};

// The platform's in-app store, as the game drives it. A store sells the packs of the catalogue it
// was started with, takes the money, has each purchase verified and posts
// `notify::kStoreCurrencyBalanceChanged` (on the main thread) only for a verified purchase. Every call is
// made on the main thread.
class InAppStore {
public:
    virtual ~InAppStore() = default;

    // Initialises the store's core with the custom secret (used to protect its local records).
    virtual void initializeCore(const std::string& customSecret) = 0;
    // Initialises the store with the catalogue (retained) and the settings dictionary
    // ("androidPublicKey" StringBox, "testPurchases", "SSV", "verifyOnServerFailure" BoolBox).
    // False, with one log line, when the catalogue or the settings are unusable.
    virtual bool initializeStore(StoreAssets* assets, const engine::Dictionary* settings) = 0;
    // Starts the billing service in the background; purchases left unverified by an earlier run
    // are verified again from here.
    virtual void startBillingService() = 0;
    // Starts buying the item with `itemId`. False, with `error` set, when the store is not started
    // or sells no such item; the result of the purchase itself arrives later as the event above.
    virtual bool buyItem(const std::string& itemId, std::string* error) = 0;
    // True when an earlier run left purchases that still wait for their verification.
    virtual bool hasPendingPurchases() const { return false; }
};

} // namespace vexbolt
