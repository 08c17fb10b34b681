#pragma once

#include <string>

#include "engine/button.h"
#include "engine/input.h"
#include "engine/node.h"
#include "screens/PopupLayerDelegate.h"

namespace engine {
class Label;
class NineSliceSprite;
} // namespace engine

namespace vexbolt {

// The game's modal message dialog: a black backdrop at alpha 150 over the whole screen and a panel
// ("pop_up.png") that drops in from above with the message, an OK button and optionally a cancel
// button. While shown it swallows every touch and ignores every key, so nothing beneath reacts.
// Either button plays "click.mp3", slides the panel out, tells the delegate (OK:
// `popupLayerDidOKClick`, cancel: `popupLayerDidExit`) and then removes the dialog from its parent.
//
// The caller sets the delegate (not owned; it must outlive the dialog) and a tag, then adds the
// dialog at z-order 99 (999 for the purchase message).
class PopupLayer : public engine::ColorLayer {
public:
    static constexpr int kTagOK = 1;
    static constexpr int kTagCancel = 2;
    static constexpr int kZOrder = 99;

    // A dialog not yet attached to anything, or null when it cannot be built (a missing panel or
    // button frame: a dialog that cannot be closed is never shown). `kind` has no effect.
    static PopupLayer* createWithMessage(const std::string& message, int kind, bool okOnly);

    PopupLayerDelegate* getDelegate() const { return delegate_; }
    void setDelegate(PopupLayerDelegate* delegate) { delegate_ = delegate; }

    bool initWithMessage(const std::string& message, int kind, bool okOnly);

    // Shown: adds the swallowing touch listener and the key listener. Hidden: removes them.
    void onEnter() override;
    void onExit() override;
    // The backdrop claims every touch and does nothing with it.
    bool onTouchBegan(const engine::Touch& touch);
    void onTouchMoved(const engine::Touch& touch);
    void onTouchEnded(const engine::Touch& touch);
    // Every key is ignored (the back key does not close the dialog).
    void onKeyReleased(engine::KeyCode key);

    engine::NineSliceSprite* getPanel() const { return panel_; }
    engine::Label* getMessageLabel() const { return label_; }
    // True from the tap of a button until the dialog removes itself.
    bool isClosing() const { return closing_; }

protected:
    PopupLayer() = default;

private:
    // Both buttons' handler; acts on touch-ended only.
    void onClickItem(engine::Button* sender, engine::TouchPhase phase);
    void finish(int tag);

    PopupLayerDelegate* delegate_ = nullptr;
    engine::NineSliceSprite* panel_ = nullptr; // child
    engine::Label* label_ = nullptr;           // child of the panel
    bool closing_ = false;
};

} // namespace vexbolt
