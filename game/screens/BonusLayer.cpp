/*
 * Shows a bar at the bottom of the screen that offers a gem for watching a reward video. A tap
 * pauses the sound and asks AdsManager for the video; the answer comes back to onShowAdsCallback,
 * which credits the gem through UserManager or reports an error. Both outcomes open a dialog with
 * the same tag, and its OK hides the bar.
 */
#include "screens/BonusLayer.h"

#include "engine/action.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "engine/stage.h"
#include "profile/UserManager.h"
#include "screens/PopupLayer.h"
#include "screens/ScreenFit.h"
#include "screens/ScreenKit.h"
#include "services/AdsManager.h"
#include "services/SoundManager.h"
#include "services/Tracking.h"

namespace vexbolt {

BonusLayer* BonusLayer::create() {
    auto* layer = new BonusLayer();
    return engine::createWithInit(layer, layer->init());
}

bool BonusLayer::init() {
    if (!engine::Layer::init()) {
        return false;
    }
    engine::Stage& stage = engine::Stage::instance();
    const engine::Size visible = stage.getVisibleSize();
    const engine::Vec2 origin = stage.getVisibleOrigin();

    // Checked first because the button made from this art is used below without a null test. The
    // pictures and the label inside the bar may be missing; the bar then appears without them.
    if (!hasArt("bar.png")) {
        engine::logError("BonusLayer: no button frame bar.png; the bonus bar is not shown");
        return false;
    }
    engine::Button* button = createButton("bar.png", {}, "bar.png");
    button->setTag(kTagItem);
    button->setAnchorPoint({0.5f, 0.0f});
    button->setPosition(origin.x + 0.5f * visible.width, origin.y + 60);
    button->setTouchHandler(clickHandler([this](engine::Button*) { onClickItem(); }));
    addChild(button);
    keepX(button, 0.5f);
    button_ = button;
    const engine::Size size = button->getContentSize();

    addSprite(button, "movie.png", {1.0f, 0.5f}, {size.width - 10, 0.5f * size.height});
    if (engine::Sprite* diamond = createSprite("diamond.png")) {
        diamond->setPosition(10, size.height - 10);
        button->addChild(diamond);
    }
    engine::Label* text = createLabel("Get 1", 28);
    float textRight = 20;
    if (text != nullptr) {
        text->setTextColor({38, 48, 92, 255}); // dark on the light bar
        text->setAnchorPoint({0.0f, 0.5f});
        text->setPosition(20, 0.5f * size.height);
        button->addChild(text);
        textRight = 20 + text->getContentSize().width;
    }
    if (engine::Sprite* free = createSprite("free.png")) {
        // Leaves a gap of 30 between label and picture. With a label 80 wide, textRight is 100,
        // and a picture 60 wide is centred at 100 + 30 + 30 = 160.
        free->setPosition(textRight + 0.5f * free->getContentSize().width + 30, 0.5f * size.height);
        button->addChild(free);
        engine::Action* pulse = engine::Sequence::create({
            engine::ScaleTo::create(0.25f, 1.3f),
            engine::ScaleTo::create(0.25f, 1.0f),
        });
        // Three beats of half a second and a rest of two seconds make a cycle of 3.5 seconds.
        free->runAction(engine::RepeatForever::create(engine::Sequence::create({
            engine::Repeat::create(pulse, 3),
            engine::DelayTime::create(2.0f),
        })));
    }
    return true;
}

void BonusLayer::onClickItem() {
    SoundManager::sharedManager()->pauseAll();
    Tracking::trackEvent("ADS", "PlayVideoReward", "On Click");
    // The layer is passed as the target and reached through the callback's argument, not captured.
    // The cast drops an answer whose target is null or another kind of node.
    AdsManager::getInstance()->showVideoAdsReward(
        [](engine::Node* target, const engine::Variant& value) {
            if (auto* bonus = dynamic_cast<BonusLayer*>(target)) {
                bonus->onShowAdsCallback(target, value);
            }
        },
        this);
}

void BonusLayer::showDialog(const char* message) {
    // The qualifier is needed: inside the class the plain name finds this one-argument member,
    // which hides the free function.
    vexbolt::showDialog(this, this, message, kDialogVideo, true);
}

void BonusLayer::onShowAdsCallback(engine::Node* node, const engine::Variant& result) {
    (void)node;
    if (!result.isMap()) {
        engine::logWarning("BonusLayer: the reward-video answer is not a map; ignored");
        return;
    }
    // The sound was paused for the video; it comes back whatever the answer.
    SoundManager::sharedManager()->resumeAll();
    // Tested before the reward, so a failed video credits nothing.
    if (result["error"].asBool(false)) {
        showDialog("Sorry! Please come back later.");
        Tracking::trackEvent("ADS", "PlayVideoReward", "On Error");
        return;
    }
    if (!result["skiped"].asBool(false)) {
        return;
    }
    UserManager* user = UserManager::getInstance();
    // The order matters: increaseGem changes the amount in memory only, showVideoAds then saves
    // the profile with the new gem and the video count in it, and the push sends that state to the
    // server.
    user->increaseGem(kRewardGems);
    user->showVideoAds();
    user->pushUserDataToServer();
    showDialog("Congratulations! You earned 1 GEM!");
    Tracking::trackEvent("ADS", "PlayVideoReward", "On Success");
    scheduleOnce([](float) { SoundManager::sharedManager()->playSound("collect_score.mp3"); }, 1.0f,
                 kSoundKey);
}

// Hides the bar after the error dialog as well as after the reward, since both carry kDialogVideo.
// The layer stays in its parent and is only made invisible.
void BonusLayer::popupLayerDidOKClick(PopupLayer* popup) {
    if (popup != nullptr && popup->getTag() == kDialogVideo) {
        setVisible(false);
    }
}

void BonusLayer::popupLayerDidExit(PopupLayer* popup) {
    (void)popup;
}

} // namespace vexbolt
