/*
 * Runs a touchable picture button: it picks a frame and tint from the enabled, bright and
 * highlighted state, and turns touches into handler calls. A press starts in touchBegan, which
 * sets tracking_. Moves and the end reach the handler while that flag holds, and afterwards go
 * only to the nearest ancestor that is a TouchInterceptor. That ancestor can take a touch over
 * during a move, which ends the press as cancelled. Drawing reads the flags the touch methods
 * leave behind, so highlighted_ links the two halves.
 */
#include "engine/button.h"

#include <algorithm>
#include <cmath>

#include "engine/renderer.h"
#include "engine/stage.h"

namespace engine {

Button* Button::create(std::string_view normal, std::string_view pressed, std::string_view disabled) {
    Atlases& atlases = Atlases::instance();
    SpriteFrame* normalFrame = atlases.getFrame(normal);
    // An empty pressed or disabled name means the button has no such frame, so no lookup is made
    // for it.
    SpriteFrame* pressedFrame = pressed.empty() ? nullptr : atlases.getFrame(pressed);
    SpriteFrame* disabledFrame = disabled.empty() ? nullptr : atlases.getFrame(disabled);
    return createWithFrames(normalFrame, pressedFrame, disabledFrame);
}

Button* Button::createWithFrames(SpriteFrame* normal, SpriteFrame* pressed, SpriteFrame* disabled) {
    Button* button = new Button();
    return createWithInit(button, button->initWithFrames(normal, pressed, disabled));
}

// The normal frame is the one requirement, since the other states fall back on it when they have
// no frame of their own.
bool Button::initWithFrames(SpriteFrame* normal, SpriteFrame* pressed, SpriteFrame* disabled) {
    if (normal == nullptr) {
        return false;
    }
    setAnchorPoint({0.5f, 0.5f});
    setFrames(normal, pressed, disabled);
    return true;
}

// A null argument keeps the frame already held, so one state's picture can be replaced alone. Only
// a new normal frame affects layout: it sets the content size unless the button is nine-sliced,
// where the size belongs to the caller, and it refreshes the insets unless setNineSlice was given
// explicit ones.
void Button::setFrames(SpriteFrame* normal, SpriteFrame* pressed, SpriteFrame* disabled) {
    markChanged();
    if (normal != nullptr) {
        normal_ = normal;
        if (!nineSlice_) {
            setContentSize(normal->getOriginalSize());
        }
        if (!customInsets_) {
            insets_ = NineSliceSprite::defaultInsets(normal);
        }
    }
    if (pressed != nullptr) {
        pressed_ = pressed;
    }
    if (disabled != nullptr) {
        disabled_ = disabled;
    }
}

bool Button::loadTextures(std::string_view normal, std::string_view pressed, std::string_view disabled) {
    Atlases& atlases = Atlases::instance();
    SpriteFrame* n = normal.empty() ? nullptr : atlases.getFrame(normal);
    SpriteFrame* p = pressed.empty() ? nullptr : atlases.getFrame(pressed);
    SpriteFrame* d = disabled.empty() ? nullptr : atlases.getFrame(disabled);
    // A name that was given but not found fails the whole call before setFrames runs, so the
    // button keeps all its old frames rather than a mix. An empty name is no failure; it leaves
    // that state's frame as it is.
    if ((!normal.empty() && n == nullptr) || (!pressed.empty() && p == nullptr) ||
        (!disabled.empty() && d == nullptr)) {
        return false;
    }
    setFrames(n, p, d);
    return true;
}

void Button::setNineSlice(bool enabled, const Insets* insets) {
    nineSlice_ = enabled;
    // Remembered so that a later setFrames does not overwrite the caller's insets with the new
    // frame's defaults. Passing null goes back to the defaults.
    customInsets_ = insets != nullptr;
    insets_ = insets != nullptr ? *insets : NineSliceSprite::defaultInsets(normal_.get());
    if (!enabled && normal_) {
        setContentSize(normal_->getOriginalSize());
    }
}

void Button::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    markChanged();
    // Disabling in mid-press drops the press here. Later events of the same touch then find
    // tracking_ false and are only passed on to the interceptor, without calling the handler.
    if (!enabled && tracking_) {
        tracking_ = false;
        highlighted_ = false;
    }
}

void Button::setFocused(bool focused) {
    if (focused != focused_) {
        focused_ = focused;
        markChanged();
    }
}

// The point is converted to the button's own space first, so the test is against an unrotated,
// unscaled box with its corner at the origin.
bool Button::hitTest(Vec2 worldPoint) const {
    Size size = getContentSize();
    return Rect(0, 0, size.width, size.height).containsPoint(convertToNodeSpace(worldPoint));
}

// Walks up from the parent and returns the nearest match, or null if there is none. Each touch
// event looks it up afresh, so nothing goes stale when the button moves to another parent.
TouchInterceptor* Button::interceptor() const {
    for (Node* p = getParent(); p != nullptr; p = p->getParent()) {
        if (auto* found = dynamic_cast<TouchInterceptor*>(p)) {
            return found;
        }
    }
    return nullptr;
}

