/*
 * Tests the gem shop from the encrypted shop file to the player's balance. A recording store
 * stands in for the market and logs the calls the purchase manager makes. The manager is created
 * on first use, starts the store with the catalogue and settings, and passes purchases on to it.
 * Gems are not credited by buyItem: they arrive through a balance notification, which the manager
 * turns into a saved credit, a server update and further notifications.
 */
#include "services/InAppPurchaseManager.h"

#include <gtest/gtest.h>

#include "Notifications.h"
#include "SettingsKeys.h"
#include "profile_test_support.h"
#include "reset_world.h"
#include "services/GemAssets.h"
#include "shop_screens_fixture.h"

namespace vexbolt::test {
namespace {

// The free row first, then three market packs, as the shop file lists them.
const char* kStorePacks = R"({
  "gold": [{"value": 100, "price": 0.0}],
  "gem": [{"value": 2, "price": 0.0, "item_id": "gem_free"},
          {"value": 100, "price": 0.99, "item_id": "gem_100", "product_id": "test.gems.100"},
          {"value": 550, "price": 4.5, "item_id": "gem_550", "product_id": "test.gems.550"},
          {"value": 1200, "price": 9.99, "item_id": "gem_1200", "product_id": "test.gems.1200"}],
  "enegy": [{"value": 1, "price": 0.0}]
})";

// A store that records how the manager drives it.
class RecordingStore : public InAppStore {
public:
    // The secret becomes part of the logged entry, so a single comparison of `calls` checks both
    // the order and the value.
    void initializeCore(const std::string& secret) override { calls.push_back("core:" + secret); }
    // Reads the settings during the call and keeps only plain copies of them, while `assets` is
    // held by a counted reference so that the test can inspect it later.
    bool initializeStore(StoreAssets* assets, const engine::Dictionary* settings) override {
        calls.push_back("store");
        this->assets = assets;
        for (const char* key : {"testPurchases", "SSV", "verifyOnServerFailure"}) {
            // The looked-up object is used without a check, so the manager has to supply all three
            // flags as BoolBox and the public key as StringBox.
            flags[key] = settings->objectForKey<engine::BoolBox>(key)->value();
        }
        publicKey = settings->objectForKey<engine::StringBox>("androidPublicKey")->value();
        return true;
    }
    void startBillingService() override { calls.push_back("billing"); }
    bool buyItem(const std::string& itemId, std::string*) override {
        calls.push_back("buy:" + itemId);
        return true;
    }
    std::vector<std::string> calls;
    engine::RefPtr<StoreAssets> assets;
    std::map<std::string, bool> flags;
    std::string publicKey;
};

class InAppPurchaseManagerTest : public ShopScreenTest {
protected:
    // The shop file is encrypted with the content key of the settings installed just before it.
    // File and store must both be ready before a test first calls getInstance, because that call
    // starts the store.
    void SetUp() override {
        ShopScreenTest::SetUp();
        GameSettings settings = *GameSettings::shared();
        settings.storeVerificationKey = "the-public-key";
        settings.customSecret = "the-secret";
        GameSettings::install(settings);
        writeFile(content_ + "/ShopModel.json",
                  Cryptor::encryptAES128(settings.contentKey, kStorePacks, false));
        InAppPurchaseManager::installStore(&store_);
    }
    // Builds the event a store sends when a balance moves. The same number serves as new balance
    // and as amount added, and `currency` goes under "itemId".
    static engine::Dictionary* balanceChange(const std::string& currency, int64_t added) {
        auto* event = engine::Dictionary::create();
        event->setObject("itemId", engine::StringBox::create(currency));
        event->setObject("balance", engine::IntegerBox::create(added));
        event->setObject("amountAdded", engine::IntegerBox::create(added));
        return event;
    }
    RecordingStore store_;
};

TEST_F(InAppPurchaseManagerTest, CatalogueHoldsOneCurrencyAndTheMarketPacksInFileOrder) {
    GemAssets* assets = GemAssets::create();
    ASSERT_NE(assets, nullptr);
    EXPECT_EQ(assets->getVersion(), 0);
    ASSERT_EQ(assets->getCurrencies().size(), 1u);
    EXPECT_EQ(assets->getCurrencies()[0].name, "Gem");
    EXPECT_EQ(assets->getCurrencies()[0].description, "");
    EXPECT_EQ(assets->getCurrencies()[0].itemId, "currency_gem");
    EXPECT_TRUE(assets->getGoods().empty());
    EXPECT_TRUE(assets->getCategories().empty());

    struct Expected {
        const char* itemId;
        int amount;
        const char* productId;
        double price;
    };
    const Expected expected[] = {{"gem_100", 100, "test.gems.100", 0.99},
                                 {"gem_550", 550, "test.gems.550", 4.5},
                                 {"gem_1200", 1200, "test.gems.1200", 9.99}};
    const auto& packs = assets->getCurrencyPacks();
    // The file lists four gem rows. The first has price 0 and no product id and is left out, which
    // leaves three in their original order.
    ASSERT_EQ(packs.size(), 3u) << "the free row is a video, not a market pack";
    for (size_t i = 0; i < packs.size(); ++i) {
        EXPECT_EQ(packs[i].name, "Packages Gems");
        EXPECT_EQ(packs[i].description, "Buy gem package");
        EXPECT_EQ(packs[i].itemId, expected[i].itemId);
        EXPECT_EQ(packs[i].currencyAmount, expected[i].amount);
        EXPECT_EQ(packs[i].currencyItemId, "currency_gem");
        EXPECT_EQ(packs[i].productId, expected[i].productId);
        EXPECT_NEAR(packs[i].price, expected[i].price, 1e-6);
    }
}

