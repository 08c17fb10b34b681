#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Notifications.h"
#include "Services.h"
#include "SettingsKeys.h"
#include "codec/PayloadCodec.h"
#include "codec/StoreReceipt.h"
#include "content/GameSettings.h"
#include "content/ModelManager.h"
#include "desktop_fixture.h"
#include "embedded_server.h"
#include "engine/atlas.h"
#include "engine/audio.h"
#include "engine/button.h"
#include "engine/display.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/label.h"
#include "engine/notification.h"
#include "engine/render_tree.h"
#include "engine/settings.h"
#include "engine/stage.h"
#include "engine/table_view.h"
#include "host.h"
#include "play_scene.h"
#include "profile/CheckNetwork.h"
#include "profile/GameScoreManager.h"
#include "profile/ProfileEnvironment.h"
#include "profile/UserManager.h"
#include "reset_world.h"
#include "screens/BaseLayer.h"
#include "screens/HomeLayer.h"
#include "screens/PopupLayer.h"
#include "screens/ShopItemLayer.h"
#include "services/AdsManager.h"
#include "services/InAppPurchaseManager.h"
#include "services/SoundManager.h"
#include "store_host.h"
#include "test_paths.h"

// Gem packs bought the way a player buys them on the desktop: the item shop's gem row, the
// reachability probe, the sandbox store's checkout, an order the embedded game server signs for the
// signed-in player, its receipt settled once over real HTTP, and the gems credited, saved and
// announced.

namespace vexbolt::desktop {
namespace {

// The 110-gem pack of the shipped shop file, second row of the gem tab.
constexpr size_t kPackRow = 2;
constexpr int kPackGems = 110;

class StoreTest : public DesktopGameTest {
protected:
    void SetUp() override {
        DesktopGameTest::SetUp();
        startServer();
        installStore();
        engine::NotificationBus::instance().addObserver(
            this, notify::kBuyGemSuccess, [this](engine::RefCounted* o) {
                announced_.push_back(static_cast<int>(dynamic_cast<engine::IntegerBox*>(o)->value()));
            });
        session_ = std::make_unique<PlaySession>();
        engine::Scene* home = session_->createScene("home", 0);
        ASSERT_NE(home, nullptr);
        stage().runWithScene(home);
        stage().step(kFrame);
        signIn("buyer-1");
        gemsBefore_ = user()->getCurrentGem();
        if (const char* shots = std::getenv("VEXBOLT_SHOTS")) {
            shotsDir_ = shots;
            display_ =
                engine::Display::open(engine::DisplayConfig{.width = 450, .height = 800, .headless = true});
        }
    }
    // With VEXBOLT_SHOTS=DIR set, saves the running scene as DIR/store_NAME.png.
    void shoot(const std::string& name) {
        if (display_) {
            engine::renderStage(display_->renderer(), stage());
            EXPECT_TRUE(engine::captureFrame(display_->renderer(), shotsDir_ + "/store_" + name + ".png"));
        }
    }
    void TearDown() override {
        engine::NotificationBus::instance().removeAllObservers(this);
        engine::HttpClient::instance().resetForTesting();
        store_.reset();
        display_.reset();
        DesktopGameTest::TearDown();
        server_.reset();
    }
    // The embedded server on a fresh port, with the game pointed at it.
    void startServer() {
        test::forgetGameSettings();
        server_ = std::make_unique<EmbeddedServer>();
        ASSERT_TRUE(server_->start(Options{}));
        ProfileEnvironment::useGameServer(server_->baseUrl());
    }

