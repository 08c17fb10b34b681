/*
 * Shows the result of a finished game and leads on to the next screen. init() builds the board and
 * its buttons; setGameInfo() and setTypingRecord() then fill in the result and need the panel that
 * init() made. When the board has popped in, the screen below is frozen and the bonus bar may
 * appear. Taps go through onClickItem(); new games, whether replayed or practised, pass through
 * startGame(), which charges the energy and changes the scene. Answers that come later, such as a
 * login or the daily placement, arrive by notification or callback.
 */
#include "screens/GameOverLayer.h"

#include <algorithm>
#include <cstdio>

#include "Notifications.h"
#include "engine/action.h"
#include "engine/files.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/nine_slice.h"
#include "engine/notification.h"
#include "engine/sprite.h"
#include "engine/stage.h"
#include "engine/variant.h"
#include "profile/DailyChallenge.h"
#include "profile/GameResultBook.h"
#include "profile/UserManager.h"
#include "screens/BonusLayer.h"
#include "screens/PopupLayer.h"
#include "screens/RankingLayer.h"
#include "screens/ScreenFit.h"
#include "screens/ScreenKit.h"
#include "screens/ScreenRouter.h"
#include "screens/ShopItemLayer.h"
#include "screens/ShopLayer.h"
#include "screens/StatsLayer.h"
#include "services/AdsManager.h"
#include "services/NativeBridge.h"
#include "services/SoundManager.h"
#include "services/Tracking.h"