TEST_F(InAppPurchaseManagerTest, FirstUseStartsTheStoreWithTheBuildsSettingsThenBuys) {
    // Installing a store in SetUp does not start it. The first getInstance call does.
    EXPECT_FALSE(InAppPurchaseManager::isStarted());
    InAppPurchaseManager::getInstance()->buyItem("gem_550");
    // The order matters here: core first, then the store with its assets, then billing, and only
    // then the purchase.
    EXPECT_EQ(store_.calls, (std::vector<std::string>{"core:the-secret", "store", "billing", "buy:gem_550"}));
    EXPECT_EQ(store_.publicKey, "the-public-key");
    EXPECT_EQ(store_.flags, (std::map<std::string, bool>{
                                {"SSV", true}, {"testPurchases", false}, {"verifyOnServerFailure", true}}));
    ASSERT_TRUE(store_.assets);
    EXPECT_EQ(store_.assets->getCurrencyPacks().size(), 3u);
    // Started once for the run.
    InAppPurchaseManager::getInstance()->buyItem("gem_100");
    // Four calls from the first use plus one more "buy" make five. A repeated start would add
    // three others.
    EXPECT_EQ(store_.calls.size(), 5u);
}

TEST_F(InAppPurchaseManagerTest, BalanceChangeCreditsSavesPushesAndAnnounces) {
    auto* server = RecordingServer::create();
    server->answer = {true, 200, R"({"status":1})"};
    ProfileEnvironment::setServer(server);
    // Gives the profile a user before the credit, as the test expects an update to reach the
    // server.
    user()->setUserInfo("player-1", "Ada", "", "token", "");
    // The starting balance is noted so that the checks do not depend on how many gems a new
    // profile gets.
    const int gems = user()->getCurrentGem();
    std::vector<int64_t> announced;
    int gemChanges = 0;
    engine::NotificationBus& bus = engine::NotificationBus::instance();
    bus.addObserver(this, notify::kBuyGemSuccess, [&](engine::RefCounted* object) {
        announced.push_back(dynamic_cast<engine::IntegerBox*>(object)->value());
    });
    bus.addObserver(this, notify::kChangeUserGem, [&](engine::RefCounted*) { ++gemChanges; });
    // The manager must exist before the event is posted, since it is the one that reacts to it.
    InAppPurchaseManager::getInstance();

    bus.post(notify::kStoreCurrencyBalanceChanged, balanceChange("currency_gem", 100));
    EXPECT_EQ(user()->getCurrentGem(), gems + 100);
    EXPECT_EQ(announced, (std::vector<int64_t>{100}));
    EXPECT_EQ(gemChanges, 1);
    // An assertion rather than an expectation, because calling back() on an empty list is
    // undefined.
    ASSERT_FALSE(server->requests.empty());
    EXPECT_EQ(server->requests.back().path, "/gamevexbolt/log/update");
    // Reloads the profile, so the balance checked next comes from saved data and not from memory.
    test::restartProfile();
    EXPECT_EQ(user()->getCurrentGem(), gems + 100) << "the credit was saved";

    // Other currencies, nothing added, or no dictionary at all credit nothing.
    bus.post(notify::kStoreCurrencyBalanceChanged, balanceChange("currency_gold", 100));
    bus.post(notify::kStoreCurrencyBalanceChanged, balanceChange("currency_gem", 0));
    bus.post(notify::kStoreCurrencyBalanceChanged, balanceChange("currency_gem", -5));
    // Posts a number instead of a dictionary: the manager has to check the type of the object
    // before reading fields from it.
    bus.post(notify::kStoreCurrencyBalanceChanged, engine::IntegerBox::create(100));
    EXPECT_EQ(user()->getCurrentGem(), gems + 100);
    EXPECT_EQ(announced.size(), 1u);
    // The callbacks capture `announced` and `gemChanges` by reference, so they must be gone before
    // these locals are.
    bus.removeAllObservers(this);
}

TEST_F(InAppPurchaseManagerTest, WithoutAStoreNothingIsBoughtAndNothingBreaks) {
    // Replaces the store from SetUp before first use. The manager still counts as started, buyItem
    // returns without effect, and the replaced store sees no calls.
    InAppPurchaseManager::installStore(nullptr);
    InAppPurchaseManager::getInstance()->buyItem("gem_100");
    EXPECT_TRUE(InAppPurchaseManager::isStarted());
    EXPECT_TRUE(store_.calls.empty());
}

} // namespace
} // namespace vexbolt::test
