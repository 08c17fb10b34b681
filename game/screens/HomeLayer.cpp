/*
 * Builds the home screen and steers what opens over it. `init` raises the start-up dialogs, lays
 * out background, logo and button bar, and starts the music; after that, events drive the layer.
 * Button taps arrive in `onClickItem`, which adds the chosen overlay as a child. Login is
 * asynchronous: the button or the prompt starts it, and its completion comes back later as a
 * notification that `onPushNotification` turns into an open leaderboard. `rankingButton_` links
 * the two halves, because its picture is chosen at build time and swapped when the login
 * completes.
 */
#include "screens/HomeLayer.h"

#include <algorithm>

#include "Notifications.h"
#include "engine/log.h"
#include "engine/notification.h"
#include "engine/sprite.h"
#include "engine/stage.h"
#include "profile/DamagedRecords.h"
#include "profile/UserManager.h"
#include "screens/GameModeLayer.h"
#include "screens/PopupLayer.h"
#include "screens/RankingLayer.h"
#include "screens/ScreenFit.h"
#include "screens/ScreenKit.h"
#include "screens/SettingLayer.h"
#include "screens/ShopLayer.h"
#include "services/AdsManager.h"
#include "services/InAppPurchaseManager.h"
#include "services/SoundManager.h"
#include "services/Tracking.h"

