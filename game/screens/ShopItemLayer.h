#pragma once

#include <vector>

#include "content/ShopModel.h"
#include "engine/button.h"
#include "engine/input.h"
#include "engine/ref.h"
#include "engine/table_view.h"
#include "engine/value.h"
#include "engine/variant.h"
#include "profile/CheckNetworkDelegate.h"
#include "screens/OverlayLayer.h"
#include "screens/PopupLayerDelegate.h"

namespace engine {
class NineSliceSprite;
class Label;
} // namespace engine

namespace vexbolt {

// The item shop: a black backdrop at alpha 150 that swallows every touch, with a panel
// ("bg_shop_item.png") holding three tabs (gold, energy, gems), the list of the current tab's
// packs and a back button. Gold and energy are bought with gems after a confirmation dialog; a
// free row (price 0) grants its pack for a reward video while `UserManager::checkCanShowAds()`
// allows one, and otherwise shows the wait as a running "%02d:%02d:%02d" clock. Gem packs are
// sold by the in-app store.
//
// The opener creates the shop, calls `setCurrentTab(tab)` and adds it to itself at z-order 99.
class ShopItemLayer : public OverlayLayer,
                      public engine::TableViewDataSource,
                      public engine::TableViewDelegate,
                      public PopupLayerDelegate,
                      public CheckNetworkDelegate,
                      public engine::MenuKeyHandler {
public:
    // Tabs, also the tags of the tab buttons.
    static constexpr int kTabGold = 1;
    static constexpr int kTabEnergy = 2;
    static constexpr int kTabGem = 3;
    static constexpr int kTagBack = 20;
    static constexpr int kZOrder = 99;

    // Dialog tags.
    static constexpr int kDialogNotEnoughGem = 0;
    static constexpr int kDialogBuyGold = 1;
    static constexpr int kDialogBuyEnergy = 2;
    static constexpr int kDialogVideo = 11;
    static constexpr int kDialogNoInternet = 1023;

    // Tags of the pieces of a row.
    static constexpr int kRowAmount = 1;
    static constexpr int kRowPriceText = 2;
    static constexpr int kRowPriceIcon = 3;
    static constexpr int kRowItemIcon = 4;
    static constexpr int kRowFree = 5;
    static constexpr int kRowBackground = 10;
    static constexpr float kRowHeight = 80;

    // Timer keys: the free row's clock (on its text) and the reward sound (on the shop).
    static constexpr const char* kClockKey = "kKeyLoadAds";
    static constexpr const char* kSoundKey = "kKeySound";

    // Null when the panel frame is missing. No tab is shown until `setCurrentTab`.
    static ShopItemLayer* create();
    bool init() override;

    // Shows the packs of `tab` (1 gold, 2 energy, 3 gems) and disables its tab button. Other
    // values are ignored with a log line.
    void setCurrentTab(int tab);
    int getCurrentTab() const { return currentTab_; }
    // Left and Right move to the neighbouring tab as a tap on it would.
    bool menuKeyPressed(engine::KeyCode key) override;
    // Every tab button but the one of `tab` is enabled and bright.
    void setTabEnable(int tab);

    // --- the table of packs ---
    size_t numberOfCellsInTableView(engine::TableView* table) override;
    engine::Size tableCellSizeForIndex(engine::TableView* table, size_t idx) override;
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, size_t idx) override;
    void tableCellTouched(engine::TableView* table, engine::TableViewCell* cell) override;

    // Gold and energy purchases (tags 1, 2) and the not-enough-gems dialog (tag 0, opens the gem
    // tab); every other dialog just closes.
    void popupLayerDidOKClick(PopupLayer* popup) override;
    void popupLayerDidExit(PopupLayer* popup) override;
    // The reachability probe of a gem-pack purchase. Offline: "No internet connection!".
    void checkInternetDidChecked(bool online) override;

    // The reward video's answer: a map with the booleans "error" and "skiped" (a missing key is
    // false; anything but a map is ignored). Error: the apology; "skiped": the pack of the row
    // tapped is granted and the video counted; neither: nothing is granted.
    void onShowAdsCallback(engine::Node* node, const engine::Variant& result);

    engine::NineSliceSprite* getPanel() const { return panel_; }
    engine::TableView* getTableView() const { return table_; }
    const std::vector<engine::Button*>& getTabButtons() const { return tabButtons_; }
    // Index of the row tapped last; -1 before any tap.
    int getSelectedRow() const { return selectedRow_; }

protected:
    ShopItemLayer() = default;
    ~ShopItemLayer() override;

private:
    // The tab buttons' handler: a tap switches to the tab of the button's tag.
    engine::Button::TouchHandler tabHandler();
    ShopModel* rowModel(size_t idx) const;
    void buildRow(engine::TableViewCell* cell, size_t idx);
    void showDialog(const std::string& message, int tag, bool okOnly);
    // Sets the free row's clock text from `seconds` (> 0).
    static void setClockText(engine::Label* label, int seconds);

    engine::NineSliceSprite* panel_ = nullptr; // child
    engine::TableView* table_ = nullptr;       // child of the panel
    std::vector<engine::Button*> tabButtons_;  // children of the panel
    engine::RefPtr<engine::Array> rows_;
    engine::Size rowSize_;
    int currentTab_ = 0;
    int selectedRow_ = -1;
    // The pack and tab of the row tapped last: the dialogs and the video answer act on them even
    // when the tab changed meanwhile.
    engine::RefPtr<ShopModel> selectedModel_;
    int selectedTab_ = 0;
};

} // namespace vexbolt