    // The store over the game server, with the test's changes to its answers.
    void installStore() {
        StoreService service = gameServerStoreService();
        StoreService real = service;
        service.verify = [this, real](const SignedReceipt& receipt, std::function<void(VerifyOutcome)> done) {
            // What the settings file held while the receipt was pending, as a backup would.
            pendingBackup_ = engine::SettingsStore::instance().getString(settings_key::kStorePendingReceipts);
            if (stopServerAtVerify_) {
                server_->stop();
            }
            if (loseAnswers_ > 0) {
                --loseAnswers_;
                real.verify(receipt, [done](VerifyOutcome) {
                    done({VerifyOutcome::Kind::Unreachable, 0, "lost"});
                });
                return;
            }
            real.verify(receipt, std::move(done));
        };
        service.order = [this, real](const std::string& product,
                                     std::function<void(std::optional<SignedReceipt>, std::string)> done) {
            if (onOrder_) {
                onOrder_();
            }
            auto send = [this, real, product, done] {
                real.order(product, [this, done](std::optional<SignedReceipt> r, std::string why) {
                    if (r && forge_) {
                        r->receipt.replace(r->receipt.find("gems.110"), 8, "gems.520");
                    }
                    done(std::move(r), why);
                });
            };
            if (holdOrders_) {
                heldOrder_ = send; // sent when the test says so
                return;
            }
            send();
        };
        store_ = std::make_unique<DesktopStore>(std::move(service));
        store_->install();
    }
    // Signs in as `id` the way the login does, and waits for the server's secret.
    void signIn(const std::string& id) {
        user()->setUserInfo(id, "Ada", "", "token", "");
        user()->createNewUser();
        ASSERT_TRUE(waitUntil([&] { return !user()->getSecret().empty(); })) << "no secret for " << id;
    }
    // The pending list as the backup held it, back in the settings file.
    void restorePendingBackup() {
        ASSERT_FALSE(pendingBackup_.empty());
        engine::SettingsStore::instance().setString(settings_key::kStorePendingReceipts, pendingBackup_);
        engine::SettingsStore::instance().flush();
    }

    UserManager* user() { return UserManager::getInstance(); }
    SandboxStore& sandbox() { return store_->store(); }

    // Steps frames until `done` holds, letting real HTTP answers arrive between frames.
    bool waitUntil(const std::function<bool()>& done, double seconds = 10) {
        const double end = stage().getTotalTime() + seconds;
        while (!done()) {
            if (stage().getTotalTime() >= end) {
                return false;
            }
            engine::HttpClient::instance().waitForTransfers(5);
            stage().step(kFrame);
        }
        return true;
    }
    void settleFor(double seconds) {
        waitUntil([] { return false; }, seconds);
    }
    void tap(engine::Node* node) {
        ASSERT_NE(node, nullptr);
        const engine::Size size = node->getContentSize();
        stage().getInput().tap(node->convertToWorldSpace({size.width / 2, size.height / 2}));
        stage().step(kFrame);
    }

    // Opens the item shop on its gem tab over the home screen and taps the 110-gem pack; returns
    // once the checkout dialog is up.
    PopupLayer* openCheckout() {
        ShopItemLayer* shop = ShopItemLayer::create();
        EXPECT_NE(shop, nullptr);
        if (shop == nullptr) {
            return nullptr;
        }
        shop->setCurrentTab(ShopItemLayer::kTabGem);
        // Opened over the home screen, as its status bar opens it.
        HomeLayer* home = nullptr;
        for (engine::Node* child : stage().getRunningScene()->getChildren()) {
            home = home != nullptr ? home : dynamic_cast<HomeLayer*>(child);
        }
        EXPECT_NE(home, nullptr);
        (home != nullptr ? static_cast<engine::Node*>(home) : stage().getRunningScene())
            ->addChild(shop, ShopItemLayer::kZOrder);
        settleFor(0.5);
        tap(shop->getTableView()->cellAtIndex(kPackRow));
        EXPECT_TRUE(waitUntil([&] { return sandbox().isCheckoutOpen(); })) << "no checkout after the probe";
        settleFor(0.5);
        return sandbox().getCheckoutDialog();
    }
    // Taps Buy on the open checkout and waits for its outcome.
    void buy(PopupLayer* checkout) {
        ASSERT_NE(checkout, nullptr);
        auto* buyButton =
            dynamic_cast<engine::Button*>(checkout->getPanel()->getChildByTag(PopupLayer::kTagOK));
        tap(buyButton);
        settleFor(1.0);
    }
    // The text of the dialog with `tag` on the running scene (the home screen's purchase message, or
    // the store's own), or "".
    std::string dialogText(int tag) {
        std::vector<engine::Node*> todo{stage().getRunningScene()};
        while (!todo.empty()) {
            engine::Node* n = todo.back();
            todo.pop_back();
            if (auto* popup = dynamic_cast<PopupLayer*>(n); popup != nullptr && popup->getTag() == tag) {
                return popup->getMessageLabel()->getString();
            }
            for (engine::Node* child : n->getChildren()) {
                todo.push_back(child);
            }
        }
        return "";
    }
    std::string storeMessage() { return dialogText(SandboxStore::kMessageTag); }
    // Taps OK on every open dialog tagged `tag`, as the player would to go on.
    void closeDialogs(int tag) {
        std::vector<engine::Node*> todo{stage().getRunningScene()};
        std::vector<engine::Button*> oks;
        while (!todo.empty()) {
            engine::Node* n = todo.back();
            todo.pop_back();
            if (auto* popup = dynamic_cast<PopupLayer*>(n); popup != nullptr && popup->getTag() == tag) {
                if (auto* ok =
                        dynamic_cast<engine::Button*>(popup->getPanel()->getChildByTag(PopupLayer::kTagOK))) {
                    oks.push_back(ok);
                }
                continue;
            }
            for (engine::Node* child : n->getChildren()) {
                todo.push_back(child);
            }
        }
        for (engine::Button* ok : oks) {
            tap(ok);
        }
        settleFor(0.5);
    }
    // What the server holds as the player's profile.
    int serverGems() {
        int gems = -1;
        bool done = false;
        ProfileEnvironment::server()->post("/gamevexbolt/log/get", PayloadKey::User,
                                           R"({"userid":"buyer-1"})", [&](const ServerResponse& r) {
                                               done = true;
                                               const size_t at = r.body.find("\"gem\":");
                                               if (at != std::string::npos) {
                                                   gems = std::atoi(r.body.c_str() + at + 6 +
                                                                    (r.body[at + 6] == '"' ? 1 : 0));
                                               }
                                           });
        waitUntil([&] { return done; });
        return gems;
    }

