/*
 * Builds a panel with three tabs and a table of packs, and lets a tap on a row start a gem
 * purchase, a reward video or a store purchase. Choosing a tab copies its packs into rows_ and
 * reloads the table, which asks back for the row count, the size and the cells. A tap stores the
 * pack and its tab, then opens a dialog, a video or a network check. The answer arrives later in a
 * callback that works from the stored pack, not from the rows on display. Until setCurrentTab is
 * called, rows_ is empty.
 */
#include "screens/ShopItemLayer.h"

#include <cstdio>
#include <string>

#include "content/GameUtils.h"
#include "content/ModelManager.h"
#include "engine/action.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/nine_slice.h"
#include "engine/sprite.h"
#include "engine/stage.h"
#include "profile/CheckNetwork.h"
#include "profile/UserManager.h"
#include "screens/PopupLayer.h"
#include "screens/ScreenFit.h"
#include "screens/ScreenKit.h"
#include "services/AdsManager.h"
#include "services/InAppPurchaseManager.h"
#include "services/SoundManager.h"
#include "services/Tracking.h"

namespace vexbolt {
namespace {

constexpr engine::Color4B kBackdrop{0, 0, 0, 150};

// Ties a tab number to its two button pictures and to the icon drawn in the rows of that tab.
struct TabInfo {
    int tab;
    const char* onImage;
    const char* offImage;
    const char* rowIcon;
};

// init picks the buttons by position in this table (0 gold, 1 energy, 2 gems) when it lays them
// out, so a new order here would swap their places on the panel.
constexpr TabInfo kTabs[] = {
    {ShopItemLayer::kTabGold, "gold_on.png", "gold_off.png", "gold.png"},
    {ShopItemLayer::kTabEnergy, "enertry_on.png", "enertry_off.png", "life limit.png"},
    {ShopItemLayer::kTabGem, "gem_on.png", "gem_off.png", "diamond.png"},
};

// Null for a number outside the table, such as the 0 that currentTab_ holds before the first
// setCurrentTab; buildRow then leaves the cell empty.
const TabInfo* tabInfo(int tab) {
    for (const TabInfo& info : kTabs) {
        if (info.tab == tab) {
            return &info;
        }
    }
    return nullptr;
}

// The null for an unknown tab is what setCurrentTab tests to reject it before it changes anything.
engine::Array* packsOfTab(int tab) {
    ModelManager* models = ModelManager::getInstance();
    switch (tab) {
    case ShopItemLayer::kTabGold:
        return models->getShopGoldModelArray();
    case ShopItemLayer::kTabEnergy:
        return models->getShopEnegyModelArray();
    case ShopItemLayer::kTabGem:
        return models->getShopGemModelArray();
    default:
        return nullptr;
    }
}

// Prices in gems are whole numbers.
int gemPrice(const ShopModel* model) {
    // The cast drops any fraction, so 4.99 would count as 4. The row text, the affordability test
    // and the deduction all go through here and therefore agree.
    return static_cast<int>(model->getRealPrice());
}

bool isFreeRow(const ShopModel* model) {
    // Only a price of exactly zero marks a free row; 0.01 is already a paid one. This holds on all
    // three tabs, so the gem tab can have a free row too.
    return model->getRealPrice() == 0.0f;
}

// Text beyond 159 characters is cut, and the result is still terminated. A pattern with a single
// %d may be given any second number, because snprintf ignores surplus arguments.
std::string format(const char* pattern, int a, int b) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

// A sprite of the named frame, or, for a row without such an icon (no name), an empty one that
// draws nothing and has no size.
engine::Sprite* spriteOrEmpty(const char* frame) {
    return frame != nullptr ? createSprite(frame) : engine::Sprite::create();
}

// The shop's texts stand on light pictures: dark navy keeps them readable.
constexpr engine::Color4B kTextColor{38, 48, 92, 255};

// A label in the shop's font; falls back to the system font so a row never loses its text.
engine::Label* makeLabel(const std::string& text, float size, std::string_view font = kScreenFont) {
    engine::Label* label = createLabel(text, size, engine::TextAlign::Left, 0, font);
    if (label != nullptr) {
        label->setTextColor(kTextColor);
    }
    // A null label is handed on unchanged, so each caller has to test for it.
    return label;
}

} // namespace

ShopItemLayer* ShopItemLayer::create() {
    auto* layer = new ShopItemLayer();
    return engine::createWithInit(layer, layer->init());
}

bool ShopItemLayer::init() {
    engine::Stage& stage = engine::Stage::instance();
    const engine::Size visible = stage.getVisibleSize();
    const engine::Vec2 origin = stage.getVisibleOrigin();
    if (!initOverlay(kBackdrop)) {
        return false;
    }
    // Created before anything can ask for rows: setCurrentTab and rowModel use rows_ without a
    // null test.
    rows_ = engine::Array::create();

    // Tested first because the code below uses the panel without a null test and places everything
    // by the size of this frame.
    if (!hasArt("bg_shop_item.png")) {
        engine::logError("ShopItemLayer: no panel frame bg_shop_item.png; the item shop is not shown");
        return false;
    }
    engine::NineSliceSprite* panel = createNineSlice("bg_shop_item.png");
    panel->setContentSize(panel->getSpriteFrame()->getOriginalSize());
    panel->setAnchorPoint({0.5f, 0.5f});
    panel->setPosition(origin.x + 0.5f * visible.width, origin.y + 0.5f * visible.height);
    addChild(panel);
    panel_ = panel;
    // The children are placed by fractions of this size. On a panel 800 high the tab row is
    // centred at 0.865 * 800 = 692.
    const engine::Size size = panel->getContentSize();

    if (engine::Label* title = makeLabel("SHOP", 40, kDisplayFont)) {
        title->setAnchorPoint({0.5f, 1.0f});
        title->setPosition(0.5f * size.width, 0.97f * size.height);
        panel->addChild(title);
    }

    // Tab buttons: energy in the middle, gold to its left, gems to its right.
    engine::Button* buttons[3] = {};
    for (int i = 0; i < 3; ++i) {
        // The tab shown is drawn bright (its "on" picture, as the held look), the others dim.
        buttons[i] = createButton(kTabs[i].offImage, kTabs[i].onImage, kTabs[i].onImage);
        // A tab without its pictures is left out: its slot stays null, which the layout below
        // tests, and tabButtons_ holds no null entries, so loops over it need no test.
        if (buttons[i] == nullptr) {
            continue;
        }
        // The tag carries the tab number; tabHandler, setTabEnable and menuKeyPressed all read it
        // back.
        buttons[i]->setTag(kTabs[i].tab);
        buttons[i]->setTouchHandler(tabHandler());
        panel->addChild(buttons[i]);
        tabButtons_.push_back(buttons[i]);
    }
    engine::Button* gold = buttons[0];
    engine::Button* energy = buttons[1];
    engine::Button* gem = buttons[2];
    const engine::Vec2 centre(0.5f * size.width, 0.865f * size.height);
    // The side tabs touch the edges of the energy button. With the centre at x 300 and a width of
    // 160, gold ends at 220 and gems start at 380. Without an energy button the half width is 0
    // and the two meet in the centre.
    const float energyHalf = energy != nullptr ? 0.5f * energy->getContentSize().width : 0;
    if (energy != nullptr) {
        energy->setAnchorPoint({0.5f, 0.5f});
        energy->setPosition(centre);
    }
    if (gold != nullptr) {
        gold->setAnchorPoint({1.0f, 0.5f});
        gold->setPosition(centre.x - energyHalf, centre.y);
    }
    if (gem != nullptr) {
        gem->setAnchorPoint({0.0f, 0.5f});
        gem->setPosition(centre.x + energyHalf, centre.y);
    }

    // Stays 0 when there is no back button, and the table then takes over that space.
    float backHeight = 0;
    auto backHandler = tapHandler([this](engine::Button*) { close(panel_, popOut); });
    if (engine::Button* back = addButton(panel, "bt_back.png", kTagBack, backHandler)) {
        back->setAnchorPoint({0.5f, 0.0f});
        back->setPosition(0.5f * size.width, 0.05f * size.height);
        back->setKeyRole(engine::Button::KeyRole::Cancel);
        backHeight = back->getContentSize().height;
    }

    // Set before the table is created, since the table gets its row size from this field through
    // tableCellSizeForIndex.
    rowSize_ = engine::Size(0.9f * size.width, kRowHeight);
    // The back button's height is taken off the table's height and added to its bottom edge, so
    // the top stays at 0.80 of the panel. With a panel 800 high and a button of 80, the table
    // starts at 128, is 512 high and ends at 640, below the tabs.
    engine::TableView* table =
        engine::TableView::create(this, engine::Size(size.width, 0.74f * size.height - backHeight));
    table->setDelegate(this);
    table->setPosition(0, 0.06f * size.height + backHeight);
    panel->addChild(table);
    table_ = table;
    // The panel and its tabs are drawn for 640 units; a narrower screen shows them smaller.
    keepX(panel, 0.5f);
    keepFitting(panel);
    return true;
}

// CheckNetwork is shared and may still point here after a gem-pack tap, so the pointer is cleared
// before the shop goes. The comparison leaves another object's registration in place.
ShopItemLayer::~ShopItemLayer() {
    CheckNetwork* network = CheckNetwork::getInstance();
    if (network->getDelegate() == this) {
        network->setDelegate(nullptr);
    }
}

void ShopItemLayer::setCurrentTab(int tab) {
    engine::Array* packs = packsOfTab(tab);
    if (packs == nullptr) {
        engine::logWarning("ShopItemLayer: no tab " + std::to_string(tab) + "; the shop stays as it is");
        return;
    }
    currentTab_ = tab;
    rows_->clear();
    for (size_t i = 0; i < packs->count(); ++i) {
        // Entries that come back null are skipped, so a row index counts positions in rows_ and
        // may differ from the position in the source array.
        if (auto* pack = packs->objectAt<ShopModel>(i)) {
            rows_->add(pack);
        }
    }
    // Reloads only after currentTab_ and rows_ are both set, because buildRow reads the two
    // together.
    table_->reloadData();
    setTabEnable(tab);
}

// With tab 2, the buttons tagged 1 and 3 are enabled and the one tagged 2 is disabled. A number
// that matches no button enables them all.
void ShopItemLayer::setTabEnable(int tab) {
    for (engine::Button* button : tabButtons_) {
        const bool other = button->getTag() != tab;
        button->setEnabled(other);
        button->setBright(other);
    }
}

size_t ShopItemLayer::numberOfCellsInTableView(engine::TableView* table) {
    (void)table;
    return rows_ ? rows_->count() : 0;
}

engine::Size ShopItemLayer::tableCellSizeForIndex(engine::TableView* table, size_t idx) {
    (void)table;
    (void)idx;
    return rowSize_;
}

// Null for an index past the end; buildRow and tableCellTouched both stop on it.
ShopModel* ShopItemLayer::rowModel(size_t idx) const {
    return idx < rows_->count() ? rows_->objectAt<ShopModel>(idx) : nullptr;
}

engine::TableViewCell* ShopItemLayer::tableCellAtIndex(engine::TableView* table, size_t idx) {
    // Every request builds the row anew (its icons and clock depend on the video window now); a
    // queued cell is only reused as an empty shell, so the queue does not grow.
    engine::TableViewCell* cell = table->dequeueCell();
    if (cell != nullptr) {
        // Without this the new row would be added on top of the pieces of the old one.
        cell->removeAllChildren(true);
    } else {
        cell = engine::TableViewCell::create();
    }
    cell->setTag(static_cast<int>(idx));
    cell->setContentSize(rowSize_);
    buildRow(cell, idx);
    return cell;
}

// 3725 seconds give "01:02:05". Hours are not wrapped into days, so 100 hours read "100:00:00".
void ShopItemLayer::setClockText(engine::Label* label, int seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
    label->setString(text);
}

// The order of the pieces matters: the price text is placed from the price icon's left edge, and
// the free mark from the amount's right edge. A missing background or label ends the build early
// and leaves the cell with what it has so far.
void ShopItemLayer::buildRow(engine::TableViewCell* cell, size_t idx) {
    ShopModel* model = rowModel(idx);
    const TabInfo* info = tabInfo(currentTab_);
    if (model == nullptr || info == nullptr) {
        return;
    }
    const bool free = isFreeRow(model);
    // A free row on the gem tab does not count as a gem pack here and gets the same background as
    // gold and energy rows.
    const bool gemPack = currentTab_ == kTabGem && !free;
    // 0 means a video can be shown now, a positive value is the wait in seconds and a negative one
    // means no videos. Paid rows do not ask and keep 0.
    const int wait = free ? UserManager::getInstance()->checkCanShowAds() : 0;

    engine::NineSliceSprite* background = createNineSlice(gemPack ? "label.png" : "bar.png");
    if (background == nullptr) {
        return;
    }
    background->setContentSize(rowSize_);
    background->setAnchorPoint({0.5f, 0.5f});
    background->setPosition(25 + 0.5f * rowSize_.width, 0.5f * rowSize_.height);
    cell->addChild(background, 0, kRowBackground);
    const engine::Size bg = background->getContentSize();
    const float middle = 0.5f * bg.height;

    // A free row shows the film icon only when a video is ready. Gold and energy rows show a
    // diamond because they cost gems; a paid gem pack has no icon, as its text names the currency.
    const char* priceIconFrame = nullptr;
    if (free) {
        priceIconFrame = wait == 0 ? "movie.png" : nullptr;
    } else if (currentTab_ != kTabGem) {
        priceIconFrame = "diamond.png";
    }
    engine::Sprite* priceIcon = spriteOrEmpty(priceIconFrame);
    priceIcon->setAnchorPoint({1.0f, 0.5f});
    priceIcon->setPosition(bg.width - 10, middle);
    background->addChild(priceIcon, 0, kRowPriceIcon);

    engine::Sprite* itemIcon = spriteOrEmpty(info->rowIcon);
    itemIcon->setAnchorPoint({0.0f, 0.5f});
    itemIcon->setPosition(0.4f * bg.width, middle);
    background->addChild(itemIcon, 0, kRowItemIcon);

    engine::Label* amount = makeLabel(GameUtils::formatThousandSeparator(model->getRealValue()), 26);
    if (amount == nullptr) {
        return;
    }
    amount->setAnchorPoint({0.0f, 0.5f});
    amount->setPosition(20, middle);
    background->addChild(amount, 0, kRowAmount);

    std::string priceText;
    if (!free) {
        if (currentTab_ == kTabGem) {
            char text[48];
            std::snprintf(text, sizeof text, "%.02f USD", static_cast<double>(model->getRealPrice()));
            priceText = text;
        } else {
            priceText = GameUtils::formatThousandSeparator(gemPrice(model));
        }
    }
    // A free row has an empty text here but still needs the label, because the clock below writes
    // into it.
    engine::Label* price = makeLabel(priceText, free ? 24 : 26);
    if (price == nullptr) {
        return;
    }
    price->setAnchorPoint({1.0f, 0.5f});
    // On a background 540 wide the icon ends at 530. A 40 wide icon puts the end of the text at
    // 485; an empty sprite has width 0 and lets it move to 525.
    price->setPosition(priceIcon->getPositionX() - priceIcon->getContentSize().width - 5, middle);
    background->addChild(price, 0, kRowPriceText);

    if (!free) {
        return;
    }
    if (engine::Sprite* freeMark = createSprite("free.png")) {
        freeMark->setAnchorPoint({0.0f, 0.5f});
        freeMark->setPosition(amount->getPositionX() + amount->getContentSize().width + 30, middle);
        background->addChild(freeMark, 0, kRowFree);
    }
    // The clock runs only for a wait in seconds; videos switched off (-1) show no clock.
    if (wait > 0) {
        // Fills in the time at once, so the text is not blank until the first tick a second later.
        setClockText(price, wait);
        // The timer sits on the label it updates and asks for the wait anew on each tick instead
        // of counting down itself.
        price->schedule(
            [this, price](float) {
                const int seconds = UserManager::getInstance()->checkCanShowAds();
                if (seconds == 0) {
                    // The rebuilt row finds a wait of 0, so it shows the film icon and starts no
                    // new clock.
                    table_->reloadData();
                } else if (seconds > 0) {
                    setClockText(price, seconds);
                }
            },
            1.0f, kClockKey);
    }
}

void ShopItemLayer::showDialog(const std::string& message, int tag, bool okOnly) {
    // The qualified name is needed because this method hides the free function of the same name.
    // The tag is what popupLayerDidOKClick later reads to tell the dialogs apart.
    vexbolt::showDialog(this, this, message, tag, okOnly);
}

void ShopItemLayer::tableCellTouched(engine::TableView* table, engine::TableViewCell* cell) {
    (void)table;
    if (cell == nullptr || isClosing()) {
        return;
    }
    ShopModel* model = rowModel(cell->getIdx());
    if (model == nullptr) {
        return;
    }
    // Stored before any branch, since the dialog, the video and the network check all answer
    // later. selectedModel_ holds its own reference, so the pack outlives a rows_->clear() from a
    // tab change.
    selectedRow_ = static_cast<int>(cell->getIdx());
    selectedModel_ = model;
    selectedTab_ = currentTab_;
    UserManager* user = UserManager::getInstance();

    if (isFreeRow(model)) {
        // Covers both a running wait and videos switched off; the tap then does nothing beyond
        // marking the row as selected.
        if (user->checkCanShowAds() != 0) {
            return;
        }
        // Paired with resumeAll in onShowAdsCallback.
        SoundManager::sharedManager()->pauseAll();
        if (currentTab_ == kTabGem) {
            Tracking::trackEvent("ADS", "PlayVideoReward", "On Click");
        }
        // The function captures nothing and gets the shop back as its target; the cast drops the
        // answer if the target is not a shop.
        AdsManager::getInstance()->showVideoAdsReward(
            [](engine::Node* target, const engine::Variant& value) {
                if (auto* shop = dynamic_cast<ShopItemLayer*>(target)) {
                    shop->onShowAdsCallback(target, value);
                }
            },
            this);
        return;
    }

    const int price = gemPrice(model);
    const int amount = model->getRealValue();
    // Having exactly the price is enough. Only the gold and energy cases use this result. No gems
    // are taken here; that happens when the dialog is confirmed.
    const bool affordable = user->getCurrentGem() >= price;
    switch (currentTab_) {
    case kTabGold:
        if (affordable) {
            showDialog(format("Do you want to buy %d golds by %d gems", amount, price), kDialogBuyGold,
                       false);
        } else {
            showDialog("You dont have enough gem to buy gold. Do you want to buy more gem?",
                       kDialogNotEnoughGem, false);
        }
        break;
    case kTabEnergy:
        if (affordable) {
            showDialog(format("Do you want to buy %d energy by %d gems", amount, price), kDialogBuyEnergy,
                       false);
        } else {
            showDialog("You dont have enough gem to buy energy. Do you want to buy more gem?",
                       kDialogNotEnoughGem, false);
        }
        break;
    case kTabGem: {
        // A gem pack is bought for money: only once the game server is known to be reachable.
        CheckNetwork* network = CheckNetwork::getInstance();
        // Registered before the check starts, because the answer is delivered to the delegate.
        network->setDelegate(this);
        network->checkInternet();
        break;
    }
    default:
        break;
    }
}

void ShopItemLayer::checkInternetDidChecked(bool online) {
    (void)online;
    // The decision uses the state stored in CheckNetwork, not the argument.
    if (!CheckNetwork::getInstance()->getisNetAvailable()) {
        showDialog("No internet connection!", kDialogNoInternet, true);
        return;
    }
    // The selection may have changed while the check ran: after a tap on a gold row selectedTab_
    // is no longer the gem tab, and no purchase is started.
    if (selectedModel_ && selectedTab_ == kTabGem && !isClosing()) {
        InAppPurchaseManager::getInstance()->buyItem(selectedModel_->getItemID());
    }
}

void ShopItemLayer::popupLayerDidOKClick(PopupLayer* popup) {
    if (popup == nullptr) {
        return;
    }
    const int tag = popup->getTag();
    if (tag == kDialogNotEnoughGem) {
        setCurrentTab(kTabGem);
        return;
    }
    // Lets only the two purchase dialogs through, so confirming the video or the no-connection
    // message changes nothing.
    if ((tag != kDialogBuyGold && tag != kDialogBuyEnergy) || !selectedModel_) {
        return;
    }
    UserManager* user = UserManager::getInstance();
    if (tag == kDialogBuyGold) {
        user->increaseGold(selectedModel_->getRealValue());
    } else {
        user->increaseLife(selectedModel_->getRealValue());
    }
    // For a pack of 500 gold at 5 gems, gold has just risen by 500 and gems now fall by 5. Saving
    // and pushing come last so that both changes are included.
    user->decreaseGem(gemPrice(selectedModel_.get()));
    user->saveLocalData();
    user->pushUserDataToServer();
}

void ShopItemLayer::popupLayerDidExit(PopupLayer* popup) {
    (void)popup;
}

void ShopItemLayer::onShowAdsCallback(engine::Node* node, const engine::Variant& result) {
    (void)node;
    if (!result.isMap()) {
        engine::logWarning("ShopItemLayer: the reward-video answer is not a map; ignored");
        return;
    }
    SoundManager* sound = SoundManager::sharedManager();
    // The sound was paused for the video; it comes back whatever the answer, so a failed or
    // unrewarded video does not leave the game silent.
    sound->resumeAll();
    if (result["error"].asBool(false)) {
        showDialog("Sorry! Please come back later.", kDialogVideo, true);
        Tracking::trackEvent("ADS", "PlayVideoReward", "On Error");
        return;
    }
    // Ends without a dialog when no reward is due or no row was ever tapped.
    if (!result["skiped"].asBool(false) || !selectedModel_) {
        return;
    }
    UserManager* user = UserManager::getInstance();
    const int amount = selectedModel_->getRealValue();
    const char* pattern = nullptr;
    // Uses the tab of the tapped row, not the one on display: a video started from the gem tab
    // still pays gems if the player has moved to gold meanwhile.
    switch (selectedTab_) {
    case kTabGem:
        user->increaseGem(amount);
        pattern = "Congratulations! You earned %d GEM!";
        break;
    case kTabEnergy:
        user->increaseLife(amount);
        pattern = "Congratulations! You earned %d ENERGY!";
        break;
    case kTabGold:
        user->increaseGold(amount);
        pattern = "Congratulations! You earned %d GOLD!";
        break;
    default:
        return;
    }
    // Comes before reloadData at the end, because the rebuilt free row asks checkCanShowAds again
    // and should see this video counted.
    user->showVideoAds();
    user->pushUserDataToServer();
    // The 0 only fills the unused second number of format.
    showDialog(format(pattern, amount, 0), kDialogVideo, true);
    Tracking::trackEvent("ADS", "PlayVideoReward", "On Success");
    scheduleOnce([](float) { SoundManager::sharedManager()->playSound("collect_score.mp3"); }, 1.0f,
                 kSoundKey);
    table_->reloadData();
}

engine::Button::TouchHandler ShopItemLayer::tabHandler() {
    return tapHandler([this](engine::Button* sender) { setCurrentTab(sender->getTag()); });
}

// Left and Right are reported as handled even at the ends. On tab 1, Left looks for tab 0, finds
// no button and changes nothing. Other keys return false.
bool ShopItemLayer::menuKeyPressed(engine::KeyCode key) {
    if (key != engine::KeyCode::Left && key != engine::KeyCode::Right) {
        return false;
    }
    const int target = currentTab_ + (key == engine::KeyCode::Left ? -1 : 1);
    for (engine::Button* button : tabButtons_) {
        if (button->getTag() == target) {
            // Passes the Ended phase, which is how a finished tap reaches the handler, so keys and
            // taps share one path to setCurrentTab.
            tabHandler()(button, engine::TouchPhase::Ended);
            break;
        }
    }
    return true;
}

} // namespace vexbolt
