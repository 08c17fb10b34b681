#pragma once

#include <optional>

#include "content/HeroModel.h"
#include "engine/button.h"
#include "screens/HubLayerDelegate.h"
#include "screens/OverlayLayer.h"
#include "screens/PopupLayerDelegate.h"
#include "screens/ShopLayerDelegate.h"

namespace engine {
class NineSliceSprite;
class PageView;
} // namespace engine

namespace vexbolt {

class HubLayer;
class ShopItemLayer;

// The hangar: every catalogue hero on a page of a horizontally paged view, with its figure, name,
// health level and bomb stock (0 to 5 each, as bars) and the gold prices of the next health level
// and the next bomb. The player buys heroes, puts an owned one into use, raises the health of an
// owned hero and buys bombs for it, each after a confirmation dialog; short of gold, the dialog
// offers the gold tab of the item shop. Every purchase is saved and pushed to the server at once.
// It carries its own status bar and swallows every touch while shown.
//
// The opener creates it and adds it at z-order 99.
class ShopLayer : public OverlayLayer, public PopupLayerDelegate, public HubLayerDelegate {
public:
    static constexpr int kZOrder = 99;
    // Highest health level and bomb stock.
    static constexpr int kMaxLevel = 5;

    // Arrows.
    static constexpr int kTagLeftArrow = 1;
    static constexpr int kTagRightArrow = 2;
    static constexpr int kTagBack = 30;
    // States of the buy/use button, which are also its tag.
    static constexpr int kButtonInUse = 0;
    static constexpr int kButtonUse = 1;
    static constexpr int kButtonBuy = 2;
    // Upgrade buttons of a page (in the health and the bomb box).
    static constexpr int kTagUpgradeHealth = 1;
    static constexpr int kTagUpgradeSkill = 2;

    // Pieces of a page: the price bar of a hero not owned, the name, the figure, the two boxes;
    // inside a box the level bar, its frame and the price of the next step.
    static constexpr int kPagePriceBar = 100;
    static constexpr int kPageName = 101;
    static constexpr int kPageFigure = 102;
    static constexpr int kPageHealthBox = 103;
    static constexpr int kPageSkillBox = 104;
    static constexpr int kBoxLevelBar = 201;
    static constexpr int kBoxLevelFrame = 202;
    static constexpr int kBoxPrice = 203;
    static constexpr int kPriceBarText = 204;

    // Dialog tags.
    static constexpr int kDialogNotEnoughGold = 0;
    static constexpr int kDialogUpgradeHealth = 1;
    static constexpr int kDialogBuyBomb = 2;
    static constexpr int kDialogBuyHero = -11;

    // Timer key of the scroll to the current page after the pages were rebuilt.
    static constexpr const char* kReloadKey = "kKeyReloadPageView";
    // A page turns when dragged further than this fraction of the view's width.
    static constexpr float kPageTurnThreshold = 0.3f;

    // What differs between the health box and the bomb box of a page (defined with the layout).
    struct BoxStyle;

    // Null when the panel frame is missing.
    static ShopLayer* create();
    bool init() override;

    ShopLayerDelegate* getDelegate() const { return delegate_; }
    void setDelegate(ShopLayerDelegate* delegate) { delegate_ = delegate; }

    // Rebuilds every page from the catalogue and the player's heroes; with `selectCurrent` the
    // page of the hero in use becomes the current page. Then scrolls to the current page, which
    // refreshes the arrows and the buy/use button.
    void reloadPageViewData(bool selectCurrent);
    // Opens the item shop on `tab` (1 gold, 2 energy, 3 gems) over the hangar.
    ShopItemLayer* openShopTab(int tab);

    void popupLayerDidExit(PopupLayer* popup) override;
    void popupLayerDidOKClick(PopupLayer* popup) override;
    void hubLayerDidOpenShop(HubLayer* hub, int tab) override;

    // Shown: pops the panel in (unless it is already leaving).
    void onEnter() override;

    engine::NineSliceSprite* getPanel() const { return panel_; }
    engine::PageView* getPageView() const { return pageView_; }
    engine::Button* getBuyUseButton() const { return buyUseButton_; }
    engine::Button* getLeftArrow() const { return leftArrow_; }
    engine::Button* getRightArrow() const { return rightArrow_; }
    HubLayer* getHub() const { return hub_; }
    int getCurrentPageIndex() const { return currentPage_; }

protected:
    ShopLayer() = default;

private:
    // The page view's listener: refreshes the arrows and the buy/use button.
    void pageviewCallBack();
    // Shows the arrows and the buy/use button for `page`, which becomes the current page.
    void refreshControls(int page);
    // Taps on the arrows, buy/use, an upgrade and back (after the click).
    void onClickNarrow(engine::Button* sender);
    void onClickBuyUse(engine::Button* sender);
    void onClickUpgrade(engine::Button* sender);
    void onClickBack();

    engine::Node* buildPage(HeroModel* model, HeroModel* owned, size_t index, bool selectCurrent);
    void buildBox(engine::Node* box, const BoxStyle& style, int level, std::optional<int> price,
                  bool upgradable, int tag);
    // The catalogue hero of the current page, or null.
    HeroModel* pageModel() const;
    void showDialog(const std::string& message, int tag);
    // Gold price of raising `stat` ("health" or "skill") from `level`; none at the top level or
    // when the catalogue has no such step.
    static std::optional<int> upgradePrice(const HeroModel* model, int level, const char* stat);

    ShopLayerDelegate* delegate_ = nullptr;
    engine::NineSliceSprite* panel_ = nullptr; // child
    engine::PageView* pageView_ = nullptr;     // children of the panel
    engine::Button* buyUseButton_ = nullptr;
    engine::Button* leftArrow_ = nullptr;
    engine::Button* rightArrow_ = nullptr;
    HubLayer* hub_ = nullptr;
    int currentPage_ = 0;
};

} // namespace vexbolt
