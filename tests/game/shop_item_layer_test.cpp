/*
 * Drives the item shop as a player would and checks its rows, its dialogs and what the profile
 * holds afterwards. A test opens the shop on a tab, taps a row, finds the dialog by its tag,
 * closes it with a button and reads the balances. Row 0 is the free one: tapping it sends a video
 * request over the native bridge, and the test plays the host by answering it. Where saving
 * matters, the profile is restarted and read again.
 */
#include "screens/ShopItemLayer.h"

#include <gtest/gtest.h>

#include "Services.h"
#include "engine/button.h"
#include "engine/table_view.h"
#include "reset_world.h"
#include "services/InAppPurchaseManager.h"
#include "shop_screens_fixture.h"

namespace vexbolt {
namespace {

// The lookups for a row's background, pieces and price icon pass null along when something on the
// way is missing, so a test can use the same call to show that a piece is absent.
class ShopItemLayerTest : public test::ShopScreenTest {
protected:
    ShopItemLayer* open(int tab) {
        ShopItemLayer* shop = ShopItemLayer::create();
        EXPECT_NE(shop, nullptr);
        // The tab is chosen before the shop joins the scene, and one frame runs before a test
        // looks at it.
        shop->setCurrentTab(tab);
        scene()->addChild(shop, ShopItemLayer::kZOrder);
        step(1.0f / 60);
        return shop;
    }
    static engine::NineSliceSprite* background(ShopItemLayer* shop, size_t row) {
        engine::TableViewCell* cell = shop->getTableView()->cellAtIndex(row);
        // The row's pieces hang under this background, not under the cell itself, so the other
        // lookups go through it.
        return cell != nullptr ? cell->getChildByTag<engine::NineSliceSprite>(ShopItemLayer::kRowBackground)
                               : nullptr;
    }
    static engine::Node* piece(ShopItemLayer* shop, size_t row, int tag) {
        engine::NineSliceSprite* bg = background(shop, row);
        return bg != nullptr ? bg->getChildByTag(tag) : nullptr;
    }
    static engine::SpriteFrame* priceIcon(ShopItemLayer* shop, size_t row) {
        auto* icon = dynamic_cast<engine::Sprite*>(piece(shop, row, ShopItemLayer::kRowPriceIcon));
        // Null stands for no icon at all as well as for a piece that is not a sprite; tests read
        // it as "no price icon shown".
        return icon != nullptr ? icon->getSpriteFrame() : nullptr;
    }
    size_t effectCount(const std::string& file) const {
        size_t n = 0;
        for (const auto& call : audio_->callsNamed("playEffect")) {
            n += call.file == file;
        }
        return n;
    }
    void tapRow(ShopItemLayer* shop, size_t row) { tap(shop->getTableView()->cellAtIndex(row)); }
    // Uses up the video window so that `seconds` of cool-down are left.
    void coolDown(int seconds) {
        // Showing three videos starts the cool-down at the full window. Each clock update then
        // takes one second off, so the second loop runs for the window less `seconds`.
        for (int i = 0; i < 3; ++i) {
            user()->showVideoAds();
        }
        for (int i = 0; i < UserManager::kVideoWindowSeconds - seconds; ++i) {
            user()->updateRealTime();
        }
        // A failed assertion here leaves only this helper, not the test that called it, but the
        // test is still marked as failed.
        ASSERT_EQ(user()->checkCanShowAds(), seconds);
    }
};

TEST_F(ShopItemLayerTest, TabsShowTheirRowsAndOnlyTheCurrentTabButtonIsDisabled) {
    ShopItemLayer* shop = open(ShopItemLayer::kTabEnergy);
    ASSERT_EQ(shop->getTabButtons().size(), 3u);
    for (engine::Button* button : shop->getTabButtons()) {
        // The expected value is worked out per button: false for the energy tab, true for the
        // other two.
        EXPECT_EQ(button->isEnabled(), button->getTag() != ShopItemLayer::kTabEnergy) << button->getTag();
        EXPECT_EQ(button->isBright(), button->getTag() != ShopItemLayer::kTabEnergy) << button->getTag();
    }
    EXPECT_EQ(shop->getTableView()->getCellCount(), 2u);
    EXPECT_EQ(labelText(piece(shop, 1, ShopItemLayer::kRowAmount)), "5");
    EXPECT_EQ(labelText(piece(shop, 1, ShopItemLayer::kRowPriceText)), "3");
    EXPECT_EQ(dynamic_cast<engine::Sprite*>(piece(shop, 1, ShopItemLayer::kRowItemIcon))->getSpriteFrame(),
              frame("life limit.png"));

    // Tabs are ordered gold, energy, gems on screen; the gold tab switches the rows.
    engine::Button* gold = find<engine::Button>(shop, ShopItemLayer::kTabGold);
    engine::Button* gem = find<engine::Button>(shop, ShopItemLayer::kTabGem);
    engine::Button* energy = find<engine::Button>(shop, ShopItemLayer::kTabEnergy);
    // Positions are compared in world space, so the check holds whatever node each button hangs
    // under.
    EXPECT_LT(centreOf(gold).x, centreOf(energy).x);
    EXPECT_LT(centreOf(energy).x, centreOf(gem).x);
    tap(gold);
    EXPECT_EQ(shop->getCurrentTab(), ShopItemLayer::kTabGold);
    EXPECT_EQ(shop->getTableView()->getCellCount(), 3u);
    // Amounts and prices are grouped in thousands, which the smaller energy figures above cannot
    // show.
    EXPECT_EQ(labelText(piece(shop, 2, ShopItemLayer::kRowAmount)), "1,234,567");
    EXPECT_EQ(labelText(piece(shop, 2, ShopItemLayer::kRowPriceText)), "1,500");
    EXPECT_FALSE(gold->isEnabled());
    EXPECT_TRUE(energy->isEnabled());
    // One click for the one tap: choosing the first tab in code plays no sound.
    EXPECT_EQ(clicks(), 1u);
}

TEST_F(ShopItemLayerTest, GemPacksShowTheirDollarPriceOnALabelBackground) {
    ShopItemLayer* shop = open(ShopItemLayer::kTabGem);
    EXPECT_EQ(labelText(piece(shop, 1, ShopItemLayer::kRowPriceText)), "0.99 USD");
    EXPECT_EQ(labelText(piece(shop, 2, ShopItemLayer::kRowPriceText)), "4.50 USD");
    // Money prices carry their currency in the text, so there is no icon beside them.
    EXPECT_EQ(priceIcon(shop, 1), nullptr);
    EXPECT_EQ(background(shop, 1)->getSpriteFrame(), frame("label.png"));
    EXPECT_EQ(background(shop, 0)->getSpriteFrame(), frame("bar.png")); // the free row

    // Gem rows of the other tabs are priced in gems, with the diamond icon, on "bar.png".
    shop->setCurrentTab(ShopItemLayer::kTabGold);
    EXPECT_EQ(background(shop, 1)->getSpriteFrame(), frame("bar.png"));
    EXPECT_EQ(priceIcon(shop, 1), frame("diamond.png"));

    // A gem pack is bought only with the game server in reach: with no connection the player is
    // told so, and the store is not even started.
    shop->setCurrentTab(ShopItemLayer::kTabGem);
    // Taken before the tap, so that the refused purchase can be shown to have credited nothing.
    const int gems = user()->getCurrentGem();
    tapRow(shop, 1);
    // Gives the connection check time to come back and the dialog time to appear.
    run(0.5);
    EXPECT_EQ(user()->getCurrentGem(), gems);
    PopupLayer* offline = dialog(shop, ShopItemLayer::kDialogNoInternet);
    ASSERT_NE(offline, nullptr);
    EXPECT_EQ(dialogText(offline), "No internet connection!");
    EXPECT_FALSE(InAppPurchaseManager::isStarted());
    // The refusal does not clear the selection; the shop still remembers the row that was tapped.
    EXPECT_EQ(shop->getSelectedRow(), 1);
}

TEST_F(ShopItemLayerTest, GoldForGemsIsOfferedWhenGemsReachThePrice) {
    struct Case {
        int gems;
        int dialogTag;
        const char* text;
    };
    // The row sells 500 gold for 10 gems. Exactly 10 is enough and 9 is one short, which pins the
    // comparison at its edge.
    const Case cases[] = {
        {10, ShopItemLayer::kDialogBuyGold, "Do you want to buy 500 golds by 10 gems"},
        {9, ShopItemLayer::kDialogNotEnoughGem,
         "You dont have enough gem to buy gold. Do you want to buy more gem?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gems);
        // Emptying the balance first makes it exactly the case's number, whatever the profile or
        // the round before left.
        user()->decreaseGem(user()->getCurrentGem());
        user()->increaseGem(c.gems);
        const int gold = user()->getCurrentGold();
        ShopItemLayer* shop = open(ShopItemLayer::kTabGold);
        tapRow(shop, 1);
        PopupLayer* popup = dialog(shop, c.dialogTag);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(dialogText(popup), c.text);
        // OK means something different in each case: it pays for the gold in the first, and moves
        // the shop to the gem tab in the second.
        closeDialog(popup, PopupLayer::kTagOK);
        if (c.dialogTag == ShopItemLayer::kDialogBuyGold) {
            EXPECT_EQ(user()->getCurrentGold(), gold + 500);
            EXPECT_EQ(user()->getCurrentGem(), 0);
            test::restartProfile(); // saved at once
            EXPECT_EQ(user()->getCurrentGold(), gold + 500);
        } else {
            EXPECT_EQ(user()->getCurrentGold(), gold);
            EXPECT_EQ(user()->getCurrentGem(), 9);
            EXPECT_EQ(shop->getCurrentTab(), ShopItemLayer::kTabGem);
        }
        // The next round opens a shop of its own, so this one must not stay in the scene to be
        // drawn or tapped.
        shop->removeFromParent();
    }
}

TEST_F(ShopItemLayerTest, EnergyBoughtWithGemsMayGoAboveFullAndCancelBuysNothing) {
    // Takes away all but 4 energy, so the purchase of 5 must end at 9, with no cut at the full
    // mark.
    user()->decreaseLife(user()->getCurrentLife() - 4);
    user()->increaseGem(3);
    ShopItemLayer* shop = open(ShopItemLayer::kTabEnergy);
    tapRow(shop, 1);
    PopupLayer* popup = dialog(shop, ShopItemLayer::kDialogBuyEnergy);
    EXPECT_EQ(dialogText(popup), "Do you want to buy 5 energy by 3 gems");
    closeDialog(popup, PopupLayer::kTagCancel);
    EXPECT_EQ(user()->getCurrentLife(), 4);
    EXPECT_EQ(user()->getCurrentGem(), 3);

    // The same row is tapped again after the cancel, which also shows that a declined offer does
    // not block the next one.
    tapRow(shop, 1);
    closeDialog(dialog(shop, ShopItemLayer::kDialogBuyEnergy), PopupLayer::kTagOK);
    EXPECT_EQ(user()->getCurrentLife(), 9);
    EXPECT_EQ(user()->getCurrentGem(), 0);
}

TEST_F(ShopItemLayerTest, FreeRowShowsTheCoolDownClockAndComesBackAtZero) {
    // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds, hence the clock text below.
    coolDown(3725);
    ShopItemLayer* shop = open(ShopItemLayer::kTabGold);
    EXPECT_EQ(labelText(piece(shop, 0, ShopItemLayer::kRowPriceText)), "01:02:05");
    EXPECT_EQ(priceIcon(shop, 0), nullptr);
    // The free mark stays during the cool-down; only the movie icon gives way to the clock.
    EXPECT_NE(piece(shop, 0, ShopItemLayer::kRowFree), nullptr);

    // The profile's clock advances once a second (the screen tick beneath does it in the game).
    user()->updateRealTime();
    // The profile has moved on already, but the label changes only when the shop refreshes it, so
    // a second of screen time has to pass.
    run(1.0);
    EXPECT_EQ(labelText(piece(shop, 0, ShopItemLayer::kRowPriceText)), "01:02:04");

    // A tap while the cool-down runs asks for no video.
    tapRow(shop, 0);
    EXPECT_TRUE(sentNamed("playVideoReward").empty());

    // One of the 3725 seconds is gone, so 3724 more updates bring the cool-down to exactly 0.
    for (int i = 0; i < 3724; ++i) {
        user()->updateRealTime();
    }
    run(1.0);
    EXPECT_EQ(priceIcon(shop, 0), frame("movie.png"));
    EXPECT_EQ(labelText(piece(shop, 0, ShopItemLayer::kRowPriceText)), "");
    // More screen time must not bring the clock text back once the icon has returned.
    run(2.0);
    EXPECT_EQ(labelText(piece(shop, 0, ShopItemLayer::kRowPriceText)), "");
}

TEST_F(ShopItemLayerTest, VideosSwitchedOffShowNoClockAndPlayNothing) {
    // The file is encrypted with the content key of the installed settings, the same key the
    // catalogue needs to read it. What matters in it is the daily allowance of 0 videos; the other
    // values only make the configuration complete.
    const std::string& key = GameSettings::shared()->contentKey;
    test::writeFile(
        dir_.file("content/GameConfig.json"),
        Cryptor::encryptAES128(key,
                               R"({"game_speed_normal": 45, "game_speed_time": 60, "add_gold_normal": 2,
                                        "bomb_loading": 10, "game_speed_rate": 0.08, "game_speed_rate_boss": 0.05,
                                        "mini_boss_speed_move": 60.0, "time_down_speed": 5.0,
                                        "time_freeze_speed": 3.5, "show_ads_per_day": 0})",
                               false));
    // The catalogue already loaded would keep its old configuration. Emptying its slot makes the
    // next access build a new one from the file just written, and the profile is restarted after
    // that so it starts from the new values.
    Services::current().slots.catalogue.reset();
    test::restartProfile();
    // Here -1 is a mark for "videos are off", not a number of seconds, so the row must not turn it
    // into a clock.
    ASSERT_EQ(user()->checkCanShowAds(), -1);
    ShopItemLayer* shop = open(ShopItemLayer::kTabGold);
    EXPECT_EQ(labelText(piece(shop, 0, ShopItemLayer::kRowPriceText)), "");
    EXPECT_EQ(priceIcon(shop, 0), nullptr);
    run(2.0);
    EXPECT_EQ(labelText(piece(shop, 0, ShopItemLayer::kRowPriceText)), "");
    // With neither clock nor icon on the row, a tap must still be harmless: no request goes to the
    // host.
    tapRow(shop, 0);
    EXPECT_TRUE(sentNamed("playVideoReward").empty());
}

TEST_F(ShopItemLayerTest, VideoAnswerDecidesTheReward) {
    struct Case {
        const char* name;
        engine::Variant answer;
        bool rewarded;
        const char* dialogText; // empty: no dialog
        const char* tracked;    // label tracked after "On Click", or empty
    };
    // The first answer sets both the error and the reward flag, and the error wins. The last two
    // are malformed: plain text, and a map without the expected keys. Both count as no reward and
    // no error.
    const Case cases[] = {
        {"error", videoResult(true, true), false, "Sorry! Please come back later.", "On Error"},
        {"reward", videoResult(false, true), true, "Congratulations! You earned 2 GEM!", "On Success"},
        {"nothing", videoResult(false, false), false, "", ""},
        {"not a map", engine::Variant("skiped"), false, "", ""},
        {"missing keys", engine::Variant(engine::Variant::Map{{"shown", true}}), false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::restartProfile();
        // Messages and audio calls pile up over the whole test, so both records are emptied to let
        // each case expect exact counts.
        sent_.clear();
        audio_->clearCalls();
        const int gems = user()->getCurrentGem();
        ShopItemLayer* shop = open(ShopItemLayer::kTabGem);
        tapRow(shop, 0);
        // Read after the tap, so the difference checked below comes from the answer alone and not
        // from asking for the video.
        const int videos = user()->getVideoCounter();
        ASSERT_EQ(sentNamed("playVideoReward").size(), 1u);
        EXPECT_EQ(audio_->callsNamed("pauseAllEffects").size(), 1u);
        answerVideo(c.answer);
        EXPECT_EQ(user()->getCurrentGem(), gems + (c.rewarded ? 2 : 0));
        EXPECT_EQ(user()->getVideoCounter(), videos + (c.rewarded ? 1 : 0));
        PopupLayer* popup = dialog(shop, ShopItemLayer::kDialogVideo);
        // Cases without a dialog pass null here and expect an empty text, so one line covers both
        // kinds.
        EXPECT_EQ(dialogText(popup), c.dialogText);
        std::vector<std::string> expected = {"On Click"};
        if (*c.tracked != '\0') {
            expected.push_back(c.tracked);
        }
        EXPECT_EQ(trackedLabels(), expected);
        // The sound paused for the video comes back whatever the answer (a map).
        EXPECT_EQ(audio_->callsNamed("resumeAllEffects").size(), c.answer.isMap() ? 1u : 0u);
        // The reward sound comes with a delay; counting straight after the answer would miss it.
        run(1.1);
        EXPECT_EQ(effectCount("collect_score.mp3"), c.rewarded ? 1u : 0u);
        if (popup != nullptr) {
            closeDialog(popup, PopupLayer::kTagOK);
            // The closed dialog must be gone from the shop, not merely hidden behind it.
            EXPECT_EQ(dialog(shop, ShopItemLayer::kDialogVideo), nullptr);
        }
        shop->removeFromParent();
        step(1.0f / 60);
    }
}

TEST_F(ShopItemLayerTest, RewardGoesToTheTabOfTheRowTappedAndTheVideoIsCounted) {
    ShopItemLayer* shop = open(ShopItemLayer::kTabEnergy);
    // Measured against the energy at the start, so the test does not depend on how much a new
    // profile holds.
    const int life = user()->getCurrentLife();
    tapRow(shop, 0);
    // The player switches tabs while the video plays: the energy row is still the one rewarded.
    tapButton(shop, ShopItemLayer::kTabGold);
    answerVideo(videoResult(false, true));
    EXPECT_EQ(user()->getCurrentLife(), life + 1);
    EXPECT_EQ(dialogText(dialog(shop, ShopItemLayer::kDialogVideo)), "Congratulations! You earned 1 ENERGY!");
    EXPECT_EQ(user()->getVideoCounter(), 1);
    test::restartProfile(); // the video and its time were saved
    EXPECT_EQ(user()->getVideoCounter(), 1);
}

TEST_F(ShopItemLayerTest, OfflineGemPurchaseSaysSoAndBackClosesTheShop) {
    ShopItemLayer* shop = open(ShopItemLayer::kTabGem);
    // Hands the shop a failed connection check directly, so neither a row tap nor a wait is needed
    // to reach the dialog.
    shop->checkInternetDidChecked(false);
    PopupLayer* popup = dialog(shop, ShopItemLayer::kDialogNoInternet);
    EXPECT_EQ(dialogText(popup), "No internet connection!");
    closeDialog(popup, PopupLayer::kTagOK);

    // Closing takes the shop out of the scene, which may drop the last reference to it. This one
    // keeps it alive so its parent can still be read.
    engine::RefPtr<ShopItemLayer> keep(shop);
    tapButton(shop, ShopItemLayer::kTagBack);
    // The shop closes with a delay: it is still attached after 0.2 seconds and detached by 0.5 in
    // all.
    run(0.2);
    EXPECT_EQ(shop->getParent(), scene());
    run(0.3);
    EXPECT_EQ(shop->getParent(), nullptr);
}

} // namespace
} // namespace vexbolt