namespace vexbolt {
namespace {

constexpr engine::Color4B kBackdrop{0, 0, 0, 200};
constexpr engine::Color4B kYellow{255, 255, 0, 255};
constexpr engine::Color4B kWhite{255, 255, 255, 255};
constexpr engine::Color4B kDailyColor{228, 204, 255, 255};
constexpr const char* kNoEnergyMessage =
    "You dont have enought energy to play game. Do you want to buy more?";
// Board size when its frame is missing, so the buttons still have a place.
constexpr engine::Size kFallbackPanel{560, 760};

// A missing node counts as 0, so positions worked out from its height close up instead of failing.
float heightOf(const engine::Node* node) {
    return node != nullptr ? node->getContentSize().height : 0;
}

} // namespace

GameOverLayer* GameOverLayer::create() {
    auto* layer = new GameOverLayer();
    return engine::createWithInit(layer, layer->init());
}

// Listens from construction on, so that a login begun on this screen can open the leaderboard when
// it completes.
GameOverLayer::GameOverLayer() {
    engine::NotificationBus::instance().addObserver(this, notify::kLoginToGame,
                                                    [this](engine::RefCounted*) { onPushNotification(); });
}

// The observer's callback holds a plain pointer to this layer, so it must be gone before the layer
// is.
GameOverLayer::~GameOverLayer() {
    engine::NotificationBus::instance().removeAllObservers(this);
}

// Gives up before anything is counted, tracked or silenced when the overlay cannot be set up.
bool GameOverLayer::init() {
    engine::Stage& stage = engine::Stage::instance();
    visibleSize_ = stage.getVisibleSize();
    visibleOrigin_ = stage.getVisibleOrigin();
    if (!initOverlay(kBackdrop)) {
        return false;
    }
    // Counts this game over and asks for the full-screen ad on every freq-th one.
    AdsManager::getInstance()->showFullScreenAdsOnGameOver();
    Tracking::trackScreenName("GameOverLayer");
    // Comes before the fanfare, which waits for onEnter(); stopping the sounds later would cut it
    // off.
    SoundManager::sharedManager()->stopAllSound();

    engine::NineSliceSprite* panel = createNineSlice("bg_over.png");
    // The panel takes the picture's own size when there is one. The children are placed by that
    // size, so it must be set before `size` is read below.
    panel->setContentSize(hasArt("bg_over.png") ? panel->getSpriteFrame()->getOriginalSize()
                                                : kFallbackPanel);
    panel->setAnchorPoint({0.5f, 0.5f});
    panel->setPosition(visibleOrigin_.x + 0.5f * visibleSize_.width,
                       visibleOrigin_.y + 0.5f * visibleSize_.height);
    panel->setScale(0.1f);
    addChild(panel);
    panel_ = panel;
    const engine::Size size = panel->getContentSize();

    // Centred on the board's upper edge, so half of the bar stands out above it.
    if (engine::Sprite* title =
            addSprite(panel, "bar_over.png", {0.5f, 0.5f}, {0.5f * size.width, size.height})) {
        const engine::Size bar = title->getContentSize();
        addSprite(title, "YOUR SCORE.png", {0.5f, 0.5f}, {0.5f * bar.width, 0.35f * bar.height});
    }

    auto handler = tapHandler([this](engine::Button* sender) { onClickItem(sender); });
    auto makeButton = [&](const char* frame, int tag, engine::Vec2 anchor, engine::Vec2 position) {
        engine::Button* button = addButton(panel, frame, tag, handler);
        if (button != nullptr) {
            button->setAnchorPoint(anchor);
            button->setPosition(position);
        }
        return button;
    };
    // Share ends 10 left of the middle and ranking begins 10 right of it, which leaves 20 between
    // them whatever their widths.
    engine::Button* share = makeButton("bt_share_over.png", kTagShare, {1, 0}, {0.5f * size.width - 10, 30});
    makeButton("bt_ranking_over.png", kTagRanking, {0, 0}, {0.5f * size.width + 10, 30});
    // The buttons are stacked from the bottom up, 30 apart. With share 80 high, home stands at
    // 140; with home 90 high, play again stands at 260. Without a share button home moves down to
    // 60.
    const float homeY = 30 + heightOf(share) + 30;
    engine::Button* home = makeButton("bt_back_over.png", kTagHome, {0.5f, 0}, {0.5f * size.width, homeY});
    engine::Button* again = makeButton("bt_play_over.png", kTagPlayAgain, {0.5f, 0},
                                       {0.5f * size.width, homeY + heightOf(home) + 30});
    if (home != nullptr) {
        home->setKeyRole(engine::Button::KeyRole::Cancel);
    }
    if (again != nullptr) {
        again->setKeyRole(engine::Button::KeyRole::Default);
    }

    keepX(panel, 0.5f);
    // Both steps wait for the end of the pop, while the board is still changing size. Freezing
    // comes first, because showBonus() may move the kept drawing from this layer to the bar.
    popIn(panel, 0.2f, [this] {
        freezeScreenBelow();
        showBonus();
    });
    keepFitting(panel, 0, false);
    return true;
}

// Pauses the siblings of this layer and everything beneath them, using a list of open nodes
// instead of recursion. Nothing here resumes them, so the screen below stays still from then on.
void GameOverLayer::freezeScreenBelow() {
    // The finished game under the backdrop stands still from here on (its animations, timers and
    // effects), so the frames draw it and the backdrop from a kept texture and redraw only the
    // board (and the board too once it stands still, see showBonus).
    engine::Node* screen = getParent();
    if (screen == nullptr) {
        return;
    }
    std::vector<engine::Node*> open;
    for (engine::Node* child : screen->getChildren()) {
        // This layer is left out, since its own count-up and badge still have to move.
        if (child != this) {
            open.push_back(child);
        }
    }
    while (!open.empty()) {
        engine::Node* node = open.back();
        open.pop_back();
        node->pause();
        open.insert(open.end(), node->getChildren().begin(), node->getChildren().end());
    }
    setKeepsDrawingBelow(true);
}

// The fanfare belongs to the moment the layer comes on screen, after init() has stopped the game's
// sounds.
void GameOverLayer::onEnter() {
    OverlayLayer::onEnter();
    SoundManager::sharedManager()->playSound("sfx_win_fanfare.mp3");
}

// A result of 0 means the offer may be shown; any other value leaves the bar out.
void GameOverLayer::showBonus() {
    if (UserManager::getInstance()->checkCanShowAds() != 0) {
        return;
    }
    // The free-gem video offer; a bar that cannot be built (its frame missing) is left out.
    if (BonusLayer* bonus = BonusLayer::create()) {
        addChild(bonus, BonusLayer::kZOrder);
        // Its pulsing badge is then all that moves: the kept drawing reaches up to the bar, and
        // the frames redraw only what is on the bar.
        if (engine::Node* bar = bonus->getChildByTag(BonusLayer::kTagItem)) {
            // Handing the flag over matters: kept on this layer as well, the drawing would stop
            // short of the board and the bar.
            setKeepsDrawingBelow(false);
            bar->setKeepsDrawingBelow(true);
        }
    }
}

// Works only once, because a second call would add a second set of labels over the first. Must run
// after init(), since it reads panel_ without a check.
void GameOverLayer::setGameInfo(KGameMode mode, int score, float /*speed*/, int gold) {
    if (infoSet_) {
        engine::logWarning("GameOverLayer: the result was already filled in; ignored");
        return;
    }
    infoSet_ = true;
    // Kept for later: play again starts this mode and the leaderboard opens on it.
    mode_ = mode;
    const engine::Size size = panel_->getContentSize();

    // Labels are laid out from the one above; a label whose font is missing is left out.
    auto place = [&](engine::Label* label, engine::Vec2 anchor, engine::Vec2 position) {
        if (label != nullptr) {
            label->setAnchorPoint(anchor);
            label->setPosition(position);
            panel_->addChild(label);
        }
        return label;
    };
    // Starts at 0 and is raised step by step by the action below, so it does not show the real
    // score at once.
    scoreLabel_ = place(createLabel("0", 52, engine::TextAlign::Center), {0.5f, 0.5f},
                        {0.5f * size.width, 0.8f * size.height});
    if (scoreLabel_ != nullptr) {
        scoreLabel_->setTextColor(kYellow);
        scoreLabel_->enableOutline(kYellow, 1);
    }
    const float scoreY = 0.8f * size.height;
    // From here each top edge is the one above less its height and a gap of 10. On a board 760
    // high the score is centred at 608; a score 60 high, a title 50 high and a best score 46 high
    // put the title at 568, the best score at 508 and the gold at 452.
    engine::Label* bestTitle = place(createLabel("Best Score", 45, engine::TextAlign::Center), {0.5f, 1},
                                     {0.5f * size.width, scoreY - 0.5f * heightOf(scoreLabel_) - 10});
    const float bestTitleY = scoreY - 0.5f * heightOf(scoreLabel_) - 10;
    bestLabel_ = place(createLabel("0", 42, engine::TextAlign::Center), {0.5f, 1},
                       {0.5f * size.width, bestTitleY - heightOf(bestTitle) - 10});
    if (bestLabel_ != nullptr) {
        bestLabel_->enableOutline(kWhite, 1);
    }
    const float goldTop = bestTitleY - heightOf(bestTitle) - 10 - heightOf(bestLabel_) - 10;
    // The icon ends at 40% of the width and the number begins 5 further right, centred on the
    // icon's height.
    engine::Sprite* icon = addSprite(panel_, "gold.png", {1, 1}, {0.4f * size.width, goldTop});
    goldLabel_ = place(createLabel(std::to_string(gold), 36, engine::TextAlign::Center), {0, 0.5f},
                       {0.4f * size.width + 5, goldTop - 0.5f * heightOf(icon)});
    if (goldLabel_ != nullptr) {
        goldLabel_->setTextColor(kYellow);
        goldLabel_->enableOutline(kYellow, 1);
    }
    // Passes the lower edge of the gold row, whichever of icon and number is taller, as the upper
    // end of the free gap.
    showDailyPlace(goldTop - std::max(heightOf(icon), heightOf(goldLabel_)));

    // The result was booked when the game ended; the best read back includes this game.
    const kTypeRanking type = rankingTypeOf(mode, difficulty_);
    const int best = UserManager::getInstance()->getBestScoreForGame(type);
    if (bestLabel_ != nullptr) {
        bestLabel_->setString(std::to_string(best));
    }

    // Leaving here also means that a score of 0 never gets the new-best badge, even when the best
    // is 0 too.
    if (score == 0) {
        return; // nothing counts up
    }
    if (score > 0 && scoreLabel_ != nullptr) {
        // Keeps the waits of a high score to two seconds in total: at 400 points each is at most
        // 0.005. Low scores use the fixed step. The score is above 0 here, so the division is
        // sound.
        const float wait = std::min(kCountStepSeconds, 2.0f / static_cast<float>(score));
        // One step adds a single point and waits. It is repeated `score` times, so the count ends
        // exactly on the score.
        engine::Action* step = engine::Sequence::create({
            engine::CallFunc::create([this] {
                ++countValue_;
                scoreLabel_->setString(std::to_string(countValue_));
            }),
            engine::DelayTime::create(wait),
        });
        const bool newBest = score == best; // a new best or a tie with the old one
        // The label swells, counts, shrinks back and only then brings the badge, so the badge does
        // not give the result away early.
        scoreLabel_->runAction(engine::Sequence::create({
            engine::ScaleTo::create(0.1f, 1.2f),
            engine::Repeat::create(step, static_cast<unsigned>(score)),
            engine::ScaleTo::create(0.1f, 1.0f),
            engine::CallFunc::create([this, newBest] {
                if (newBest) {
                    showNewBest();
                }
            }),
        }));
    }
}

// Does nothing after an ordinary game. For a daily game it puts up a first line at once and, if
// the game counts, replaces it when the server's placement is known.
void GameOverLayer::showDailyPlace(float top) {
    const DailyChallenge::Game* game = DailyChallenge::shared().currentGame();
    if (game == nullptr) {
        return;
    }
    dailyLabel_ = createLabel(game->counted ? "Sending to today's board..." : "Daily challenge practice", 28,
                              engine::TextAlign::Center);
    if (dailyLabel_ == nullptr) {
        return;
    }
    // Centred in the gap between the gold and the play again button.
    const engine::Node* again = panel_->getChildByTag(kTagPlayAgain);
    // The gap runs from the upper edge of play again to `top`; without that button it is taken as
    // 40 high. With a top of 400 and a bottom of 350 the line is centred at 375.
    const float bottom = again != nullptr ? again->getPositionY() + heightOf(again) : top - 40;
    // At least 1, so that the room handed to fitScale() never has a zero or negative height.
    const float gap = std::max(top - bottom, 1.0f);
    dailyLabel_->setAnchorPoint({0.5f, 0.5f});
    dailyLabel_->setPosition(0.5f * panel_->getContentSize().width, 0.5f * (top + bottom));
    dailyLabel_->setTextColor(kDailyColor);
    panel_->addChild(dailyLabel_);
    // A long refusal is drawn smaller rather than past the board's edges.
    const auto fit = [label = dailyLabel_, room = engine::Size{0.86f * panel_->getContentSize().width, gap}] {
        label->setScale(fitScale(label->getContentSize(), room));
    };
    // Runs once for the first text and again after each change, because the scale depends on the
    // length of the text.
    fit();
    if (!game->counted) {
        return;
    }
    // The score was sent as the game's result was booked; this shows where it landed.
    engine::RefPtr<GameOverLayer> self(this);
    // `self` keeps the layer, and with it the label that both lambdas use, alive until the answer
    // comes, even if the player has left the screen.
    DailyChallenge::shared().whenPlaced([self, fit](const std::optional<DailyChallenge::Placement>& placed) {
        std::string text = "Not sent yet: it goes when the server is back";
        // A refusal is tested before `counted`, so its reason is shown instead of the general
        // practice text. A rank of 3 among 120 reads "#3 of 120 today".
        if (placed && !placed->refusal.empty()) {
            text = "Not counted: " + placed->refusal;
        } else if (placed && !placed->counted) {
            text = "Practice: your game of today counted already";
        } else if (placed) {
            text = "#" + std::to_string(placed->rank) + " of " + std::to_string(placed->total) + " today";
        }
        self->dailyLabel_->setString(text);
        fit();
    });
}

// The badge starts at four times its size and shrinks into place within a quarter of a second,
// like a stamp.
void GameOverLayer::showNewBest() {
    const engine::Size size = panel_->getContentSize();
    engine::Sprite* badge =
        addSprite(panel_, "newhs.png", {0.5f, 0.5f}, {0.9f * size.width, 0.8f * size.height + 10});
    if (badge != nullptr) {
        badge->setScale(4);
        badge->runAction(engine::ScaleTo::create(0.25f, 1));
    }
}

void GameOverLayer::onClickItem(engine::Button* sender) {
    switch (sender->getTag()) {
    case kTagPlayAgain:
        playAgain();
        break;
    case kTagHome:
        // Closing begins only when there is a scene to go to; otherwise the screen stays open and
        // usable.
        if (engine::Scene* home = ScreenRouter::current().createHomeScene()) {
            startClosing();
            engine::Stage::instance().replaceScene(home, kSceneFadeSeconds);
        }
        break;
    case kTagRanking:
        // A logged-in player gets the board directly. For others the tap ends with the login
        // request, and onPushNotification() opens the board later.
        if (UserManager::getInstance()->getIsLogin()) {
            openRanking();
        } else {
            // The leaderboard opens through the login notification.
            UserManager::getInstance()->loginFacebook();
        }
        break;
    case kTagShare:
        captureWithCallback();
        break;
    case kTagStats:
        openStats();
        break;
    default:
        break;
    }
}

// Starts the mode remembered by setGameInfo(). Without energy it offers the shop and builds no
// scene.
void GameOverLayer::playAgain() {
    if (!UserManager::getInstance()->getCanPlayGame()) {
        showDialog(this, this, kNoEnergyMessage, kTagEnergyDialog, false);
        return;
    }
    startGame(ScreenRouter::current().createPlayScene(mode_));
}

// Called back from the statistics with the words to train. The first check stops a second call
// while the screen is already leaving, which would otherwise charge again.
void GameOverLayer::practise(const std::vector<std::string>& words) {
    if (isClosing()) {
        return;
    }
    if (!UserManager::getInstance()->getCanPlayGame()) {
        showDialog(this, this, kNoEnergyMessage, kTagEnergyDialog, false);
        return;
    }
    startGame(ScreenRouter::current().createPracticeScene(words));
}

// The shared end of playAgain() and practise(), both of which check the energy first. Takes a
// finished scene, so a failure to build one shows up before the charge, and saves the charge
// before the fade begins.
void GameOverLayer::startGame(engine::Scene* scene) {
    UserManager* user = UserManager::getInstance();
    if (scene == nullptr) {
        return; // nothing started, so nothing is spent
    }
    startClosing();
    user->decreaseLife(1);
    user->saveLocalData();
    engine::Stage::instance().replaceScene(scene, kSceneFadeSeconds);
}

void GameOverLayer::setTypingRecord(const TypingRecord& record) {
    // Kept even when it is empty; openStats() later hands this copy to the statistics.
    typing_ = record;
    // A game without a key press says nothing of the player's typing: it has no statistics.
    if (record.presses().empty()) {
        return;
    }
    // A small button on the board's upper left, across from where the new-best badge lands, clear
    // of the score and of the buttons below it (and of the bonus bar under the board).
    auto handler = tapHandler([this](engine::Button* sender) { onClickItem(sender); });
    if (engine::Button* stats = addButton(panel_, "bt_stats_over.png", kTagStats, handler)) {
        const engine::Size size = panel_->getContentSize();
        stats->setAnchorPoint({0.0f, 0.5f});
        stats->setScale(0.6f);
        stats->setPosition(0.06f * size.width, 0.8f * size.height + 10);
    }
}

// The tag on the opened layer is what stops a second tap from opening another. The button has the
// same tag but hangs on panel_, not on this layer.
void GameOverLayer::openStats() {
    if (getChildByTag(kTagStats) != nullptr) {
        return;
    }
    // The callback uses this layer directly, which works because the statistics are added as its
    // child.
    if (StatsLayer* stats =
            StatsLayer::create(typing_, [this](const std::vector<std::string>& words) { practise(words); })) {
        addChild(stats, StatsLayer::kZOrder, kTagStats);
    }
}

// After a daily game the leaderboard opens on the daily board, since mode_ alone would show the
// board of the mode it was played in.
void GameOverLayer::openRanking() {
    if (RankingLayer* ranking = RankingLayer::create()) {
        addChild(ranking, RankingLayer::kZOrder);
        ranking->setGameMode(DailyChallenge::shared().currentGame() != nullptr ? RankingLayer::kModeDaily
                                                                               : mode_);
    }
}

// Reached when the login notification arrives, whichever screen part asked for the login.
void GameOverLayer::onPushNotification() {
    openRanking();
}

// The capture's result and the path go straight on to afterCaptured(), which decides whether there
// is anything to share.
void GameOverLayer::captureWithCallback() {
    const std::string path = engine::Files::instance().writablePath() + kShareFileName;
    afterCaptured(ScreenRouter::current().captureScreen(path), path);
}

// A failed capture ends quietly here, so the platform side is never sent a path to a picture that
// was not written.
void GameOverLayer::afterCaptured(bool succeeded, const std::string& path) {
    if (!succeeded) {
        return;
    }
    engine::Variant params;
    params.set("img_to_share", path);
    NativeBridge::getInstance().sendMessageWithParams("ShareImageFBSelector", params);
}

void GameOverLayer::popupLayerDidExit(PopupLayer* popup) {
    (void)popup;
}

// Only the energy dialog leads anywhere. The hangar is added to the screen first and then told to
// open its shop, so the player returns to the hangar when the shop closes.
void GameOverLayer::popupLayerDidOKClick(PopupLayer* popup) {
    if (popup == nullptr || popup->getTag() != kTagEnergyDialog) {
        return;
    }
    // The hangar with the item shop open on its energy tab.
    if (ShopLayer* hangar = ShopLayer::create()) {
        addChild(hangar, ShopLayer::kZOrder);
        hangar->openShopTab(ShopItemLayer::kTabEnergy);
    }
}

} // namespace vexbolt
