/*
 * Builds the pause controls on a scaling panel and routes their taps by tag. Resume closes the
 * overlay through its exit animation and then tells the delegate. Settings and the finish question
 * open on top and leave the pause in place; only an OK to that question replaces the scene, and
 * only if a home scene can be made.
 */
#include "screens/PauseLayer.h"

#include "engine/action.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "engine/stage.h"
#include "screens/PopupLayer.h"
#include "screens/ScreenFit.h"
#include "screens/ScreenKit.h"
#include "screens/ScreenRouter.h"
#include "screens/SettingLayer.h"

namespace vexbolt {
namespace {

constexpr engine::Color4B kBackdrop{0, 0, 0, 200};
constexpr const char* kFinishMessage = "Do you want to finish your adventure?";

} // namespace

PauseLayer* PauseLayer::create() {
    auto* layer = new PauseLayer();
    return engine::createWithInit(layer, layer->init());
}

PauseLayer* PauseLayer::openOn(engine::Node* screen, PauseLayerDelegate* delegate) {
    // The tag marks a pause that is already open, so a second request while it is still a child of
    // the screen adds nothing.
    if (screen == nullptr || screen->getChildByTag(kTag) != nullptr) {
        return nullptr;
    }
    PauseLayer* layer = create();
    if (layer == nullptr) {
        return nullptr;
    }
    layer->setDelegate(delegate);
    screen->addChild(layer, kZOrder, kTag);
    return layer;
}

bool PauseLayer::init() {
    engine::Stage& stage = engine::Stage::instance();
    const engine::Size visible = stage.getVisibleSize();
    const engine::Vec2 origin = stage.getVisibleOrigin();
    if (!initOverlay(kBackdrop)) {
        return false;
    }
    // One handler serves all three buttons; onClickItem tells them apart by the tag set in the
    // loop below.
    auto handler = tapHandler([this](engine::Button* sender) { onClickItem(sender); });
    // Failing here makes create return null, and openOn then leaves the screen as it was.
    if (!hasArt("bt_play_pause.png")) {
        engine::logError("PauseLayer: no resume button frame; the pause overlay is not shown");
        return false;
    }
    engine::Button* resumeButton = createButton("bt_play_pause.png", {}, "bt_play_pause.png");
    // Enter and Escape both resume.
    resumeButton->setKeyRole(engine::Button::KeyRole::Default);

    // The board picture is never drawn (the controls stand on the dimmed game), so the panel is a
    // plain node of the visible size that only holds and scales the controls.
    engine::Node* panel = engine::Node::create();
    panel->setContentSize(visible);
    panel->setAnchorPoint({0.5f, 0.5f});
    panel->setPosition(origin.x + 0.5f * visible.width, origin.y + 0.5f * visible.height);
    // The panel starts at a tenth of its size, and popIn in onEnter brings it up to full scale.
    panel->setScale(0.1f);
    addChild(panel);
    panel_ = panel;
    const engine::Size size = panel->getContentSize();

    addSprite(panel, "PAUSE.png", {0.5f, 1.0f}, {0.5f * size.width, 0.75f * size.height}, 2);
    if (engine::Sprite* frame = createSprite("bg_highscore.png")) {
        frame->setPosition(0.5f * size.width, 0.5f * size.height);
        panel->addChild(frame);
    }

    struct Entry {
        engine::Button* button;
        int tag;
        float y;
    };
    // Each y is a fraction of the panel height, measured from the bottom: at a height of 1000 the
    // buttons sit at 600, 450 and 300.
    const Entry entries[] = {
        {resumeButton, kTagResume, 0.6f},
        {createButton("bt_setting_pause.png", {}, "bt_setting_pause.png"), kTagSetting, 0.45f},
        {createButton("bt_main menu.png", {}, "bt_main menu.png"), kTagMainMenu, 0.3f},
    };
    for (const Entry& entry : entries) {
        if (entry.button == nullptr) {
            continue; // no texture for a stand-in: the overlay works without the button
        }
        entry.button->setTag(entry.tag);
        entry.button->setPosition(0.5f * size.width, entry.y * size.height);
        entry.button->setTouchHandler(handler);
        panel->addChild(entry.button);
    }
    spanVisibleWidth(panel);
    keepChildrenCentred(panel);
    keepFitting(panel, 0, false);
    return true;
}

void PauseLayer::onEnter() {
    OverlayLayer::onEnter();
    // An overlay that enters again while it is leaving must not start growing against the exit
    // animation.
    if (!isClosing()) {
        popIn(panel_, 0.2f);
    }
}

void PauseLayer::onClickItem(engine::Button* sender) {
    switch (sender->getTag()) {
    case kTagResume:
        resume();
        break;
    case kTagSetting:
        // The settings overlay becomes a child of this one, so it is removed together with the
        // pause. If it cannot be built, the tap has no further effect.
        if (SettingLayer* settings = SettingLayer::create()) {
            settings->setDelegate(this);
            addChild(settings, SettingLayer::kZOrder);
        }
        break;
    case kTagMainMenu:
        // The tag passed here is the one popupLayerDidOKClick checks. It has the same value as
        // kTagResume, but one is compared with dialogs and the other with buttons, so they don't
        // clash.
        showDialog(this, this, kFinishMessage, kTagFinishDialog, false);
        break;
    default:
        break;
    }
}

void PauseLayer::resume() {
    // The delegate is told only after the panel has popped out, while this overlay is still alive.
    // A repeated call does nothing, because close refuses a second start.
    close(panel_, popOut, [this] {
        if (delegate_ != nullptr) {
            delegate_->pauseLayerDidExit(this);
        }
    });
}

// Cancelling needs no work: the dialog removes itself and the pause is still there below it.
void PauseLayer::popupLayerDidExit(PopupLayer* popup) {
    (void)popup;
}

void PauseLayer::popupLayerDidOKClick(PopupLayer* popup) {
    // Only the finish dialog may end the game; an OK from a dialog with another tag is ignored.
    if (popup == nullptr || popup->getTag() != kTagFinishDialog) {
        return;
    }
    // The home scene is made before anything is replaced, so a failure leaves the player on the
    // pause overlay, from which resume still works.
    engine::Scene* home = ScreenRouter::current().createHomeScene();
    if (home == nullptr) {
        engine::logWarning("PauseLayer: no home screen to return to; the game stays paused");
        return;
    }
    // The game is abandoned: nothing of it is scored or saved.
    engine::Stage::instance().replaceScene(home, kHomeFadeSeconds);
}

} // namespace vexbolt
