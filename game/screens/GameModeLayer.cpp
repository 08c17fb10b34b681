/*
 * Lets the player pick a game mode and starts it. init() lays out one panel whose buttons share a
 * handler, and onClickItem() sorts the taps by tag. Normal and Time Attack go through startGame(),
 * which checks the energy first and charges it last. The daily challenge goes from startDaily() to
 * a server answer in dailyAnswered() and on to playDaily(), either directly or after a dialog's
 * OK; dailyChallenge_ carries the challenge across that wait and dailyAsked_ blocks a second
 * request. The shop and the language picker open on top and report back through the delegate
 * methods.
 */
#include "screens/GameModeLayer.h"

#include <algorithm>

#include "content/LanguageModel.h"
#include "engine/action.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/nine_slice.h"
#include "engine/sprite.h"
#include "engine/stage.h"
#include "model/GameModes.h"
#include "profile/UserManager.h"
#include "screens/HubLayer.h"
#include "screens/Language.h"
#include "screens/PopupLayer.h"
#include "screens/ScreenFit.h"
#include "screens/ScreenKit.h"
#include "screens/ScreenRouter.h"
#include "screens/ShopItemLayer.h"
#include "services/Tracking.h"

namespace vexbolt {
namespace {

constexpr engine::Color4B kBackdrop{0, 0, 0, 200};
constexpr const char* kNoEnergyMessage = "You dont have enough energy to play game. Do you want to buy more?";

} // namespace

GameModeLayer* GameModeLayer::create() {
    auto* layer = new GameModeLayer();
    return engine::createWithInit(layer, layer->init());
}

// The order matters: the panel gets its size before anything is placed by fractions of it, and
// both mode buttons exist before the daily button and the language box, which are positioned from
// them.
bool GameModeLayer::init() {
    engine::Stage& stage = engine::Stage::instance();
    const engine::Size visible = stage.getVisibleSize();
    const engine::Vec2 origin = stage.getVisibleOrigin();
    if (!initOverlay(kBackdrop)) {
        return false;
    }
    Tracking::trackScreenName("GameModeLayer");

    engine::Node* panel = createNineSlice("bg_mode.png");
    panel->setContentSize(visible);
    panel->setAnchorPoint({0.5f, 0.5f});
    panel->setPosition(origin.x + 0.5f * visible.width, origin.y + 0.5f * visible.height);
    addChild(panel);
    panel_ = panel;
    const engine::Size size = panel->getContentSize();

    addSprite(panel, "CHOOSE MODE.png", {0.5f, 1}, {0.5f * size.width, 0.99f * size.height});

    // The hub can be null, and the screen then works without it. Its shop requests come back
    // through hubLayerDidOpenShop().
    hub_ = HubLayer::create();
    if (hub_ != nullptr) {
        hub_->setPosition(0, 0.88f * visible.height);
        hub_->setDelegate(this);
        panel->addChild(hub_);
    }

    // One handler serves the panel's buttons; the tag given in makeButton is what tells them
    // apart.
    auto handler = tapHandler([this](engine::Button* sender) { onClickItem(sender); });
    auto makeButton = [&](const char* frame, int tag) { return addButton(panel, frame, tag, handler); };
    // A mode button: the frame with its icon in the middle and its caption standing 10 above it.
    auto makeModeButton = [&](int tag, float y, const char* icon, const char* caption) {
        engine::Button* button = makeButton("khung1.png", tag);
        if (button != nullptr) {
            button->setPosition(0.5f * size.width, y * size.height);
            const engine::Size frame = button->getContentSize();
            addSprite(button, icon, {0.5f, 0.5f}, {0.5f * frame.width, 0.5f * frame.height});
            addSprite(button, caption, {0.5f, 0}, {0.5f * frame.width, frame.height + 10});
        }
        return button;
    };
    engine::Button* timeAttack =
        makeModeButton(kTagTimeAttack, 0.38f, "bang_time.png", "texT_TIME ATTACK.png");
    engine::Button* normal = makeModeButton(kTagNormal, 0.71f, "bang_normal.png", "text_NORMAL.png");
    if (normal != nullptr) {
        normal->setKeyRole(engine::Button::KeyRole::Default);
    }
    // The daily challenge stands in the gap between Normal and Time Attack's caption, made smaller
    // when the gap is short.
    if (engine::Button* daily = makeButton("bt_daily.png", kTagDaily)) {
        // The gap's upper end is the lower edge of the Normal button, or a fixed share of the
        // panel when that button is missing.
        const float top = normal != nullptr ? normal->getPositionY() - 0.5f * normal->getContentSize().height
                                            : 0.6f * size.height;
        float bottom = 0.47f * size.height;
        if (timeAttack != nullptr) {
            bottom = timeAttack->getPositionY() + 0.5f * timeAttack->getContentSize().height + 10;
            for (engine::Node* child : timeAttack->getChildren()) {
                // Child positions count from the button's lower left corner, so they are shifted
                // by its lower edge. With the button centred at 400 and 100 high, and a caption at
                // 110 that is 30 high, the button gives 460 but the caption ends at 350 + 110 + 30
                // = 490, and 490 wins.
                bottom =
                    std::max(bottom, timeAttack->getPositionY() - 0.5f * timeAttack->getContentSize().height +
                                         child->getPositionY() + child->getContentSize().height);
            }
        }
        // Keeps 6 units free on each side of a button that has to shrink. A top of 600 and a
        // bottom of 490 leave 98, so a button 140 high is scaled to 0.7; one that fits keeps its
        // size.
        const float room = top - bottom - 12;
        const float height = daily->getContentSize().height;
        daily->setScale(std::min(1.0f, room / height));
        daily->setPosition(0.5f * size.width, 0.5f * (top + bottom));
    }

    // The language box hangs 80 below the Time Attack button, its caption 10 above it.
    const float boxX = 0.5f * size.width;
    // The box is anchored at its top edge, so this is where it begins and where its caption is
    // measured from.
    const float boxTop = timeAttack != nullptr
                             ? timeAttack->getPositionY() - 0.5f * timeAttack->getContentSize().height - 80
                             : 0.38f * size.height - 80;
    if (engine::Button* box = makeButton("bgkhung_language.png", kTagLanguage)) {
        box->setAnchorPoint({0.5f, 1});
        box->setPosition(boxX, boxTop);
        const engine::Size frame = box->getContentSize();
        addSprite(box, "khung_language.png", {0.5f, 0.5f}, {0.5f * frame.width, 0.5f * frame.height}, -1);
        LanguageModel* current = UserManager::getInstance()->getCurrentLanguageModel();
        // Without a current language the label is still made, empty, so that a later choice has a
        // label to write to.
        languageLabel_ =
            createLabel(current != nullptr ? current->getName() : "", 32, engine::TextAlign::Center);
        if (languageLabel_ != nullptr) {
            languageLabel_->setAnchorPoint({0.5f, 0.5f});
            languageLabel_->setPosition(0.5f * frame.width, 0.5f * frame.height);
            box->addChild(languageLabel_);
        }
    }
    if (engine::Label* caption = createLabel("Enemy's Language", 32, engine::TextAlign::Center)) {
        caption->setAnchorPoint({0.5f, 0});
        caption->setPosition(boxX, boxTop + 10);
        panel->addChild(caption);
    }

    if (engine::Button* back = makeButton("bt_back.png", kTagBack)) {
        back->setAnchorPoint({0.5f, 0});
        back->setPosition(0.5f * size.width, 0.02f * size.height);
        back->setKeyRole(engine::Button::KeyRole::Cancel);
    }

    // The board spans the screen with its controls about its middle; the hub spans it on its own.
    spanVisibleWidth(panel);
    keepChildrenCentred(panel, hub_);
    // Scaled down only after the layout is complete; the children's positions are in the panel's
    // own coordinates and do not change with it. popIn() takes the panel on from this size.
    panel->setScale(0.1f);
    popIn(panel, 0.15f);
    keepFitting(panel, 0, false);
    return true;
}

// Buttons without a case here do nothing when tapped, so a new button needs both a tag and a case.
void GameModeLayer::onClickItem(engine::Button* sender) {
    switch (sender->getTag()) {
    case kTagTimeAttack:
        startGame(kGameModeTimeAttack);
        break;
    case kTagNormal:
        startGame(kGameModeNormal);
        break;
    case kTagBack:
        close(panel_, popOut);
        break;
    case kTagDaily:
        startDaily();
        break;
    case kTagLanguage:
        if (Language* picker = Language::create()) {
            // Set before the picker is shown, so that its choice reaches
            // languageLayerDidChoseLanguage().
            picker->setDelegate(this);
            addChild(picker, kZOrder);
        }
        break;
    default:
        break;
    }
}

// Energy is checked before the scene is built but taken only once the scene has been handed to the
// stage, so neither a refused nor a failed start costs anything.
void GameModeLayer::startGame(KGameMode mode) {
    UserManager* user = UserManager::getInstance();
    const bool spends = gameModeRules(mode).costsEnergy;
    if (spends && !user->getCanPlayGame()) {
        showDialog(this, this, kNoEnergyMessage, kTagEnergyDialog, false);
        return;
    }
    engine::Scene* scene = ScreenRouter::current().createPlayScene(mode);
    if (scene == nullptr) {
        return; // nothing started, so nothing is spent
    }
    engine::Stage::instance().replaceScene(scene, kPlayFadeSeconds);
    // Saved at once, so that the spent energy is on record before the game begins. Modes whose
    // rules cost no energy skip both the check and the charge.
    if (spends) {
        user->decreaseLife(1);
        user->saveLocalData();
    }
}

// Returns before the answer is known; the rest happens in dailyAnswered() when the fetch calls
// back.
void GameModeLayer::startDaily() {
    if (dailyAsked_) {
        return;
    }
    dailyAsked_ = true;
    LanguageModel* current = UserManager::getInstance()->getCurrentLanguageModel();
    const std::string language = current != nullptr ? current->getID() : "en";
    // The callback holds a reference, so the layer outlives a closed screen until the answer
    // arrives. A layer without a parent has been closed in the meantime and ignores the answer.
    engine::RefPtr<GameModeLayer> self(this);
    DailyChallenge::shared().fetch(language,
                                   [self, language](const std::optional<DailyChallenge::Board>& board) {
                                       // Cleared before dailyAnswered() runs, because that may
                                       // start the game at once and set the flag again; clearing
                                       // it afterwards would let a second tap through during the
                                       // fade.
                                       self->dailyAsked_ = false;
                                       if (self->getParent() != nullptr) {
                                           self->dailyAnswered(board, language);
                                       }
                                   });
}

// With a board the game is counted only for a logged-in player whose attempt of that day is
// unused; the other cases ask first and lead to practice. Without a board the last known challenge
// is offered, if there is one.
void GameModeLayer::dailyAnswered(const std::optional<DailyChallenge::Board>& board,
                                  const std::string& language) {
    DailyChallenge& daily = DailyChallenge::shared();
    if (board) {
        // Stored before a dialog opens, because the OK handler gets only the dialog and finds the
        // challenge here.
        dailyChallenge_ = board->challenge;
        if (!UserManager::getInstance()->getIsLogin()) {
            showDialog(this, this,
                       "Log in to play today's challenge for the daily board. Play it as practice?",
                       kTagDailyPracticeDialog, false);
        } else if (daily.attemptUsed(board->challenge.day)) {
            showDialog(
                this, this,
                "You played today's challenge already. This game is practice and does not count. Play?",
                kTagDailyPracticeDialog, false);
        } else {
            playDaily(false);
        }
        return;
    }
    // The daily challenge needs the server: say when it was last reached.
    const int64_t reached = daily.lastReached();
    std::string message = reached > 0
                              ? "Offline: server last reached " + DailyChallenge::whenText(reached) + "."
                              : "Offline: the server has not been reached yet.";
    // Replaces whatever an earlier answer left, possibly with nothing. An OK then ends in
    // playDaily()'s first check and starts no game.
    dailyChallenge_ = daily.lastKnown(language);
    if (dailyChallenge_) {
        message += " Practise the challenge of " + dailyChallenge_->day + "?";
    }
    // The last argument is true only when there is no challenge to practise, so that the message
    // is a plain notice and not a question.
    showDialog(this, this, message, kTagDailyOfflineDialog, !dailyChallenge_);
}

// The challenge is armed before the scene is created, so a failed creation has to disarm it again.
// Otherwise the next ordinary game could find a challenge still waiting.
void GameModeLayer::playDaily(bool practice) {
    if (!dailyChallenge_) {
        return;
    }
    DailyChallenge::shared().arm(*dailyChallenge_, practice);
    engine::Scene* scene = ScreenRouter::current().createPlayScene(gameModeRules(PlayKind::Daily).mode);
    if (scene == nullptr) {
        DailyChallenge::shared().playScreenStarted(); // nothing started: nothing stays armed
        return;
    }
    dailyAsked_ = true; // the scene is leaving
    engine::Stage::instance().replaceScene(scene, kPlayFadeSeconds);
}

// The tab is chosen before the shop is added to the screen. Used by both the hub and the energy
// dialog.
void GameModeLayer::openShopTab(int tab) {
    ShopItemLayer* shop = ShopItemLayer::create();
    if (shop == nullptr) {
        return; // the shop logged why
    }
    shop->setCurrentTab(tab);
    addChild(shop, ShopItemLayer::kZOrder);
}

void GameModeLayer::hubLayerDidOpenShop(HubLayer* hub, int tab) {
    (void)hub;
    openShopTab(tab);
}

// Tells the dialogs apart by tag. Their numbers repeat those of some buttons, but button taps
// arrive in onClickItem() and never here. Both daily dialogs lead to practice; the counted game
// starts without a dialog.
void GameModeLayer::popupLayerDidOKClick(PopupLayer* popup) {
    if (popup != nullptr && popup->getTag() == kTagEnergyDialog) {
        openShopTab(ShopItemLayer::kTabEnergy);
    }
    if (popup != nullptr &&
        (popup->getTag() == kTagDailyPracticeDialog || popup->getTag() == kTagDailyOfflineDialog)) {
        playDaily(true);
    }
}

// Nothing to undo: no energy has been spent, and dailyAsked_ was cleared before a daily dialog
// could open.
void GameModeLayer::popupLayerDidExit(PopupLayer* popup) {
    (void)popup;
}

// The choice goes to the user data as well as the label, because startDaily() asks for the
// challenge in the current language held there. A null choice leaves both as they were.
void GameModeLayer::languageLayerDidChoseLanguage(Language* layer, LanguageModel* language) {
    (void)layer;
    if (language == nullptr) {
        return;
    }
    UserManager::getInstance()->setCurrentLanguage(language);
    if (languageLabel_ != nullptr) {
        languageLabel_->setString(language->getName());
    }
}

} // namespace vexbolt