namespace vexbolt {
namespace {

constexpr const char* kMusic = "mfx_main_menu.mp3";

} // namespace

// A failed layer is passed on as null before a scene is made, so callers must check the result.
engine::Scene* HomeLayer::createScene() {
    HomeLayer* home = create();
    if (home == nullptr) {
        return nullptr;
    }
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(home);
    return scene;
}

HomeLayer* HomeLayer::create() {
    auto* layer = new HomeLayer();
    return engine::createWithInit(layer, layer->init());
}

// Subscribing here, before `init` runs, means a login that completes while the screen is being
// built still reaches the handler. The handler therefore has to cope with a `rankingButton_` that
// is still null.
HomeLayer::HomeLayer() {
    engine::NotificationBus::instance().addObserver(this, notify::kLoginToGame,
                                                    [this](engine::RefCounted*) { onPushNotification(); });
}

// The observer's lambda captures `this`, so it must be gone before the object is; otherwise the
// next login notification would call into freed memory.
HomeLayer::~HomeLayer() {
    engine::NotificationBus::instance().removeAllObservers(this);
}

// The base goes first, and its failure ends the build before any dialog, purchase or ad call has
// run. The button bar comes last because the buttons are placed from its final size.
bool HomeLayer::init() {
    if (!BaseLayer::init()) {
        return false;
    }
    Tracking::trackScreenName("HomeLayer");
    UserManager* user = UserManager::getInstance();
    if (!user->getIsLogin()) {
        // This layer is passed as the dialog's delegate, so the answer arrives in
        // `popupLayerDidOKClick`, where the tag tells this prompt from the reset message.
        showDialog(this, this, kLoginPrompt, kTagLoginDialog, false);
    }
    // Gem purchases an earlier run paid for but could not verify are settled now.
    InAppPurchaseManager::resumePendingPurchases();
    // Saved records that could not be read were reset: said once, above the login prompt (the store
    // reads its pending purchases just before).
    if (const std::string reset = DamagedRecords::takeMessage(); !reset.empty()) {
        showDialog(this, this, reset, kTagResetDialog, true);
    }
    // Asks the host to prepare the full-screen ad of the home rule, when there is one.
    AdsManager::getInstance()->showFullScreenAdsOnHome();

    // The visible area need not start at zero, so positions set directly on this layer add its
    // origin. Positions inside the bar are relative to the bar and do not.
    engine::Stage& stage = engine::Stage::instance();
    visibleSize_ = stage.getVisibleSize();
    visibleOrigin_ = stage.getVisibleOrigin();
    const engine::Vec2 centre(visibleOrigin_.x + 0.5f * visibleSize_.width,
                              visibleOrigin_.y + 0.5f * visibleSize_.height);

    if (engine::Sprite* background = createSprite("bg_main.png")) {
        addChild(background);
        keepCovering(background);
    }
    if (hasArt("logo_main.png")) {
        engine::Sprite* logo = createSprite("logo_main.png");
        logo->setAnchorPoint({0.5f, 1});
        // The anchor is the middle of the top edge, so the logo hangs down from this point
        // whatever its height: with a visible height of 960 and origin 0, its top is at 960 - 142
        // = 818.
        logo->setPosition(centre.x, visibleOrigin_.y + visibleSize_.height - kLogoTop);
        addChild(logo, 0, kTagLogo);
        keepX(logo, 0.5f);
        keepFitting(logo, 10);
    }

    engine::Node* bar = createSprite("bg_button.png");
    if (!hasArt("bg_button.png")) {
        // The buttons stand on an invisible bar of the usual size.
        bar->setContentSize({visibleSize_.width, 320});
    }
    bar->setAnchorPoint({0.5f, 0});
    bar->setPosition(centre.x, visibleOrigin_.y);
    addChild(bar);
    keepX(bar, 0.5f);
    // Read after the fallback size is set, since the hangar button is centred on half this width;
    // without the picture that is half the visible width.
    const engine::Size barSize = bar->getContentSize();

    auto handler = [this](engine::Button* sender, engine::TouchPhase phase) { onClickItem(sender, phase); };
    auto makeButton = [&](const char* frame, int tag) { return addButton(bar, frame, tag, handler); };
    engine::Button* hangar = makeButton("bt_hangar.png", kTagHangar);
    const float y = 80;
    // The hangar button is the reference for the other three. If it is 200 wide and 100 high in a
    // bar 640 wide, settings ends at 320 - 100 - 20 = 200, ranking starts at 320 + 100 + 20 = 440
    // and play stands at 80 + 100 + 20 = 200. Without it, both sizes count as 0 and the others
    // close up.
    const float hangarX = 0.5f * barSize.width;
    const float hangarHalf = hangar != nullptr ? 0.5f * hangar->getContentSize().width : 0;
    const float hangarTop = y + (hangar != nullptr ? hangar->getContentSize().height : 0);
    if (hangar != nullptr) {
        hangar->setAnchorPoint({0.5f, 0});
        hangar->setPosition(hangarX, y);
    }
    if (engine::Button* setting = makeButton("bt_setting.png", kTagSetting)) {
        setting->setAnchorPoint({1, 0});
        setting->setPosition(hangarX - hangarHalf - 20, y);
    }
    // Logged in or out, the button keeps the same tag, so a tap is decided by the login state at
    // that moment and not by the picture shown.
    rankingButton_ = makeButton(user->getIsLogin() ? "bt_ranking.png" : "bt_login.png", kTagRanking);
    if (rankingButton_ != nullptr) {
        rankingButton_->setAnchorPoint({0, 0});
        rankingButton_->setPosition(hangarX + hangarHalf + 20, y);
    }
    if (engine::Button* play = makeButton("bt_play.png", kTagPlay)) {
        play->setAnchorPoint({0.5f, 0});
        play->setPosition(hangarX, hangarTop + 20);
        play->setKeyRole(engine::Button::KeyRole::Default);
    }
    // The bar is drawn for 640 units: narrower screens show it, buttons and all, smaller.
    keepFitting(bar);

    SoundManager::sharedManager()->playBackgroundMusic(kMusic);
    return true;
}

// Routes a finished tap by the sender's tag. An overlay that cannot be created is skipped, while
// the click still sounds.
void HomeLayer::onClickItem(engine::Button* sender, engine::TouchPhase phase) {
    if (phase != engine::TouchPhase::Ended) {
        return;
    }
    SoundManager* sound = SoundManager::sharedManager();
    switch (sender->getTag()) {
    case kTagPlay:
        if (GameModeLayer* modes = GameModeLayer::create()) {
            addChild(modes, kOverlayZOrder);
        }
        sound->playSound("click.mp3");
        break;
    case kTagHangar:
        sound->playSound("click.mp3");
        if (ShopLayer* hangar = ShopLayer::create()) {
            addChild(hangar, kOverlayZOrder);
        }
        break;
    case kTagSetting:
        if (SettingLayer* settings = SettingLayer::create()) {
            addChild(settings, kOverlayZOrder);
            settings->setDelegate(this);
        }
        sound->playSound("click.mp3");
        break;
    case kTagRanking:
        if (UserManager::getInstance()->getIsLogin()) {
            openRanking();
        } else {
            startLogin(); // the leaderboard then opens through the login notification
        }
        sound->playSound("click.mp3");
        break;
    default:
        break;
    }
}

// The leaderboard sits at z 10, below the overlays at 99, so one that opens on a late login
// notification does not cover settings or the shop already on screen.
void HomeLayer::openRanking() {
    if (RankingLayer* ranking = RankingLayer::create()) {
        addChild(ranking, kRankingZOrder);
        ranking->setGameMode(kGameModeNormal);
    }
}

void HomeLayer::startLogin() {
    UserManager::getInstance()->loginFacebook();
}

// The reset message reports to this same delegate, so the tag check keeps its OK from starting a
// login.
void HomeLayer::popupLayerDidOKClick(PopupLayer* popup) {
    if (popup != nullptr && popup->getTag() == kTagLoginDialog) {
        startLogin();
    }
}

// Nothing to undo here or when the settings close: this layer keeps no pointer to either.
void HomeLayer::popupLayerDidExit(PopupLayer* popup) {
    (void)popup;
}

void HomeLayer::settingLayerDidExit(SettingLayer* layer) {
    (void)layer;
}

void HomeLayer::onPushNotification() {
    // A login that completed while the prompt still asks for one (a sign-in at start) makes it moot.
    if (engine::Node* prompt = getChildByTag(kTagLoginDialog)) {
        prompt->removeFromParent();
    }
    // Only the picture changes; tag and handler stay, so the next tap takes the logged-in branch
    // of `onClickItem`.
    if (rankingButton_ != nullptr) {
        rankingButton_->setFrames(artFrame("bt_ranking.png"), nullptr, artFrame("bt_ranking.png"));
    }
    openRanking();
}

} // namespace vexbolt
