/*
 * Builds a message dialog whose panel grows with its text, and reports the chosen button once the
 * panel has left the screen. The parts are created and checked before any is added, so a failed
 * init shows nothing. A tap goes through onClickItem to close, which plays the exit animation and
 * then calls finish to pick the delegate method.
 */
#include "screens/PopupLayer.h"

#include "engine/action.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/nine_slice.h"
#include "engine/sprite.h"
#include "engine/stage.h"
#include "screens/ScreenFit.h"
#include "screens/ScreenKit.h"

namespace vexbolt {
namespace {

constexpr engine::Color4B kBackdrop{0, 0, 0, 150};
constexpr float kFontSize = 32;
// Horizontal gap between the two buttons and their height above the panel's bottom edge.
constexpr float kButtonGap = 60;
constexpr float kButtonBottom = 40;

} // namespace

PopupLayer* PopupLayer::createWithMessage(const std::string& message, int kind, bool okOnly) {
    auto* popup = new PopupLayer();
    return engine::createWithInit(popup, popup->initWithMessage(message, kind, okOnly));
}

bool PopupLayer::initWithMessage(const std::string& message, int kind, bool okOnly) {
    (void)kind;
    engine::Stage& stage = engine::Stage::instance();
    const engine::Size visible = stage.getVisibleSize();
    const engine::Vec2 origin = stage.getVisibleOrigin();
    if (!initOverlay(kBackdrop)) {
        return false;
    }

    // A dialog that could not be read or closed is never shown.
    const bool art = hasArt("pop_up.png") && hasArt("bt_ok.png") && (okOnly || hasArt("bt_cancel.png"));
    // The cancel picture is required only for a dialog with two buttons; an OK-only dialog is
    // built without it.
    engine::NineSliceSprite* panel = art ? createNineSlice("pop_up.png") : nullptr;
    engine::Button* ok = art ? createButton("bt_ok.png", {}, "bt_ok.png") : nullptr;
    engine::Button* cancel = art && !okOnly ? createButton("bt_cancel.png", {}, "bt_cancel.png") : nullptr;
    engine::Label* label = createLabel(message, kFontSize, engine::TextAlign::Center);
    if (panel == nullptr || ok == nullptr || (!okOnly && cancel == nullptr) || label == nullptr) {
        engine::logError("PopupLayer: the dialog's panel, buttons or font are missing; no dialog shown");
        return false;
    }
    panel_ = panel;
    label_ = label;

    // The width comes from the picture and the height from the screen: at a visible height of 1000
    // the panel starts 300 high, and text 80 high makes it 380.
    const float width = panel->getSpriteFrame()->getOriginalSize().width;
    panel->setAnchorPoint({0.5f, 0.5f});
    panel->setContentSize({width, 0.3f * visible.height});
    panel->setPosition(origin.x + 0.5f * visible.width, origin.y + 0.5f * visible.height);
    addChild(panel);

    label->setAnchorPoint({0.5f, 0.5f});
    label->setPosition(0.5f * panel->getContentSize().width, 0.5f * panel->getContentSize().height);
    panel->addChild(label);

    // The panel grows by the text laid out without wrapping (one line per explicit line break);
    // the label then wraps inside the grown panel.
    panel->setContentSize({width, 0.3f * visible.height + label->getContentSize().height});
    // Read after the panel has grown, because the positions below depend on the final height. At
    // 380 high the title's top edge is at 361 and the label's centre at 228.
    const engine::Size size = panel->getContentSize();

    addSprite(panel, "text_Notification.png", {0.5f, 1.0f}, {0.5f * size.width, 0.95f * size.height});

    // Wrapping is set only now, since the height added above was measured on unwrapped text. The
    // label's x stays valid because the width did not change.
    label->setWrapWidth(0.9f * size.width);
    label->setPositionY(0.6f * size.height);

    auto handler = tapHandler([this](engine::Button* sender) { onClickItem(sender); });
    // Reached with null only for an OK-only dialog, which still gets a cancel button with its key
    // role, but hidden. If its picture is missing, it is left out.
    if (cancel == nullptr) {
        cancel = createButton("bt_cancel.png", {}, "bt_cancel.png");
    }
    if (cancel != nullptr) {
        cancel->setTag(kTagCancel);
        cancel->setKeyRole(engine::Button::KeyRole::Cancel);
        cancel->setAnchorPoint({1.0f, 0.0f});
        // The right edge is anchored here and the left edge for OK, so the gap holds whatever the
        // button widths: on a panel 600 wide the edges are at 270 and 330.
        cancel->setPosition(0.5f * size.width - kButtonGap / 2, kButtonBottom);
        cancel->setTouchHandler(handler);
        cancel->setVisible(!okOnly);
        panel->addChild(cancel);
    }
    ok->setTag(kTagOK);
    ok->setKeyRole(engine::Button::KeyRole::Default);
    ok->setAnchorPoint({0.0f, 0.0f});
    ok->setPosition(0.5f * size.width + kButtonGap / 2, kButtonBottom);
    ok->setTouchHandler(handler);
    panel->addChild(ok);
    // A lone OK button is centred instead of standing right of the gap.
    if (okOnly) {
        ok->setAnchorPoint({0.5f, 0.0f});
        ok->setPositionX(0.5f * size.width);
    }

    // The dialog's frame is drawn for 640 units: a narrower screen shows it smaller.
    keepX(panel, 0.5f);
    keepFitting(panel);
    dropIn(panel);
    return true;
}

void PopupLayer::onClickItem(engine::Button* sender) {
    // The tag is copied before the exit animation, so finish does not need the button later.
    const int tag = sender->getTag();
    close(panel_, liftOut, [this, tag] { finish(tag); });
}

void PopupLayer::finish(int tag) {
    // The delegate is looked up when the animation has ended, not at the tap. Without one the
    // dialog still closes, with nobody told.
    if (delegate_ == nullptr) {
        return;
    }
    // A tag other than kTagOK counts as a cancel.
    if (tag == kTagOK) {
        delegate_->popupLayerDidOKClick(this);
    } else {
        delegate_->popupLayerDidExit(this);
    }
}

} // namespace vexbolt