    std::unique_ptr<EmbeddedServer> server_;
    std::unique_ptr<DesktopStore> store_;
    std::string pendingBackup_;
    int loseAnswers_ = 0;
    std::function<void()> onOrder_;
    bool holdOrders_ = false;
    std::function<void()> heldOrder_;
    bool forge_ = false;
    bool stopServerAtVerify_ = false;
    std::vector<int> announced_;
    int gemsBefore_ = 0;
    std::unique_ptr<engine::Display> display_;
    std::string shotsDir_;
};

TEST_F(StoreTest, ABoughtPackIsVerifiedCreditedSavedPushedAndAnnounced) {
    PopupLayer* checkout = openCheckout();
    ASSERT_NE(checkout, nullptr);
    EXPECT_EQ(checkout->getMessageLabel()->getString(), "Sandbox purchase: 110 gems for 4.99 USD");
    shoot("checkout");
    // Until the server has answered: the notice, and no second checkout.
    holdOrders_ = true;
    tap(dynamic_cast<engine::Button*>(checkout->getPanel()->getChildByTag(PopupLayer::kTagOK)));
    ASSERT_TRUE(waitUntil([&] { return static_cast<bool>(heldOrder_); })) << "the order was asked for";
    settleFor(0.5);
    EXPECT_TRUE(sandbox().isVerifying());
    EXPECT_EQ(dialogText(SandboxStore::kVerifyingTag), "Verifying purchase…");
    shoot("verifying");
    std::string error;
    EXPECT_FALSE(sandbox().buyItem("any pack", &error));
    EXPECT_EQ(error, "a purchase is being verified");
    EXPECT_FALSE(sandbox().isCheckoutOpen());
    heldOrder_();
    ASSERT_TRUE(waitUntil([&] { return !sandbox().isVerifying(); }));
    settleFor(0.5);
    shoot("bought");

    EXPECT_EQ(dialogText(SandboxStore::kVerifyingTag), "");
    EXPECT_EQ(user()->getCurrentGem(), gemsBefore_ + kPackGems);
    EXPECT_EQ(announced_, std::vector<int>{kPackGems});
    EXPECT_EQ(dialogText(BaseLayer::kPurchaseMessageTag), "You bought 110 GEMS successfully!");
    EXPECT_TRUE(sandbox().pendingReceipts().empty());
    EXPECT_EQ(serverGems(), gemsBefore_ + kPackGems) << "the profile was pushed";
    test::restartProfile();
    EXPECT_EQ(user()->getCurrentGem(), gemsBefore_ + kPackGems) << "and saved";
}

TEST_F(StoreTest, CancelBuysNothing) {
    PopupLayer* checkout = openCheckout();
    ASSERT_NE(checkout, nullptr);
    tap(dynamic_cast<engine::Button*>(checkout->getPanel()->getChildByTag(PopupLayer::kTagCancel)));
    settleFor(1.0);
    EXPECT_FALSE(sandbox().isCheckoutOpen());
    EXPECT_EQ(user()->getCurrentGem(), gemsBefore_);
    EXPECT_TRUE(sandbox().pendingReceipts().empty());
}

TEST_F(StoreTest, AReceiptChangedOnTheDeviceCreditsNothing) {
    forge_ = true;
    buy(openCheckout());
    EXPECT_EQ(user()->getCurrentGem(), gemsBefore_);
    EXPECT_TRUE(announced_.empty());
    EXPECT_TRUE(sandbox().pendingReceipts().empty()) << "a refused receipt is not retried";
    EXPECT_EQ(storeMessage(), "The purchase could not be verified; nothing was credited.");
}

TEST_F(StoreTest, NoOrderWithoutASignedInPlayerOrWithTheServerDown) {
    user()->setUserInfo("", "", "", "", "");
    buy(openCheckout());
    EXPECT_EQ(storeMessage(), "Log in to buy gems: they are kept with your account on the game server.");
    engine::Stage::instance().getRunningScene()->removeChildByTag(SandboxStore::kMessageTag);
    signIn("buyer-1");
    PopupLayer* checkout = openCheckout();
    server_->stop();
    buy(checkout);
    EXPECT_EQ(storeMessage(), "The game server cannot be reached; nothing was bought.");
    EXPECT_TRUE(sandbox().pendingReceipts().empty());
    EXPECT_EQ(user()->getCurrentGem(), gemsBefore_);
}

TEST_F(StoreTest, ALostAnswerIsAskedAgainWhenTheServerNextAnswersAndCreditedOnce) {
    loseAnswers_ = 1;
    buy(openCheckout());
    EXPECT_EQ(storeMessage(),
              "Your purchase is saved. The gems are added as soon as the game server answers, "
              "in this game or at its next start.");
    EXPECT_FALSE(sandbox().isVerifying()) << "the shop is open again";

    // The next answer of the server in this run (the home screen's own requests, or this one)
    // sends it again, and the server answers the amount again: the credit was never acknowledged.
    serverGems();
    ASSERT_TRUE(waitUntil([&] { return !announced_.empty(); }));
    settleFor(0.5);
    EXPECT_EQ(user()->getCurrentGem(), gemsBefore_ + kPackGems);
    EXPECT_EQ(announced_, std::vector<int>{kPackGems});
    EXPECT_TRUE(sandbox().pendingReceipts().empty());
    EXPECT_EQ(loseAnswers_, 0);
}

TEST_F(StoreTest, AnOldSettingsFileRestoredOrCopiedToAnotherPlayerCreditsNothing) {
    buy(openCheckout());
    ASSERT_EQ(user()->getCurrentGem(), gemsBefore_ + kPackGems);
    settleFor(0.5); // the acknowledgement

    // The settings file of before the credit comes back: the receipt is pending again.
    restorePendingBackup();
    ASSERT_EQ(sandbox().pendingReceipts().size(), 1u);
    sandbox().retryPending();
    settleFor(1.0);
    EXPECT_EQ(user()->getCurrentGem(), gemsBefore_ + kPackGems) << "already delivered";
    EXPECT_EQ(announced_, std::vector<int>{kPackGems});
    EXPECT_TRUE(sandbox().pendingReceipts().empty());

    // Another player with a copy of it.
    restorePendingBackup();
    signIn("thief-2");
    sandbox().retryPending();
    settleFor(1.0);
    EXPECT_EQ(announced_, std::vector<int>{kPackGems});
    EXPECT_EQ(storeMessage(), "The purchase could not be verified; nothing was credited.");
    EXPECT_TRUE(sandbox().pendingReceipts().empty());
}

TEST_F(StoreTest, APurchaseWhoseVerificationFoundTheServerDownIsCreditedOnceAtTheNextStart) {
    stopServerAtVerify_ = true;
    buy(openCheckout());
    EXPECT_EQ(user()->getCurrentGem(), gemsBefore_);
    ASSERT_EQ(sandbox().pendingReceipts().size(), 1u) << "the paid receipt is kept";

    // The next start: a new process reads the store back from the data folder and opens home.
    stopServerAtVerify_ = false;
    engine::Stage::instance().replaceScene(engine::Scene::create());
    stage().step(kFrame);
    store_.reset();
    const std::string secret = user()->getSecret();
    test::forgetLoadedState();
    server_->start(Options{});
    ProfileEnvironment::useGameServer(server_->baseUrl());
    installStore();
    ASSERT_EQ(user()->getSecret(), secret) << "the secret is kept with the login";
    engine::Scene* home = session_->createScene("home", 0);
    ASSERT_NE(home, nullptr);
    stage().replaceScene(home);
    ASSERT_TRUE(waitUntil([&] { return !announced_.empty(); }))
        << "the pending purchase was verified at start";
    EXPECT_EQ(user()->getCurrentGem(), gemsBefore_ + kPackGems);
    EXPECT_TRUE(sandbox().pendingReceipts().empty());

    // And only once, however often the game starts again.
    Services::current().slots.purchases.reset();
    InAppPurchaseManager::resumePendingPurchases();
    settleFor(1.0);
    EXPECT_EQ(user()->getCurrentGem(), gemsBefore_ + kPackGems);
    EXPECT_EQ(announced_, std::vector<int>{kPackGems});
    test::restartProfile();
    EXPECT_EQ(user()->getCurrentGem(), gemsBefore_ + kPackGems);
}

TEST_F(StoreTest, ADamagedPendingPurchaseIsKeptAsideAndNeverSavedOverNorCredited) {
    auto nextStart = [&] {
        engine::Stage::instance().replaceScene(engine::Scene::create());
        stage().step(kFrame);
        store_.reset();
        test::forgetLoadedState();
        server_->start(Options{});
        ProfileEnvironment::useGameServer(server_->baseUrl());
        installStore();
        engine::Scene* home = session_->createScene("home", 0);
        ASSERT_NE(home, nullptr);
        stage().replaceScene(home);
        settleFor(1.0);
    };
    // What the player is told after a start: read, then closed.
    auto closeMessages = [&] {
        closeDialogs(SandboxStore::kMessageTag);
        closeDialogs(HomeLayer::kTagResetDialog);
    };
    const std::string kept =
        std::string(settings_key::kStorePendingReceipts) + settings_key::kUnreadableSuffix;
    // One changed hex digit near the start (the record's structure), in the middle and near the end
    // (inside a signature, where the record may still read: then the server refuses the receipt).
    for (double where : {0.02, 0.5, 0.9}) {
        SCOPED_TRACE(where);
        stopServerAtVerify_ = true; // paid, and the server cannot be asked to settle it
        buy(openCheckout());
        stopServerAtVerify_ = false;
        engine::SettingsStore& settings = engine::SettingsStore::instance();
        std::string damaged = settings.getString(settings_key::kStorePendingReceipts);
        ASSERT_FALSE(damaged.empty());
        const size_t at = static_cast<size_t>(where * static_cast<double>(damaged.size()));
        damaged[at] = damaged[at] == '0' ? '1' : '0';
        settings.setString(settings_key::kStorePendingReceipts, damaged);
        ASSERT_TRUE(settings.flush());

        nextStart();
        EXPECT_EQ(engine::SettingsStore::instance().getString(kept), damaged) << "its bytes are kept";
        EXPECT_TRUE(sandbox().pendingReceipts().empty());
        EXPECT_EQ(user()->getCurrentGem(), gemsBefore_);
        closeMessages();
    }

    // A new purchase, verified by the server, starts a list of its own and leaves the kept bytes.
    const std::string keptBytes = engine::SettingsStore::instance().getString(kept);
    buy(openCheckout());
    EXPECT_EQ(user()->getCurrentGem(), gemsBefore_ + kPackGems);
    EXPECT_EQ(engine::SettingsStore::instance().getString(kept), keptBytes);
}

TEST(StoreResources, NoKeyShipsWithTheGame) {
    // Whatever the build stages into the resources is installed on every player's machine.
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(VEXBOLT_RESOURCE_DIR)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        ++files;
        const std::string text = test::readFile(entry.path().string());
        EXPECT_EQ(text.find("PRIVATE KEY"), std::string::npos) << entry.path();
    }
    EXPECT_GT(files, 10u);
}

} // namespace
} // namespace vexbolt::desktop
