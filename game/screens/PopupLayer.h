#pragma once

#include <string>

#include "engine/button.h"
#include "screens/OverlayLayer.h"
#include "screens/PopupLayerDelegate.h"

namespace engine {
class Label;
class NineSliceSprite;
} // namespace engine

namespace vexbolt {

// The game's modal message dialog: a black backdrop at alpha 150 over the whole screen and a panel
// ("pop_up.png") that drops in from above with the message, an OK button and optionally a cancel
// button. While shown it swallows every touch, so nothing beneath reacts; keys reach it only through
// its buttons' key roles (Enter OK, Escape cancel). Either button plays "click.mp3", slides the panel
// out, tells the delegate (OK: `popupLayerDidOKClick`, cancel: `popupLayerDidExit`) and then removes
// the dialog from its parent; a second tap while it slides out does nothing.
//
// The caller sets the delegate (not owned; it must outlive the dialog) and a tag, then adds the
// dialog at z-order 99 (999 for the purchase message).
class PopupLayer : public OverlayLayer {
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

    engine::NineSliceSprite* getPanel() const { return panel_; }
    engine::Label* getMessageLabel() const { return label_; }

protected:
    PopupLayer() = default;

private:
    // Either button, after the click: slides the panel out, then tells the delegate.
    void onClickItem(engine::Button* sender);
    void finish(int tag);

    PopupLayerDelegate* delegate_ = nullptr;
    engine::NineSliceSprite* panel_ = nullptr; // child
    engine::Label* label_ = nullptr;           // child of the panel
};

} // namespace vexbolt
