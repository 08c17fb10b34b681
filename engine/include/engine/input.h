#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/geometry.h"
#include "engine/ref.h"

namespace engine {

class Node;

// Keys as the engine reports them. Printable ASCII keys use their character
// code (lower-case letters for letter keys); the rest are named here.
enum class KeyCode : int {
    None = 0,
    Back = 256, // Escape on the desktop, the back button on a phone
    Enter,
    Backspace,
    Tab,
    Shift,
    Left,
    Right,
    Up,
    Down,
    Menu,
};
constexpr KeyCode keyForChar(char c) {
    return static_cast<KeyCode>(static_cast<unsigned char>(c));
}

// An overlay that handles some menu keys itself, before its buttons' key roles are tried.
class MenuKeyHandler {
public:
    // True when the overlay used the key.
    virtual bool menuKeyPressed(KeyCode key) = 0;

protected:
    ~MenuKeyHandler() = default;
};

// One finger on the screen, in design (world) space.
struct Touch {
    int id = 0;
    Vec2 location;
    Vec2 previousLocation;
    Vec2 startLocation;
};

// Where a touch is in its life, as a widget reports it to its handler.
enum class TouchPhase { Began, Moved, Ended, Cancelled };

// A node that can take over a touch that started on one of its descendant
// widgets (a page view or table view scrolling under a button): the widget
// reports its touches, and stops handling it once `childTouchMoved` returns true.
class TouchInterceptor {
public:
    virtual void childTouchBegan(const Touch& touch) = 0;
    // True when the interceptor now owns the touch (the widget cancels its own).
    virtual bool childTouchMoved(const Touch& touch) = 0;
    virtual void childTouchEnded(const Touch& touch) = 0;
    virtual void childTouchCancelled(const Touch& touch) = 0;

protected:
    ~TouchInterceptor() = default;
};

// A one-finger touch listener bound to a node. `onTouchBegan` claims the touch by
// returning true; moved/ended/cancelled then go to the claimer only. A
// swallowing listener that claims a touch hides it from the listeners below.
class TouchListener : public RefCounted {
public:
    static TouchListener* create();

    std::function<bool(const Touch&)> onTouchBegan;
    std::function<void(const Touch&)> onTouchMoved;
    std::function<void(const Touch&)> onTouchEnded;
    std::function<void(const Touch&)> onTouchCancelled;
    bool swallowTouches = false;
    bool enabled = true;
    // The listener takes every touch (an overlay's guard): nothing drawn under its node can be
    // reached while it stands. Menu keys go to the topmost such node.
    bool modal = false;
};

// Delivers touches and keys. Touch listeners are tried topmost node first
// (reverse drawing order); only nodes that are running and visible together with
// all their ancestors take part. Key listeners get key presses and releases.
class InputDispatcher {
public:
    using KeyHandler = std::function<void(KeyCode)>;

    // Binds `listener` to `node` (retained until the node is cleaned up or destroyed).
    void addTouchListener(TouchListener* listener, Node* node);
    void removeTouchListener(TouchListener* listener);
    // Adds a key listener for `node`; either handler may be empty.
    void addKeyListener(Node* node, KeyHandler onReleased, KeyHandler onPressed = {});
    // Removes every touch and key listener of `node`.
    void removeListenersForNode(const Node* node);
    // Test-only: forgets every listener and the touch in progress, and enables input again.
    void resetForTesting();
    size_t touchListenerCount() const { return touchListeners_.size(); }
    // The topmost running, visible node with an enabled modal listener in the running scene, or
    // null when none stands.
    Node* topModalNode() const;
    // True when a modal node is drawn above `node` (and `node` is not part of it): a touch could
    // not reach it.
    bool isCovered(const Node* node) const;

    // Injection, used by backends, the desktop keyboard mapping and tests.
    // Points are in design space (y up). Only one finger is tracked.
    void touchBegan(Vec2 point);
    void touchMoved(Vec2 point);
    void touchEnded(Vec2 point);
    void touchCancelled();
    void keyPressed(KeyCode key);
    void keyReleased(KeyCode key);
    // A full tap: began then ended at the same point.
    void tap(Vec2 point);
    bool isTouchActive() const { return touchActive_; }
    // How many touches have begun so far (taps included), whether or not anything took them.
    uint64_t getTouchesBegun() const { return touchesBegun_; }

    // While disabled (e.g. during a scene transition) touches are ignored.
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }

private:
    struct TouchEntry {
        RefPtr<TouchListener> listener;
        Node* node;
    };
    struct KeyEntry {
        Node* node;
        KeyHandler onReleased;
        KeyHandler onPressed;
        bool alive;
    };
    void deliverKey(KeyCode key, bool released);

    std::vector<TouchEntry> touchListeners_;
    std::vector<KeyEntry> keyListeners_;
    std::vector<RefPtr<TouchListener>> claimers_;
    Touch touch_;
    bool touchActive_ = false;
    uint64_t touchesBegun_ = 0;
    bool enabled_ = true;
    int nextTouchId_ = 1;
    int keyDispatchDepth_ = 0;
};

} // namespace engine