void Button::onEnter() {
    Node::onEnter();
    // The listener outlives a single entry and is dropped in cleanup, so entering again without a
    // cleanup between does not register a second one. Its callbacks hold a plain this pointer, not
    // a reference.
    if (!listener_) {
        listener_ = TouchListener::create();
        listener_->swallowTouches = true;
        listener_->onTouchBegan = [this](const Touch& t) { return touchBegan(t); };
        listener_->onTouchMoved = [this](const Touch& t) { touchMoved(t); };
        listener_->onTouchEnded = [this](const Touch& t) { touchEnded(t); };
        listener_->onTouchCancelled = [this](const Touch& t) { touchCancelled(t); };
        Stage::instance().getInput().addTouchListener(listener_.get(), this);
    }
}

void Button::cleanup() {
    Node::cleanup();
    listener_.reset();
    tracking_ = false;
    highlighted_ = false;
}

bool Button::touchBegan(const Touch& touch) {
    if (!enabled_ || !isVisibleInTree() || !hitTest(touch.location)) {
        return false;
    }
    // The interceptor or the handler may remove the button and release its last reference; this
    // one keeps the object alive until the method returns.
    RefPtr<Button> keep(this);
    tracking_ = true;
    highlighted_ = true;
    if (TouchInterceptor* parent = interceptor()) {
        parent->childTouchBegan(touch);
    }
    if (handler_) {
        handler_(this, TouchPhase::Began);
    }
    return true;
}

void Button::touchMoved(const Touch& touch) {
    TouchInterceptor* parent = interceptor();
    if (!tracking_) {
        // After a scrolling parent took the touch over, the moves are its.
        if (parent != nullptr) {
            parent->childTouchMoved(touch);
        }
        return;
    }
    RefPtr<Button> keep(this);
    if (parent != nullptr && parent->childTouchMoved(touch)) {
        // The scrolling parent took the touch over: this press is cancelled.
        tracking_ = false;
        highlighted_ = false;
        if (handler_) {
            handler_(this, TouchPhase::Cancelled);
        }
        return;
    }
    // Dragging off the button only drops the highlight. The press is still tracked, so sliding
    // back on lights it again and a release there counts.
    highlighted_ = hitTest(touch.location);
    if (handler_) {
        handler_(this, TouchPhase::Moved);
    }
}

void Button::touchEnded(const Touch& touch) {
    TouchInterceptor* parent = interceptor();
    if (!tracking_) {
        if (parent != nullptr) {
            parent->childTouchEnded(touch);
        }
        return;
    }
    RefPtr<Button> keep(this);
    // Both flags are cleared before any outside code runs, so a handler that disables the button
    // or asks about its state finds the press already over.
    tracking_ = false;
    highlighted_ = false;
    if (parent != nullptr) {
        parent->childTouchEnded(touch);
    }
    if (handler_) {
        // Only a release inside the button is reported as Ended; one outside reaches the handler
        // as Cancelled.
        handler_(this, hitTest(touch.location) ? TouchPhase::Ended : TouchPhase::Cancelled);
    }
}

void Button::touchCancelled(const Touch& touch) {
    TouchInterceptor* parent = interceptor();
    // The interceptor is told even when this button no longer tracks the touch, because after a
    // takeover its events still arrive through this listener.
    if (parent != nullptr) {
        parent->childTouchCancelled(touch);
    }
    if (!tracking_) {
        return;
    }
    RefPtr<Button> keep(this);
    tracking_ = false;
    highlighted_ = false;
    if (handler_) {
        handler_(this, TouchPhase::Cancelled);
    }
}

// Disabled or not bright outranks highlighted. A missing disabled or pressed frame falls back to
// the normal one, and draw then marks the state by tint.
SpriteFrame* Button::currentFrame() const {
    if (!enabled_ || !bright_) {
        return disabled_ ? disabled_.get() : normal_.get();
    }
    if (highlighted_ && pressed_) {
        return pressed_.get();
    }
    return normal_.get();
}

void Button::draw(Renderer& renderer, const DrawState& state) {
    SpriteFrame* frame = currentFrame();
    if (frame == nullptr) {
        return;
    }
    Color4B tint{255, 255, 255, 255};
    // Half grey stands in for a missing disabled frame; a disabled frame of its own is drawn
    // untinted.
    if ((!enabled_ || !bright_) && !disabled_) {
        tint = {128, 128, 128, 255};
    }
    // Held without a picture of its own for it: darker, and shrunk about its centre.
    const bool pressedLook =
        highlighted_ && enabled_ && bright_ && (!pressed_ || pressed_.get() == normal_.get());
    if (pressedLook) {
        tint = {170, 170, 170, 255};
    }
    Size size = getContentSize();
    // Drawn before the picture, so the picture lies over the ring wherever they meet.
    if (focused_) {
        drawFocusRing(renderer, state, size);
    }
    // Nine-slice drawing fills the whole content size and returns before the centring and
    // shrinking below, so its pressed look is the darker tint alone.
    if (nineSlice_) {
        drawNineSlice(renderer, state, *frame, insets_, size, tint);
        return;
    }
    // A pressed frame of another size is centred on the button.
    Rect dest = frame->trimmedDestination();
    Size original = frame->getOriginalSize();
    // Half the size difference centres the frame: an 80 wide frame on a 100 wide button moves
    // right by 10. The normal frame of a plain button usually matches the content size and moves
    // by 0.
    dest.origin.x += (size.width - original.width) / 2;
    dest.origin.y += (size.height - original.height) / 2;
    if (pressedLook) {
        constexpr float kPressedScale = 0.92f;
        const float cx = size.width / 2, cy = size.height / 2;
        // Scales the corner's distance from the centre as well as the size. On a 100 wide button
        // with an untrimmed frame, the left edge goes from 0 to 50 - 50 * 0.92 = 4 and the width
        // to 92, leaving 4 on each side.
        dest = Rect(cx + (dest.origin.x - cx) * kPressedScale, cy + (dest.origin.y - cy) * kPressedScale,
                    dest.size.width * kPressedScale, dest.size.height * kPressedScale);
    }
    renderer.drawQuad(frame->getTexture(), frame->getRect(), dest, state, tint);
}

