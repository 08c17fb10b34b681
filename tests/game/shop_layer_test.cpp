/*
 * Drives the hangar, where each catalogue hero has a page with its health and bomb levels, prices
 * and a buy or use button. A test sets up gold and heroes in the profile, opens the hangar, turns
 * to a page, taps, and answers the dialog found by its tag. It then compares the page with the
 * profile, since a purchase must change both. A page's boxes are looked up again after a purchase
 * instead of reusing a pointer taken before it. Restarting the profile shows what was saved.
 */
#include "screens/ShopLayer.h"

#include <gtest/gtest.h>

#include "engine/page_view.h"
#include "engine/progress_bar.h"
#include "reset_world.h"
#include "screens/HubLayer.h"
#include "screens/ShopItemLayer.h"
#include "shop_screens_fixture.h"

namespace vexbolt {
namespace {

class ShopLayerTest : public test::ShopScreenTest {
protected:
    ShopLayer* open() {
        ShopLayer* hangar = ShopLayer::create();
        EXPECT_NE(hangar, nullptr);
        scene()->addChild(hangar, ShopLayer::kZOrder);
        run(0.5); // the pop-in and the scroll to the hero in use
        return hangar;
    }
    void setGold(int gold) {
        // Gold is drained to 0 before the sum is added, so the balance is exact whatever the
        // player had; tests that sit one coin below a price rely on this.
        user()->decreaseGold(user()->getCurrentGold());
        user()->increaseGold(gold);
    }
    // Gives the player a copy of catalogue hero `id`.
    void own(const char* id) {
        HeroModel* model = ModelManager::getInstance()->modelForHero(id);
        // The copy is made by way of a dictionary, so later changes to the player's hero do not
        // reach the catalogue's model.
        user()->updateUserHero(HeroModel::createFromDictionary(model->getDictionaryFromModel()));
    }
    void turnTo(ShopLayer* hangar, size_t page) {
        hangar->getPageView()->scrollToPage(page);
        // The scroll is animated; half a second lets it finish before the page index is checked.
        run(0.5);
        ASSERT_EQ(hangar->getCurrentPageIndex(), static_cast<int>(page));
    }
    static engine::Node* box(ShopLayer* hangar, int page, int tag) {
        // Looks among the page's direct children, so the tag may name the price bar as well as the
        // health or bomb box.
        return hangar->getPageView()->getPage(static_cast<size_t>(page))->getChildByTag(tag);
    }
    static float barPercent(engine::Node* box) {
        // The bar sits one level down, inside the level frame, and not directly in the box.
        engine::Node* frame = box->getChildByTag(ShopLayer::kBoxLevelFrame);
        return frame->getChildByTag<engine::ProgressBar>(ShopLayer::kBoxLevelBar)->getPercentage();
    }
    static std::string price(engine::Node* box) {
        engine::Node* label = box->getChildByTag(ShopLayer::kBoxPrice);
        // An empty string means the box has no price label, which is how a test sees that no
        // upgrade is offered.
        return label != nullptr ? labelText(label) : std::string();
    }
    static engine::Button* upgradeButton(engine::Node* box, int tag) {
        return box->getChildByTag<engine::Button>(tag);
    }
    static ShopItemLayer* itemShop(engine::Node* hangar) {
        for (engine::Node* child : hangar->getChildren()) {
            if (auto* shop = dynamic_cast<ShopItemLayer*>(child)) {
                return shop;
            }
        }
        return nullptr;
    }
    // Null when the player does not have the hero; the buying test depends on this before the
    // purchase.
    HeroModel* owned(const char* id) { return user()->getUserHeroByID(id); }
};

TEST_F(ShopLayerTest, OpensOnTheHeroInUseWithItsButtonDisabledAndArrowsHiddenAtTheEnds) {
    struct Case {
        const char* current;
        int page;
    };
    // The two ends of the three pages: hero 1 opens page 0, with no left arrow, and hero 3 opens
    // page 2, with no right arrow.
    for (const Case& c : {Case{"1", 0}, Case{"3", 2}}) {
        SCOPED_TRACE(c.current);
        // The hero is given to the player before it is chosen, so the hero in use is one the
        // player owns.
        own(c.current);
        user()->setCurrentHero(c.current);
        ShopLayer* hangar = open();
        EXPECT_EQ(hangar->getPageView()->getPageCount(), 3u);
        EXPECT_EQ(hangar->getCurrentPageIndex(), c.page);
        EXPECT_EQ(hangar->getBuyUseButton()->getTag(), ShopLayer::kButtonInUse);
        EXPECT_FALSE(hangar->getBuyUseButton()->isEnabled());
        EXPECT_EQ(hangar->getLeftArrow()->isVisible(), c.page != 0);
        EXPECT_EQ(hangar->getRightArrow()->isVisible(), c.page != 2);
        // Taken out so that the second round's hangar is the only one in the scene.
        hangar->removeFromParent();
    }
    // Index 0 is the first screen reported in this test, which comes from the first round.
    EXPECT_EQ(sentNamed("trackScreen")[0].params["screenName"].asString(), "HangarLayer");
}

TEST_F(ShopLayerTest, PagesShowLevelsAndThePriceOfTheNextStep) {
    struct Case {
        int page;
        const char* heroPrice; // empty: owned, no price bar
        float health, skill;
        const char* healthPrice; // empty: no upgrade offered
        const char* skillPrice;
        int buyUse;
    };
    // A bar shows 20 percent per level: health 2 gives 40, health 3 gives 60, and 5 bombs give
    // 100. At level 5 there is no next step, so price and button are both missing; with 0 bombs
    // the first step is still for sale.
    const Case cases[] = {
        // Owned first hero: health 2, a full stock of 5 bombs (no bomb for sale).
        {0, "", 40, 100, "300", "", ShopLayer::kButtonInUse},
        // Not owned: the catalogue's levels, health 3 and 2 bombs, upgrades shown but disabled.
        {1, "2,500", 60, 40, "1,300", "30", ShopLayer::kButtonBuy},
        // Health already at 5.
        {2, "4,000", 100, 0, "", "15", ShopLayer::kButtonBuy},
    };
    ShopLayer* hangar = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        turnTo(hangar, static_cast<size_t>(c.page));
        engine::Node* page = hangar->getPageView()->getPage(static_cast<size_t>(c.page));
        engine::Node* bar = page->getChildByTag(ShopLayer::kPagePriceBar);
        EXPECT_EQ(bar != nullptr ? labelText(bar->getChildByTag(ShopLayer::kPriceBarText)) : "", c.heroPrice);
        engine::Node* health = box(hangar, c.page, ShopLayer::kPageHealthBox);
        engine::Node* skill = box(hangar, c.page, ShopLayer::kPageSkillBox);
        EXPECT_FLOAT_EQ(barPercent(health), c.health);
        EXPECT_FLOAT_EQ(barPercent(skill), c.skill);
        EXPECT_EQ(price(health), c.healthPrice);
        EXPECT_EQ(price(skill), c.skillPrice);
        // The table has no field for ownership; an empty hero price stands for it.
        const bool isOwned = *c.heroPrice == '\0';
        for (auto [node, tag] :
             {std::pair{health, ShopLayer::kTagUpgradeHealth}, {skill, ShopLayer::kTagUpgradeSkill}}) {
            engine::Button* up = upgradeButton(node, tag);
            // Button and price come and go together: a box with a price must have a button, and
            // one without must not.
            EXPECT_EQ(up != nullptr, !price(node).empty());
            if (up != nullptr) {
                EXPECT_EQ(up->isEnabled(), isOwned);
            }
        }
        EXPECT_EQ(hangar->getBuyUseButton()->getTag(), c.buyUse);
        // The name is compared by index, which ties the order of the pages to the order of the
        // catalogue.
        EXPECT_EQ(labelText(page->getChildByTag(ShopLayer::kPageName)),
                  ModelManager::getInstance()->getModelArray()->objectAt<HeroModel>(c.page)->getName());
    }
}

TEST_F(ShopLayerTest, BombAfterTwoWereUsedCostsStepThreeAndGoldEqualToThePriceIsEnough) {
    // The first hero starts with 5 bombs, so using 2 leaves 3. That gives a bar of 60 percent and
    // a price of 80, which is also all the gold the player gets.
    owned("1")->useSkill(2);
    // Hands the changed hero back to the profile before the hangar opens and reads it.
    user()->updateUserHero(owned("1"));
    setGold(80);
    ShopLayer* hangar = open();
    engine::Node* skill = box(hangar, 0, ShopLayer::kPageSkillBox);
    EXPECT_FLOAT_EQ(barPercent(skill), 60);
    EXPECT_EQ(price(skill), "80");

    tap(upgradeButton(skill, ShopLayer::kTagUpgradeSkill));
    PopupLayer* popup = dialog(hangar, ShopLayer::kDialogBuyBomb);
    EXPECT_EQ(dialogText(popup), "Do you want to buy more bomb?");
    closeDialog(popup, PopupLayer::kTagOK);
    EXPECT_EQ(user()->getCurrentGold(), 0);
    EXPECT_EQ(owned("1")->getSkill(), 4);
    // The page shows the new level a moment after the dialog closes, not in the same instant.
    run(0.1);
    // The box is fetched again, as the page may have been rebuilt by the purchase. It now shows 4
    // bombs, 80 percent, and the price of the next step.
    skill = box(hangar, 0, ShopLayer::kPageSkillBox);
    EXPECT_FLOAT_EQ(barPercent(skill), 80);
    EXPECT_EQ(price(skill), "90");
    // Refreshing after a purchase must leave the player on the same page.
    EXPECT_EQ(hangar->getCurrentPageIndex(), 0);

    test::restartProfile(); // saved at once
    EXPECT_EQ(owned("1")->getSkill(), 4);
    EXPECT_EQ(user()->getCurrentGold(), 0);
}

TEST_F(ShopLayerTest, HealthUpgradeFromLevelTwoChargesStepTwo) {
    struct Case {
        int gold;
        int dialogTag;
        const char* text;
    };
    // Going from level 2 to 3 costs 300, so 299 is one coin short and 300 is just enough.
    const Case cases[] = {
        {299, ShopLayer::kDialogNotEnoughGold, "You dont have enough gold. Do you want to buy more gold?"},
        {300, ShopLayer::kDialogUpgradeHealth, "Do you want to upgrade health to level 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gold);
        // Each round starts from the profile as saved, and the refused round must have left the
        // level at 2 for the second to upgrade from.
        test::restartProfile();
        setGold(c.gold);
        const int level = owned("1")->getHealth();
        ShopLayer* hangar = open();
        tap(upgradeButton(box(hangar, 0, ShopLayer::kPageHealthBox), ShopLayer::kTagUpgradeHealth));
        PopupLayer* popup = dialog(hangar, c.dialogTag);
        EXPECT_EQ(dialogText(popup), c.text);
        // OK buys the upgrade in one case; in the other it accepts the offer of more gold and
        // opens the item shop.
        closeDialog(popup, PopupLayer::kTagOK);
        if (c.dialogTag == ShopLayer::kDialogUpgradeHealth) {
            EXPECT_EQ(level, 2);
            EXPECT_EQ(owned("1")->getHealth(), 3);
            EXPECT_EQ(user()->getCurrentGold(), 0);
            // After the upgrade, level 3 fills 60 percent of the bar and the box already asks for
            // the following step, 400.
            run(0.1);
            EXPECT_FLOAT_EQ(barPercent(box(hangar, 0, ShopLayer::kPageHealthBox)), 60);
            EXPECT_EQ(price(box(hangar, 0, ShopLayer::kPageHealthBox)), "400");
        } else {
            EXPECT_EQ(owned("1")->getHealth(), 2);
            EXPECT_EQ(user()->getCurrentGold(), 299);
            // The item shop is added on top of the hangar as its child, opened on the tab that
            // sells what was lacking.
            ShopItemLayer* shop = itemShop(hangar);
            ASSERT_NE(shop, nullptr);
            EXPECT_EQ(shop->getCurrentTab(), ShopItemLayer::kTabGold);
        }
        hangar->removeFromParent();
    }
}

TEST_F(ShopLayerTest, BuyingAHeroThenPuttingItIntoUse) {
    // One coin less than the hero's price of 2,500, so the first attempt must be refused.
    setGold(2499);
    ShopLayer* hangar = open();
    turnTo(hangar, 1);
    tap(hangar->getBuyUseButton());
    PopupLayer* popup = dialog(hangar, ShopLayer::kDialogNotEnoughGold);
    EXPECT_EQ(dialogText(popup), "You dont have enough gold to buy this Hero. Do you want to buy more gold?");
    closeDialog(popup, PopupLayer::kTagCancel);
    // Cancelling the offer must not open the item shop, unlike OK in the health test.
    EXPECT_EQ(itemShop(hangar), nullptr);
    EXPECT_EQ(owned("2"), nullptr);

    // The hangar stays open while the gold changes, so the next tap has to judge by the balance at
    // that moment.
    setGold(2500);
    tap(hangar->getBuyUseButton());
    popup = dialog(hangar, ShopLayer::kDialogBuyHero);
    EXPECT_EQ(dialogText(popup), "Do you want to buy this Hero?");
    closeDialog(popup, PopupLayer::kTagOK);
    EXPECT_EQ(user()->getCurrentGold(), 0);
    ASSERT_NE(owned("2"), nullptr);
    // Levels 3 and 2 are the ones the page showed before the purchase: a bought hero starts with
    // the catalogue's values.
    EXPECT_EQ(owned("2")->getHealth(), 3);
    EXPECT_EQ(owned("2")->getSkill(), 2);
    // The player's hero is a copy: upgrading it leaves the catalogue as it is.
    EXPECT_NE(owned("2"), ModelManager::getInstance()->modelForHero("2"));
    // Buying does not switch heroes. The first stays in use, and the button on this page turns
    // from buying to using.
    EXPECT_EQ(user()->getCurrentHero(), "1");
    EXPECT_EQ(hangar->getCurrentPageIndex(), 1);
    EXPECT_EQ(hangar->getBuyUseButton()->getTag(), ShopLayer::kButtonUse);
    EXPECT_TRUE(hangar->getBuyUseButton()->isEnabled());
    EXPECT_EQ(box(hangar, 1, ShopLayer::kPagePriceBar), nullptr);
    EXPECT_TRUE(
        upgradeButton(box(hangar, 1, ShopLayer::kPageHealthBox), ShopLayer::kTagUpgradeHealth)->isEnabled());

    // The button is asked for again, since it now has another tag and another effect than at the
    // purchase.
    tap(hangar->getBuyUseButton());
    run(0.5);
    EXPECT_EQ(user()->getCurrentHero(), "2");
    EXPECT_EQ(hangar->getBuyUseButton()->getTag(), ShopLayer::kButtonInUse);
    EXPECT_FALSE(hangar->getBuyUseButton()->isEnabled());

    test::restartProfile(); // both the hero and the choice survive a restart
    EXPECT_NE(owned("2"), nullptr);
    EXPECT_EQ(user()->getCurrentHero(), "2");
}

TEST_F(ShopLayerTest, PageTurnsOnlyAfterADragOfMoreThanThirtyPercent) {
    ShopLayer* hangar = open();
    engine::PageView* pages = hangar->getPageView();
    const float width = pages->getContentSize().width;
    // Starts at the middle of the page's width, so even the longer drag, 35 percent to the left,
    // ends within the page.
    const engine::Vec2 start =
        pages->convertToWorldSpace({0.5f * width, 0.6f * pages->getContentSize().height});
    auto drag = [&](float fraction) {
        engine::InputDispatcher& input = stage().getInput();
        input.touchBegan(start);
        // The finger moves in four equal parts, one per frame, so the view sees a drag and not a
        // jump. For 0.25 the offsets are 6.25, 12.5, 18.75 and 25 percent of the width.
        for (int i = 1; i <= 4; ++i) {
            input.touchMoved({start.x - fraction * width * static_cast<float>(i) / 4, start.y});
            step(1.0f / 60);
        }
        input.touchEnded({start.x - fraction * width, start.y});
        // After release the view either springs back or goes on to the next page, and the index is
        // read once that has settled.
        run(0.5);
    };
    // The two drags lie on either side of the 30 percent limit: the first falls back to page 0,
    // the second reaches page 1.
    drag(0.25f);
    EXPECT_EQ(hangar->getCurrentPageIndex(), 0);
    drag(0.35f);
    EXPECT_EQ(hangar->getCurrentPageIndex(), 1);
    EXPECT_TRUE(hangar->getLeftArrow()->isVisible());
    EXPECT_EQ(hangar->getBuyUseButton()->getTag(), ShopLayer::kButtonBuy);

    // From page 1 the right arrow leads to the last page, where it hides itself, and the left
    // arrow leads back.
    tap(hangar->getRightArrow());
    run(0.5);
    EXPECT_EQ(hangar->getCurrentPageIndex(), 2);
    EXPECT_FALSE(hangar->getRightArrow()->isVisible());
    tap(hangar->getLeftArrow());
    run(0.5);
    EXPECT_EQ(hangar->getCurrentPageIndex(), 1);
}

TEST_F(ShopLayerTest, StatusBarOpensTheItemShopAndBackTellsTheDelegate) {
    // Counts the calls, so the test can tell a delegate told once from one told twice or not at
    // all.
    struct Delegate : ShopLayerDelegate {
        int exits = 0;
        void shopLayerDidExit(ShopLayer*) override { ++exits; }
    } delegate;
    ShopLayer* hangar = open();
    hangar->setDelegate(&delegate);
    ASSERT_NE(hangar->getHub(), nullptr);
    // The gem button in the status bar leads straight to the gem tab of the item shop.
    tapButton(hangar->getHub(), HubLayer::kTagGem);
    ShopItemLayer* shop = itemShop(hangar);
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->getCurrentTab(), ShopItemLayer::kTabGem);
    // The item shop is removed before the hangar's own back button is tapped, so that it cannot
    // take the touch.
    shop->removeFromParent();

    // Holds the hangar past its removal from the scene, so that its parent can be read at the end.
    engine::RefPtr<ShopLayer> keep(hangar);
    tap(find<engine::Button>(hangar, ShopLayer::kTagBack));
    // The delegate hears of the exit only when closing is complete: not yet after 0.3 seconds, and
    // once by 0.5, when the hangar has left the scene.
    run(0.3);
    EXPECT_EQ(delegate.exits, 0);
    run(0.2);
    EXPECT_EQ(delegate.exits, 1);
    EXPECT_EQ(hangar->getParent(), nullptr);
}

} // namespace
} // namespace vexbolt
