/*
 * Builds a modal dialog around a message and reports the player's answer to a delegate once.
 * initWithMessage makes the required parts first, then sizes the panel by its text, places the
 * buttons and starts the drop-in. A tap goes through onClickItem, which locks the dialog and lifts
 * the panel out; finish then calls the delegate and detaches the layer. The layer's own touch and
 * key callbacks do no work, and its touch listener is there to hold touches back from what lies
 * behind.
 */
#include "screens/PopupLayer.h"

#include "engine/action.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/nine_slice.h"
#include "engine/sprite.h"
#include "engine/stage.h"
#include "screens/ScreenKit.h"
#include "services/SoundManager.h"

namespace vexbolt {
namespace {

constexpr engine::Color4B kBackdrop{0, 0, 0, 150};
constexpr float kFontSize = 32;
// Horizontal gap between the two buttons and their height above the panel's bottom edge.
constexpr float kButtonGap = 60;
constexpr float kButtonBottom = 40;

engine::Label* createMessageLabel(const std::string& message) {
    engine::Label* label = createLabel(message, kFontSize, engine::TextAlign::Center);
    if (label != nullptr) {
        // The built-in font's fallback is centred too: the message must read the same without the
        // game's font.
        label->setAlignment(engine::TextAlign::Center);
    }
    return label;
}

} // namespace

PopupLayer* PopupLayer::createWithMessage(const std::string& message, int kind, bool okOnly) {
    auto* popup = new PopupLayer();
    return engine::createWithInit(popup, popup->initWithMessage(message, kind, okOnly));
}

// The kind has no influence on the dialog; only the message and okOnly shape it.
bool PopupLayer::initWithMessage(const std::string& message, int kind, bool okOnly) {
    (void)kind;
    engine::Stage& stage = engine::Stage::instance();
    const engine::Size visible = stage.getVisibleSize();
    const engine::Vec2 origin = stage.getVisibleOrigin();
    if (!initWithColor(kBackdrop, visible.width, visible.height)) {
        return false;
    }

    engine::NineSliceSprite* panel = engine::NineSliceSprite::createWithFrameName("pop_up.png");
    engine::Button* ok = engine::Button::create("bt_ok.png", {}, "bt_ok.png");
    engine::Button* cancel = okOnly ? nullptr : engine::Button::create("bt_cancel.png", {}, "bt_cancel.png");
    engine::Label* label = createMessageLabel(message);
    // The required parts are all made before the first is attached, so a dialog is never shown
    // half built. A cancel button is required only when it is meant to be seen.
    if (panel == nullptr || ok == nullptr || (!okOnly && cancel == nullptr) || label == nullptr) {
        engine::logError("PopupLayer: the dialog's panel, buttons or font are missing; no dialog shown");
        return false;
    }
    panel_ = panel;
    label_ = label;

    // The width stays that of the panel's picture; only the height follows the screen and the
    // text.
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
    // Read after the panel has grown, because everything below is placed by it. On a visible
    // height of 720, a text 80 high gives 216 + 80 = 296.
    const engine::Size size = panel->getContentSize();

    addSprite(panel, "text_Notification.png", {0.5f, 1.0f}, {0.5f * size.width, 0.95f * size.height});

    // Wrapping is set only after the text was measured; set earlier, it would change the height
    // added to the panel. A panel 600 wide wraps the text at 540.
    label->setWrapWidth(0.9f * size.width);
    // Moves the text from the middle to above it, leaving room for the buttons at the bottom.
    label->setPositionY(0.6f * size.height);

    auto handler = [this](engine::Button* sender, engine::TouchPhase phase) { onClickItem(sender, phase); };
    // An OK-only dialog gets its cancel button here, hidden but with the usual tag, key role and
    // handler. A missing picture is no failure in this case.
    if (cancel == nullptr) {
        cancel = engine::Button::create("bt_cancel.png", {}, "bt_cancel.png");
    }
    if (cancel != nullptr) {
        cancel->setTag(kTagCancel);
        cancel->setKeyRole(engine::Button::KeyRole::Cancel);
        cancel->setAnchorPoint({1.0f, 0.0f});
        // The two buttons keep half the gap each from the middle: on a panel 600 wide, cancel ends
        // at 270 and OK starts at 330.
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
    // Without a visible cancel button, OK moves to the middle; its height above the edge stays the
    // same.
    if (okOnly) {
        ok->setAnchorPoint({0.5f, 0.0f});
        ok->setPositionX(0.5f * size.width);
    }

    // Comes last, so the panel moves with its final size and all its children.
    dropIn(panel);
    return true;
}

// Both listeners are registered for this node, which lets onExit remove them with one call. They
// are added anew each time the dialog enters a scene.
void PopupLayer::onEnter() {
    engine::ColorLayer::onEnter();
    engine::InputDispatcher& input = engine::Stage::instance().getInput();
    engine::TouchListener* listener = engine::TouchListener::create();
    listener->swallowTouches = true;
    listener->modal = true;
    listener->onTouchBegan = [this](const engine::Touch& touch) { return onTouchBegan(touch); };
    listener->onTouchMoved = [this](const engine::Touch& touch) { onTouchMoved(touch); };
    listener->onTouchEnded = [this](const engine::Touch& touch) { onTouchEnded(touch); };
    input.addTouchListener(listener, this);
    input.addKeyListener(this, [this](engine::KeyCode key) { onKeyReleased(key); });
}

void PopupLayer::onExit() {
    engine::Stage::instance().getInput().removeListenersForNode(this);
    engine::ColorLayer::onExit();
}

bool PopupLayer::onTouchBegan(const engine::Touch& touch) {
    (void)touch;
    // Claims the touch wherever it lands, which together with swallowTouches keeps it from going
    // on to the screen behind.
    return true;
}

void PopupLayer::onTouchMoved(const engine::Touch& touch) {
    (void)touch;
}

void PopupLayer::onTouchEnded(const engine::Touch& touch) {
    (void)touch;
}

void PopupLayer::onKeyReleased(engine::KeyCode key) {
    (void)key;
}

void PopupLayer::onClickItem(engine::Button* sender, engine::TouchPhase phase) {
    // A second tap while the panel slides out would report the dialog twice.
    if (phase != engine::TouchPhase::Ended || closing_) {
        return;
    }
    // Never set back to false, so one dialog gives at most one answer.
    closing_ = true;
    SoundManager::sharedManager()->playSound("click.mp3");
    // Read now and captured by value, so the callback after the animation does not need the
    // button.
    const int tag = sender->getTag();
    liftOut(panel_, [this, tag] { finish(tag); });
}

void PopupLayer::finish(int tag) {
    // The delegate may drop its own references to the dialog; keep it alive until it is detached.
    engine::RefPtr<PopupLayer> keep(this);
    // A tag other than OK counts as an exit, and without a delegate the dialog simply closes. The
    // delegate is called before the dialog is detached, so it can still read its tag, as the pause
    // overlay does.
    if (delegate_ != nullptr) {
        if (tag == kTagOK) {
            delegate_->popupLayerDidOKClick(this);
        } else {
            delegate_->popupLayerDidExit(this);
        }
    }
    removeFromParent();
}

} // namespace vexbolt
