#pragma once

#include <functional>
#include <string_view>

#include "engine/atlas.h"
#include "engine/input.h"
#include "engine/nine_slice.h"
#include "engine/node.h"

namespace engine {

// A pressable picture: normal frame, optional pressed and disabled frames,
// drawn plain or nine-sliced. The touch handler hears began/moved/ended (ended
// only when released inside, else cancelled). A disabled button takes no
// touches; a button that is not bright shows its disabled frame (grey when it
// has none). Held without a pressed frame of its own it shows darker and a little
// smaller. The hit area is the bounding box.
class Button : public Node {
public:
    using TouchHandler = std::function<void(Button* sender, TouchPhase phase)>;
    // What a menu key does with the button: Enter presses the Default button of the topmost
    // overlay, Escape its Cancel button, the arrow keys its Previous and Next buttons.
    enum class KeyRole { None, Default, Cancel, Previous, Next };

    // Frames by atlas name; pressed and disabled may be empty. Null when the
    // normal frame is missing.
    static Button* create(std::string_view normal, std::string_view pressed = {},
                          std::string_view disabled = {});
    static Button* createWithFrames(SpriteFrame* normal, SpriteFrame* pressed = nullptr,
                                    SpriteFrame* disabled = nullptr);

    bool initWithFrames(SpriteFrame* normal, SpriteFrame* pressed, SpriteFrame* disabled);
    // Changes the images at run time; empty names leave that image as it is. False
    // when a named frame is missing (nothing changes then).
    bool loadTextures(std::string_view normal, std::string_view pressed = {}, std::string_view disabled = {});
    void setFrames(SpriteFrame* normal, SpriteFrame* pressed, SpriteFrame* disabled);
    // Nine-slice drawing at the current content size (which stays as set).
    void setNineSlice(bool enabled, const Insets* insets = nullptr);
    bool isNineSlice() const { return nineSlice_; }

    void setTouchHandler(TouchHandler handler) { handler_ = std::move(handler); }
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    void setBright(bool bright) {
        if (bright != bright_) {
            bright_ = bright;
            markChanged();
        }
    }
    bool isBright() const { return bright_; }
    bool isHighlighted() const { return highlighted_; }
    // True when the world point is inside the bounding box.
    bool hitTest(Vec2 worldPoint) const;
    void setKeyRole(KeyRole role) { keyRole_ = role; }
    KeyRole getKeyRole() const { return keyRole_; }
    // A focused button draws a ring round its shape (a rounded box, a circle for a round one):
    // the button Enter would press.
    void setFocused(bool focused);
    bool isFocused() const { return focused_; }
    // False keeps the button out of the keyboard's focus chain (the keys of an on-screen
    // keyboard, which the physical keys press themselves).
    void setFocusable(bool focusable) { focusable_ = focusable; }
    bool isFocusable() const { return focusable_; }

    void onEnter() override;
    void cleanup() override;
    void draw(Renderer& renderer, const DrawState& state) override;

protected:
    Button() = default;

private:
    bool touchBegan(const Touch& touch);
    void touchMoved(const Touch& touch);
    void touchEnded(const Touch& touch);
    void touchCancelled(const Touch& touch);
    TouchInterceptor* interceptor() const;
    SpriteFrame* currentFrame() const;
    void drawFocusRing(Renderer& renderer, const DrawState& state, Size size);

    RefPtr<SpriteFrame> normal_;
    RefPtr<SpriteFrame> pressed_;
    RefPtr<SpriteFrame> disabled_;
    RefPtr<TouchListener> listener_;
    TouchHandler handler_;
    bool enabled_ = true;
    bool bright_ = true;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool nineSlice_ = false;
    bool customInsets_ = false;
    bool focused_ = false;
    bool focusable_ = true;
    KeyRole keyRole_ = KeyRole::None;
    Insets insets_;
};

// Draws the keyboard's focus ring (or an outline like it) round `box` (node space): 4 units off it and 5
// thick in design units whatever the scale, a circle round a near-square box, rounded corners round a longer
// one.
void drawFocusRingAround(Renderer& renderer, const DrawState& state, const Rect& box,
                         Color4B color = {255, 230, 80, 255});

} // namespace engine
