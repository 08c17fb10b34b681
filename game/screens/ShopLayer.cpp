/*
 * Builds the hangar screen, a panel with a paged view holding one page per catalogue hero, and
 * carries out what the player buys there. Prices, names and figures come from the catalogue, while
 * levels come from the player's own copy of a hero once there is one. Page turns and rebuilds both
 * go through refreshControls(), which sets currentPage_, and the taps and dialogs then work out
 * their hero from that index. A tap that costs gold only opens a dialog; the spending happens in
 * popupLayerDidOKClick(), which finds the hero and the price again. After a change, the pages are
 * rebuilt and the profile is saved and pushed.
 */
#include "screens/ShopLayer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "content/GameUtils.h"
#include "content/ModelManager.h"
#include "engine/action.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/nine_slice.h"
#include "engine/page_view.h"
#include "engine/progress_bar.h"
#include "engine/sprite.h"
#include "engine/stage.h"
#include "model/Hero.h"
#include "profile/UserManager.h"
#include "screens/HubLayer.h"
#include "screens/PopupLayer.h"
#include "screens/ScreenFit.h"
#include "screens/ScreenKit.h"
#include "screens/ShopItemLayer.h"
#include "services/Tracking.h"

namespace vexbolt {
namespace {

// Space kept between the bomb box and the bottom of the page.
constexpr float kBoxMargin = 6;

engine::Array* heroCatalogue() {
    return ModelManager::getInstance()->getModelArray();
}

} // namespace

// Completed here because the header only declares it, and the constants below need the full type.
// `frameOff` is the picture behind the level bar and `frameOn` the one the bar fills with;
// `iconScale` also counts in the caption's position.
struct ShopLayer::BoxStyle {
    const char* icon;
    float iconScale;
    const char* caption;
    const char* frameOff;
    const char* frameOn;
};

namespace {
constexpr ShopLayer::BoxStyle kHealthBox{"health_icon.png", 1.0f, "Health", "health_off.png",
                                         "health_on.png"};
constexpr ShopLayer::BoxStyle kSkillBox{"item_bomb.png", 1.2f, "Bomb", "skill_off.png", "skill_on.png"};
} // namespace

// init() runs while the arguments are evaluated, so createWithInit() is handed a layer together
// with the outcome of building it.
ShopLayer* ShopLayer::create() {
    auto* layer = new ShopLayer();
    return engine::createWithInit(layer, layer->init());
}

bool ShopLayer::init() {
    // The hangar's panel covers the screen: its backdrop draws nothing.
    if (!initOverlay({0, 0, 0, 0})) {
        return false;
    }
    Tracking::trackScreenName("HangarLayer");
    engine::Stage& stage = engine::Stage::instance();
    const engine::Size visible = stage.getVisibleSize();
    const engine::Vec2 origin = stage.getVisibleOrigin();

    // Checked before anything is built, since the title, arrows, pages and buttons are all
    // children of this panel.
    if (!hasArt("bg_hangar.png")) {
        engine::logError("ShopLayer: no panel frame bg_hangar.png; the hangar is not shown");
        return false;
    }
    engine::NineSliceSprite* panel = createNineSlice("bg_hangar.png");
    panel->setContentSize(visible);
    panel->setAnchorPoint({0.5f, 0.5f});
    panel->setPosition(origin.x + 0.5f * visible.width, origin.y + 0.5f * visible.height);
    addChild(panel);
    panel_ = panel;
    const engine::Size size = panel->getContentSize();

    addSprite(panel, "HANGAR.png", {0.5f, 1.0f}, {0.5f * size.width, 0.99f * size.height});

    // The status bar is optional: without it hub_ stays null and the hangar still opens. As its
    // delegate, this layer receives its shop requests in hubLayerDidOpenShop().
    if (HubLayer* hub = HubLayer::create()) {
        hub->setPosition(0, 0.88f * visible.height);
        hub->setDelegate(this);
        panel->addChild(hub);
        hub_ = hub;
    }

    // Both arrows share this handler, which tells them apart by tag. The arrow tags have the same
    // values as the upgrade tags (1 and 2), so the two kinds of button must keep separate
    // handlers.
    auto narrow = tapHandler([this](engine::Button* sender) { onClickNarrow(sender); });
    if (engine::Button* left = addButton(panel, "muiten_trai.png", kTagLeftArrow, narrow, 2)) {
        left->setAnchorPoint({0.0f, 0.5f});
        left->setPosition(30, 0.6f * size.height);
        left->setKeyRole(engine::Button::KeyRole::Previous);
        leftArrow_ = left;
    }
    if (engine::Button* right = addButton(panel, "muiten_phai.png", kTagRightArrow, narrow, 2)) {
        right->setAnchorPoint({1.0f, 0.5f});
        right->setPosition(size.width - 30, 0.6f * size.height);
        right->setKeyRole(engine::Button::KeyRole::Next);
        rightArrow_ = right;
    }

    // Anchored at its top edge, the view reaches from 0.86 down to 0.13 of the panel's height. On
    // a panel 1000 tall that is 860 to 130, which leaves the strip below for the back and buy/use
    // buttons.
    engine::PageView* pages = engine::PageView::create(engine::Size(size.width, 0.73f * size.height));
    pages->setAnchorPoint({0.5f, 1.0f});
    pages->setPosition(0.5f * size.width, 0.86f * size.height);
    pages->setDragThreshold(kPageTurnThreshold);
    pages->setPageTurnedCallback([this](engine::PageView*) { pageviewCallBack(); });
    panel->addChild(pages);
    pageView_ = pages;

    // Back and buy/use stand side by side, 20 apart, at the bottom centre.
    auto backHandler = tapHandler([this](engine::Button*) { onClickBack(); });
    auto buyUseHandler = tapHandler([this](engine::Button* sender) { onClickBuyUse(sender); });
    if (engine::Button* back = addButton(panel, "bt_back.png", kTagBack, backHandler)) {
        back->setAnchorPoint({1.0f, 0.0f});
        back->setPosition(0.5f * size.width - 10, 0.02f * size.height);
        back->setKeyRole(engine::Button::KeyRole::Cancel);
    }
    // Picture and tag are only starting values: the first reloadPageViewData() below runs
    // refreshControls(), which sets both to suit the hero shown.
    if (engine::Button* buyUse = addButton(panel, "bt_use.png", kButtonUse, buyUseHandler)) {
        buyUse->setAnchorPoint({0.0f, 0.0f});
        buyUse->setPosition(0.5f * size.width + 10, 0.02f * size.height);
        buyUseButton_ = buyUse;
    }

    // Needs pageView_ to be set, and comes after the arrows and the buy/use button so that its
    // refresh reaches them. `true` opens the hangar on the hero in use.
    reloadPageViewData(true);
    // The panel spans the screen: the arrows keep to its edges, the rest to its middle, and the
    // pages take its width (built again for it, on the page shown).
    spanVisibleWidth(panel);
    keepChildrenCentred(panel, hub_);
    keepX(leftArrow_, 0);
    keepX(rightArrow_, 1);
    // Pages are laid out for a fixed width, so a new width means building them again. The
    // comparison keeps the rule from rebuilding when the width is unchanged, and the size is set
    // first because buildPage() reads it from the view. Passing false leaves the player on the
    // page being looked at.
    pages->addLayoutRule([this](engine::Node* view) {
        const float width = view->getParent()->getContentSize().width;
        if (width != view->getContentSize().width) {
            view->setContentSize({width, view->getContentSize().height});
            reloadPageViewData(false);
        }
    });
    keepFitting(panel, 0, false);
    // Starting size for the pop-in that onEnter() runs.
    panel->setScale(0.1f);
    return true;
}

void ShopLayer::onEnter() {
    OverlayLayer::onEnter();
    // Entering again during the closing animation must not start a pop-in on the panel that is
    // popping out.
    if (!isClosing()) {
        popIn(panel_, 0.15f);
    }
}

// `level` is the level already reached and doubles as the index of the next step: at level 2,
// entry 2 holds the price of reaching level 3. The last usable index is 4, as level 5 is the top.
// Negative levels are refused before the cast to size_t, which would turn them into huge indexes.
std::optional<int> ShopLayer::upgradePrice(const HeroModel* model, int level, const char* stat) {
    if (model == nullptr || level < 0 || level >= kMaxLevel) {
        return std::nullopt;
    }
    auto* step = model->getUpgrade()->objectAt<engine::Dictionary>(static_cast<size_t>(level));
    auto* price = step != nullptr ? step->objectForKey<engine::IntegerBox>(stat) : nullptr;
    if (price == nullptr) {
        return std::nullopt;
    }
    return static_cast<int>(price->value());
}

// Returns the catalogue's entry, not the player's copy. Callers that need the player's levels look
// the copy up by this hero's ID.
HeroModel* ShopLayer::pageModel() const {
    engine::Array* heroes = heroCatalogue();
    return currentPage_ >= 0 ? heroes->objectAt<HeroModel>(static_cast<size_t>(currentPage_)) : nullptr;
}

// The order matters: with `selectCurrent`, buildPage() may move currentPage_ while the loop runs,
// so the index is clamped and the controls refreshed only afterwards.
void ShopLayer::reloadPageViewData(bool selectCurrent) {
    pageView_->removeAllPages();
    engine::Array* heroes = heroCatalogue();
    UserManager* user = UserManager::getInstance();
    for (size_t i = 0; i < heroes->count(); ++i) {
        auto* model = heroes->objectAt<HeroModel>(i);
        if (model == nullptr) {
            continue;
        }
        // getUserHeroByID() decides how the page looks: with no player's hero for this ID, it gets
        // a price bar and its upgrade buttons are disabled.
        pageView_->addPage(buildPage(model, user->getUserHeroByID(model->getID()), i, selectCurrent));
    }
    // Keeps the index inside the catalogue: page 5 of a catalogue with 4 heroes becomes page 3. An
    // empty catalogue is left out, as the clamp would then give -1.
    if (heroes->count() > 0) {
        currentPage_ = std::min(currentPage_, static_cast<int>(heroes->count()) - 1);
    }
    // The button follows a purchase at once, so the hero just bought cannot be offered again while
    // the view scrolls back to its page.
    refreshControls(currentPage_);
    // The pages are laid out on the next frame; the scroll ends with a page-turned event, which
    // refreshes the arrows and the buy/use button.
    scheduleOnce([this](float) { pageView_->scrollToPage(static_cast<size_t>(std::max(0, currentPage_))); },
                 0.01f, kReloadKey);
}

// Takes two views of one hero: `model` from the catalogue supplies name, figure and prices, and
// `owned`, null when the player lacks the hero, supplies the levels. Besides building the page it
// can set currentPage_ to `index`, when `selectCurrent` is set and this is the hero in use.
engine::Node* ShopLayer::buildPage(HeroModel* model, HeroModel* owned, size_t index, bool selectCurrent) {
    engine::Node* page = engine::Node::create();
    const engine::Size size = pageView_->getContentSize();
    page->setContentSize(size);

    // A hero not owned is shown with the catalogue's starting levels.
    const HeroModel* shown = owned != nullptr ? owned : model;
    if (owned != nullptr) {
        HeroModel* current = UserManager::getInstance()->getUserCurrentHero();
        if (selectCurrent && current != nullptr && current->getID() == owned->getID()) {
            currentPage_ = static_cast<int>(index);
        }
    } else if (engine::Sprite* bar = createSprite("bar_money.png")) {
        const engine::Size barSize = bar->getContentSize();
        bar->setPosition(0.5f * size.width, 0.91f * size.height);
        page->addChild(bar, 0, kPagePriceBar);
        if (engine::Label* price = createLabel(GameUtils::formatThousandSeparator(model->getPrice()), 25)) {
            price->setAnchorPoint({0.0f, 0.5f});
            price->setPosition(10, 0.5f * barSize.height);
            bar->addChild(price, 0, kPriceBarText);
        }
        if (engine::Sprite* gold = createSprite("gold.png")) {
            gold->setAnchorPoint({1.0f, 0.5f});
            gold->setPosition(barSize.width, 0.5f * barSize.height);
            bar->addChild(gold);
        }
    }

    if (engine::Label* name = createLabel(model->getName(), 40, engine::TextAlign::Left, 0, kDisplayFont)) {
        name->setAnchorPoint({0.5f, 1.0f});
        name->setPosition(0.5f * size.width, size.height);
        page->addChild(name, 0, kPageName);
    }

    // The skeleton's own origin is where the hero stands: its bottom centre.
    if (!model->getAnim().empty()) {
        Hero* figure = Hero::createWithFile(model->getAnim(), model->getAnim());
        figure->setAnimationShowcase(); // then still: an idle hangar draws nothing new
        figure->setPosition(0.5f * size.width, 0.5f * size.height);
        page->addChild(figure, 0, kPageFigure);
    }

    const bool isOwned = owned != nullptr;
    engine::Sprite* healthBox = createSprite("khung_health_skill.png");
    engine::Sprite* skillBox = createSprite("khung_health_skill.png");
    // The boxes come as a pair: without their picture the page keeps just the price bar, name and
    // figure.
    if (healthBox == nullptr || skillBox == nullptr) {
        return page;
    }
    // Both boxes stand in the lower 30% of the page, 30 apart; a box picture too tall for that is
    // scaled down so the bomb box is not cut off by the page's edge.
    const float boxHeight = healthBox->getContentSize().height;
    // On a page 1000 tall the boxes get 300 - 30 - 6 = 264. Two pictures 150 tall need 300, so
    // they fit at scale 0.88, each 132 high. The health box then spans 300 to 168, and the bomb
    // box 138 to 6, which is the margin.
    const float room = 0.3f * size.height - 30 - kBoxMargin;
    const float boxScale = fitScale(engine::Size{0, 2 * boxHeight}, engine::Size{size.width, room});
    healthBox->setScale(boxScale);
    skillBox->setScale(boxScale);
    healthBox->setAnchorPoint({0.5f, 1.0f});
    healthBox->setPosition(0.5f * size.width, 0.3f * size.height);
    page->addChild(healthBox, 0, kPageHealthBox);
    // The level comes from the hero shown but the price from the catalogue, so an owned hero with
    // health 2 is offered the catalogue's third step.
    buildBox(healthBox, kHealthBox, shown->getHealth(), upgradePrice(model, shown->getHealth(), "health"),
             isOwned, kTagUpgradeHealth);

    skillBox->setAnchorPoint({0.5f, 1.0f});
    // getContentSize() gives the unscaled height, hence the factor `boxScale` when stepping below
    // the health box.
    skillBox->setPosition(0.5f * size.width, healthBox->getPositionY() - boxHeight * boxScale - 30);
    page->addChild(skillBox, 0, kPageSkillBox);
    buildBox(skillBox, kSkillBox, shown->getSkill(), upgradePrice(model, shown->getSkill(), "skill"), isOwned,
             kTagUpgradeSkill);
    return page;
}

// Fills one box, in the box's own unscaled coordinates; the scale set by buildPage() then applies
// to everything inside. `price` is empty when there is no next step, and `tag` tells
// onClickUpgrade() which stat the button raises.
void ShopLayer::buildBox(engine::Node* box, const BoxStyle& style, int level, std::optional<int> price,
                         bool upgradable, int tag) {
    const engine::Size size = box->getContentSize();
    float captionX = 20;
    if (engine::Sprite* icon = createSprite(style.icon)) {
        icon->setScale(style.iconScale);
        icon->setAnchorPoint({0.0f, 0.5f});
        icon->setPosition(20, 0.5f * size.height);
        box->addChild(icon);
        // Caption and level frame start 3 past the scaled icon: an icon 40 wide at scale 1.2 takes
        // 48, so they start at 20 + 48 + 3 = 71. Without an icon they start at 20.
        captionX = 20 + icon->getContentSize().width * style.iconScale + 3;
    }
    if (engine::Label* caption = createLabel(style.caption, 25)) {
        caption->setAnchorPoint({0.0f, 0.0f});
        caption->setPosition(captionX, 5);
        box->addChild(caption);
    }
    if (engine::Sprite* frame = createSprite(style.frameOff)) {
        frame->setAnchorPoint({0.0f, 1.0f});
        frame->setPosition(captionX, size.height - 10);
        box->addChild(frame, 0, kBoxLevelFrame);
        // The bar is a child of its frame and centred in it, so a missing frame picture means no
        // bar either.
        if (engine::ProgressBar* bar = engine::ProgressBar::createWithFrame(artFrame(style.frameOn))) {
            bar->setAnchorPoint({0.5f, 0.5f});
            bar->setPosition(0.5f * frame->getContentSize().width, 0.5f * frame->getContentSize().height);
            // Level 3 of 5 gives 300 / 5 = 60 percent. The multiplication comes first because 3 /
            // 5 in whole numbers would be 0.
            bar->setPercentage(static_cast<float>(level * 100 / kMaxLevel));
            frame->addChild(bar, 0, kBoxLevelBar);
        }
    }
    // A stat at the top level, or one the catalogue gives no price for, offers no upgrade.
    if (!price) {
        return;
    }
    if (engine::Button* up = createButton("up icon.png")) {
        up->setTag(tag);
        up->setAnchorPoint({1.0f, 1.0f});
        up->setPosition(size.width - 25, size.height - 10);
        up->setTouchHandler(tapHandler([this](engine::Button* sender) { onClickUpgrade(sender); }));
        // For a hero not owned the button stays on the page but is disabled: there is no player's
        // copy whose level could rise.
        up->setEnabled(upgradable);
        up->setBright(upgradable);
        box->addChild(up);
    }
    // The price is laid out from right to left. In a box 400 wide the right edge is 375; a coin 50
    // wide at scale 0.8 takes 40, so the text ends at 335 - 3 = 332. Without the coin it ends at
    // 372.
    float priceRight = size.width - 25;
    if (engine::Sprite* gold = createSprite("gold.png")) {
        gold->setScale(0.8f);
        gold->setAnchorPoint({1.0f, 0.0f});
        gold->setPosition(size.width - 25, 5);
        box->addChild(gold);
        priceRight -= gold->getContentSize().width * 0.8f;
    }
    if (engine::Label* text = createLabel(GameUtils::formatThousandSeparator(*price), 26)) {
        text->setAnchorPoint({1.0f, 0.0f});
        text->setPosition(priceRight - 3, 5);
        box->addChild(text, 0, kBoxPrice);
    }
}

void ShopLayer::pageviewCallBack() {
    refreshControls(static_cast<int>(pageView_->getCurrentPageIndex()));
}

// currentPage_ is set first because pageModel() reads it. The arrows are updated before the early
// return, so they are right even when there is no hero or no buy/use button.
void ShopLayer::refreshControls(int page) {
    engine::Array* heroes = heroCatalogue();
    currentPage_ = page;
    // Signed on purpose: an empty catalogue gives -1, so at page 0 both arrows are hidden.
    const int last = static_cast<int>(heroes->count()) - 1;
    if (leftArrow_ != nullptr) {
        leftArrow_->setVisible(currentPage_ != 0);
    }
    if (rightArrow_ != nullptr) {
        rightArrow_->setVisible(currentPage_ < last);
    }
    HeroModel* model = pageModel();
    if (buyUseButton_ == nullptr || model == nullptr) {
        return;
    }
    UserManager* user = UserManager::getInstance();
    HeroModel* owned = user->getUserHeroByID(model->getID());
    HeroModel* current = user->getUserCurrentHero();
    // Compared by ID, so it does not matter whether both pointers lead to the same object. The tag
    // set in each branch is what onClickBuyUse() acts on, so picture and tag must change together.
    if (owned != nullptr && current != nullptr && owned->getID() == current->getID()) {
        buyUseButton_->setFrames(artFrame("bt_use_disable.png"), nullptr, artFrame("bt_use_disable.png"));
        buyUseButton_->setTag(kButtonInUse);
        buyUseButton_->setEnabled(false);
    } else if (owned != nullptr) {
        buyUseButton_->setFrames(artFrame("bt_use.png"), nullptr, artFrame("bt_use.png"));
        buyUseButton_->setTag(kButtonUse);
        buyUseButton_->setEnabled(true);
    } else {
        buyUseButton_->setFrames(artFrame("bt_buy.png"), nullptr, artFrame("bt_buy.png"));
        buyUseButton_->setTag(kButtonBuy);
        buyUseButton_->setEnabled(true);
    }
}

void ShopLayer::showDialog(const std::string& message, int tag) {
    // The qualifier is needed: inside the class the plain name finds this method, which hides the
    // function of the same name in the namespace.
    vexbolt::showDialog(this, this, message, tag, false);
}

void ShopLayer::onClickNarrow(engine::Button* sender) {
    // currentPage_ is not changed here but when the page-turned event arrives, so two taps before
    // it aim at the same page. A target below 0 is raised to 0, since the cast would turn -1 into
    // a huge index; at the other end, refreshControls() hides the right arrow on the last page.
    const int target = sender->getTag() == kTagLeftArrow ? currentPage_ - 1 : currentPage_ + 1;
    pageView_->scrollToPage(static_cast<size_t>(std::max(0, target)));
}

void ShopLayer::onClickBuyUse(engine::Button* sender) {
    HeroModel* model = pageModel();
    if (model == nullptr) {
        return;
    }
    UserManager* user = UserManager::getInstance();
    // The tag is the state refreshControls() last gave the button. Using an owned hero takes
    // effect at once, while buying only opens a dialog.
    switch (sender->getTag()) {
    case kButtonUse:
        user->setCurrentHero(model->getID());
        // The choice is part of the profile record: saved now, so it survives a restart.
        user->saveLocalData();
        user->pushUserDataToServer();
        // The page stays the same; the page-turned event that ends the scroll lets
        // refreshControls() switch the button to its in-use state.
        pageView_->scrollToPage(static_cast<size_t>(currentPage_));
        break;
    case kButtonBuy:
        // Gold equal to the price is enough: 500 gold buys a hero that costs 500.
        if (user->getCurrentGold() < model->getPrice()) {
            showDialog("You dont have enough gold to buy this Hero. Do you want to buy more gold?",
                       kDialogNotEnoughGold);
        } else {
            showDialog("Do you want to buy this Hero?", kDialogBuyHero);
        }
        break;
    default:
        break;
    }
}

// Only chooses and opens a dialog; no gold is spent and no level raised here. The price is worked
// out from the owned copy's present level, not taken from the label on the page.
void ShopLayer::onClickUpgrade(engine::Button* sender) {
    UserManager* user = UserManager::getInstance();
    const int gold = user->getCurrentGold();
    HeroModel* model = pageModel();
    HeroModel* owned = model != nullptr ? user->getUserHeroByID(model->getID()) : nullptr;
    if (owned == nullptr) {
        return;
    }
    const int tag = sender->getTag();
    std::optional<int> price;
    std::string offer;
    if (tag == kTagUpgradeHealth) {
        price = upgradePrice(model, owned->getHealth(), "health");
        char text[96];
        // Names the level to be reached: health 2 is offered as level 3.
        std::snprintf(text, sizeof text, "Do you want to upgrade health to level %d", owned->getHealth() + 1);
        offer = text;
    } else if (tag == kTagUpgradeSkill) {
        price = upgradePrice(model, owned->getSkill(), "skill");
        offer = "Do you want to buy more bomb?";
    }
    if (!price) {
        return; // at the top level (or no step in the catalogue): nothing to buy
    }
    if (gold < *price) {
        showDialog("You dont have enough gold. Do you want to buy more gold?", kDialogNotEnoughGold);
    } else {
        // The button's tag is passed on as the dialog's tag. This works because kTagUpgradeHealth
        // equals kDialogUpgradeHealth (1) and kTagUpgradeSkill equals kDialogBuyBomb (2); change
        // them only in pairs.
        showDialog(offer, tag);
    }
}

void ShopLayer::onClickBack() {
    // The delegate is looked up when the callback runs, so one set or cleared during the animation
    // still counts.
    close(panel_, popOut, [this] {
        if (delegate_ != nullptr) {
            delegate_->shopLayerDidExit(this);
        }
    });
}

ShopItemLayer* ShopLayer::openShopTab(int tab) {
    ShopItemLayer* shop = ShopItemLayer::create();
    if (shop == nullptr) {
        return nullptr;
    }
    // The tab is chosen before the shop joins the scene. The shop is added to this layer and not
    // to the panel, so the panel's scale does not affect it.
    shop->setCurrentTab(tab);
    addChild(shop, ShopItemLayer::kZOrder);
    return shop;
}

void ShopLayer::hubLayerDidOpenShop(HubLayer* hub, int tab) {
    (void)hub;
    openShopTab(tab);
}

// Nothing to undo when a dialog closes: gold and levels change only in popupLayerDidOKClick().
void ShopLayer::popupLayerDidExit(PopupLayer* popup) {
    (void)popup;
}

// The dialog brings back only its tag, so hero, ownership and price are worked out again here. The
// hero acted on is the one whose page is current when OK is pressed.
void ShopLayer::popupLayerDidOKClick(PopupLayer* popup) {
    if (popup == nullptr) {
        return;
    }
    UserManager* user = UserManager::getInstance();
    HeroModel* model = pageModel();
    HeroModel* owned = model != nullptr ? user->getUserHeroByID(model->getID()) : nullptr;
    switch (popup->getTag()) {
    case kDialogNotEnoughGold:
        openShopTab(ShopItemLayer::kTabGold);
        break;
    case kDialogUpgradeHealth:
    case kDialogBuyBomb: {
        if (owned == nullptr) {
            return;
        }
        const bool health = popup->getTag() == kDialogUpgradeHealth;
        // Must be read before the level rises. At health 2 this is the price of step 2; after
        // upgradeHealth() the same call would give the price of step 3.
        const std::optional<int> price = health ? upgradePrice(model, owned->getHealth(), "health")
                                                : upgradePrice(model, owned->getSkill(), "skill");
        if (!price) {
            return;
        }
        user->decreaseGold(*price);
        if (health) {
            owned->upgradeHealth(1);
        } else {
            owned->upgradeSkill(1);
        }
        user->updateUserHero(owned);
        // Rebuilding shows the new level and the price of the next step, and `false` keeps the
        // player on this hero's page.
        reloadPageViewData(false);
        user->saveLocalData();
        user->pushUserDataToServer();
        break;
    }
    case kDialogBuyHero: {
        // A hero already owned ends the purchase here, so it is neither paid for twice nor
        // replaced by a copy with starting levels.
        if (model == nullptr || owned != nullptr) {
            return;
        }
        // The player gets a copy of the catalogue hero with its starting levels, so upgrading it
        // never changes the catalogue.
        HeroModel* bought = HeroModel::createFromDictionary(model->getDictionaryFromModel());
        if (bought == nullptr) {
            engine::logError("ShopLayer: hero \"" + model->getID() +
                             "\" cannot be copied; nothing is bought");
            return;
        }
        // Gold is taken only once the copy exists, so a failed copy costs nothing.
        user->decreaseGold(model->getPrice());
        user->updateUserHero(bought);
        user->saveLocalData();
        user->pushUserDataToServer();
        // Buying does not put the hero into use: the page stays, its price bar goes, and the
        // button now offers to use the hero.
        reloadPageViewData(false);
        break;
    }
    default:
        break;
    }
}

} // namespace vexbolt