void Button::drawFocusRing(Renderer& renderer, const DrawState& state, Size size) {
    // The ring hugs the drawn picture (its trimmed part, centred as draw() centres it).
    Rect box(0, 0, size.width, size.height);
    // A nine-sliced button keeps the full content box, since its picture is stretched to that
    // size.
    if (SpriteFrame* frame = currentFrame(); frame != nullptr && !nineSlice_) {
        box = frame->trimmedDestination();
        const Size original = frame->getOriginalSize();
        box.origin.x += (size.width - original.width) / 2;
        box.origin.y += (size.height - original.height) / 2;
    }
    drawFocusRingAround(renderer, state, box);
}

void drawFocusRingAround(Renderer& renderer, const DrawState& state, const Rect& box, Color4B color) {
    // Thickness in design units whatever the button's scale, so a shrunken group still shows it.
    const float scale = std::max(0.01f, std::hypot(state.transform.a, state.transform.b));
    // Dividing by the scale cancels the transform: at scale 0.5 the ring is 10 thick with a gap of
    // 8 locally, which shows as 5 and 4. The 0.01 floor keeps a button scaled to zero from
    // dividing by zero.
    const float t = 5.0f / scale, gap = 4.0f / scale;
    const float w = box.size.width, h = box.size.height;
    // For 100 by 80, 100 is below 80 * 1.3 = 104, so the radius is 40; for 100 by 50 the limit is
    // 65, so it is 15.
    const float shortSide = std::min(w, h);
    // A near-square picture is a round icon; anything longer a rounded bar or panel.
    const float radius = std::max(w, h) < shortSide * 1.3f ? shortSide * 0.5f : shortSide * 0.3f;
    // Corner centres, counter-clockwise from the bottom left, and each corner's start angle.
    const float cx[4] = {box.origin.x + radius, box.origin.x + w - radius, box.origin.x + w - radius,
                         box.origin.x + radius};
    const float cy[4] = {box.origin.y + radius, box.origin.y + radius, box.origin.y + h - radius,
                         box.origin.y + h - radius};
    constexpr int kSegments = 8;
    // Each corner has 9 points, both ends of its quarter turn included, which makes 36 around the
    // ring.
    constexpr int kPoints = 4 * (kSegments + 1);
    constexpr float kPi = 3.14159265f;
    Vertex vertices[2 * kPoints];
    const Color4B ring = color;
    int n = 0;
    for (int corner = 0; corner < 4; ++corner) {
        // Corner 0 starts at pi, pointing left, and turns to 3 pi / 2, pointing down; each further
        // corner starts a quarter turn later.
        const float start = kPi + static_cast<float>(corner) * kPi / 2;
        for (int i = 0; i <= kSegments; ++i) {
            const float a = start + static_cast<float>(i) * (kPi / 2) / kSegments;
            const float c = std::cos(a), sn = std::sin(a);
            vertices[n++] = {
                {cx[corner] + c * (radius + gap), cy[corner] + sn * (radius + gap)}, {0, 0}, ring};
            vertices[n++] = {
                {cx[corner] + c * (radius + gap + t), cy[corner] + sn * (radius + gap + t)}, {0, 0}, ring};
        }
    }
    uint16_t indices[6 * kPoints];
    int m = 0;
    for (int i = 0; i < kPoints; ++i) {
        const auto inner = static_cast<uint16_t>(2 * i), outer = static_cast<uint16_t>(2 * i + 1);
        // Inner vertices have even indices and outer ones the odd index after. The modulo joins
        // point 35 back to point 0 to close the ring, and the quads between one corner's last
        // point and the next corner's first form the straight sides.
        const auto nextInner = static_cast<uint16_t>(2 * ((i + 1) % kPoints));
        const auto nextOuter = static_cast<uint16_t>(nextInner + 1);
        for (uint16_t index : {inner, outer, nextOuter, inner, nextOuter, nextInner}) {
            indices[m++] = index;
        }
    }
    renderer.drawTriangles(nullptr, vertices, static_cast<size_t>(n), indices, static_cast<size_t>(m), state);
}

} // namespace engine
