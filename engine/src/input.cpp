/*
 * Delivers touches and key events to the listeners registered for nodes. A new touch is offered to
 * the eligible listeners in reverse drawing order of the running scene, and those whose
 * onTouchBegan returns true become its claimers, which alone receive its moves and its end or
 * cancellation. Only one touch is active at a time. Handlers may change the registrations while
 * they run: touch delivery walks copies, while key delivery walks the live list by index and
 * leaves removed entries in place until the outermost delivery ends. The same drawing order
 * decides which modal node is on top and what it covers.
 */
#include "engine/input.h"

#include <algorithm>

#include "engine/node.h"
#include "engine/stage.h"

namespace engine {
namespace {

// Appends `node` and its subtree in drawing order: children with negative z,
// the node itself, then the rest.
void collectDrawOrder(Node* node, std::vector<Node*>& out) {
    // Relies on the children being sorted by local z, since the first loop stops at the first one
    // that is not negative. Children with z -1, 0 and 2 give: the -1 child, the node, the 0 child,
    // the 2 child.
    const auto& children = node->getChildren();
    size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) {
        collectDrawOrder(children[i], out);
    }
    out.push_back(node);
    for (; i < children.size(); ++i) {
        collectDrawOrder(children[i], out);
    }
}

} // namespace

TouchListener* TouchListener::create() {
    return autoreleased(new TouchListener());
}

// A touch in progress is forgotten without telling its claimers; nextTouchId_ and touchesBegun_
// run on.
void InputDispatcher::resetForTesting() {
    touchListeners_.clear();
    keyListeners_.clear();
    claimers_.clear();
    touch_ = Touch{};
    touchActive_ = false;
    enabled_ = true;
    keyDispatchDepth_ = 0;
}

// Later dispatches call through `node`, so removeListenersForNode() has to run before the node is
// destroyed.
void InputDispatcher::addTouchListener(TouchListener* listener, Node* node) {
    if (listener == nullptr || node == nullptr) {
        return;
    }
    touchListeners_.push_back({RefPtr<TouchListener>(listener), node});
}

void InputDispatcher::removeTouchListener(TouchListener* listener) {
    std::erase_if(touchListeners_, [&](const TouchEntry& e) { return e.listener.get() == listener; });
    // Gives up the claim as well, or the rest of the current touch would still reach the listener.
    std::erase_if(claimers_, [&](const RefPtr<TouchListener>& l) { return l.get() == listener; });
}

void InputDispatcher::addKeyListener(Node* node, KeyHandler onReleased, KeyHandler onPressed) {
    keyListeners_.push_back({node, std::move(onReleased), std::move(onPressed), true});
}

void InputDispatcher::removeListenersForNode(const Node* node) {
    for (auto it = touchListeners_.begin(); it != touchListeners_.end();) {
        if (it->node == node) {
            TouchListener* listener = it->listener.get();
            std::erase_if(claimers_, [&](const RefPtr<TouchListener>& l) { return l.get() == listener; });
            it = touchListeners_.erase(it);
        } else {
            ++it;
        }
    }
    // Key entries are only marked here: erasing one during deliverKey() would shift the entries
    // its index loop has yet to visit.
    for (auto& entry : keyListeners_) {
        if (entry.node == node) {
            entry.alive = false;
        }
    }
    if (keyDispatchDepth_ == 0) {
        std::erase_if(keyListeners_, [](const KeyEntry& e) { return !e.alive; });
    }
}

namespace {

// Index of `node` in the drawing order `order`, or -1.
long drawIndex(const std::vector<Node*>& order, const Node* node) {
    auto it = std::find(order.begin(), order.end(), node);
    return it == order.end() ? -1 : static_cast<long>(it - order.begin());
}

} // namespace

Node* InputDispatcher::topModalNode() const {
    Scene* scene = Stage::instance().getRunningScene();
    if (scene == nullptr) {
        return nullptr;
    }
    std::vector<Node*> order;
    collectDrawOrder(scene, order);
    Node* top = nullptr;
    long topIndex = -1;
    for (const TouchEntry& entry : touchListeners_) {
        if (!entry.listener->modal || !entry.listener->enabled || !entry.node->isRunning() ||
            !entry.node->isVisibleInTree()) {
            continue;
        }
        // A node outside the scene has index -1 and never wins, because topIndex starts at -1 and
        // the comparison is strict.
        if (long index = drawIndex(order, entry.node); index > topIndex) {
            top = entry.node;
            topIndex = index;
        }
    }
    return top;
}

// True when `node` is drawn before the top modal node and is not inside it: with the modal at
// index 7, a node at 3 is covered and one at 9 is not. A node outside the scene (-1) counts as
// covered while a modal is up.
bool InputDispatcher::isCovered(const Node* node) const {
    Node* top = topModalNode();
    if (top == nullptr || node == nullptr || node == top || node->isDescendantOf(top)) {
        return false;
    }
    std::vector<Node*> order;
    collectDrawOrder(Stage::instance().getRunningScene(), order);
    return drawIndex(order, node) < drawIndex(order, top);
}

void InputDispatcher::setEnabled(bool enabled) {
    // Cancelled here so that the claimers hear of an ending; the flag itself only turns away new
    // touches, and keys still arrive.
    if (!enabled && touchActive_) {
        touchCancelled();
    }
    enabled_ = enabled;
}

void InputDispatcher::touchBegan(Vec2 point) {
    markFrameDirty();
    ++touchesBegun_;
    if (!enabled_) {
        return;
    }
    // A second touch replaces the first, whose claimers get a cancellation before claimers_ is
    // reused.
    if (touchActive_) {
        touchCancelled();
    }
    Scene* scene = Stage::instance().getRunningScene();
    if (scene == nullptr) {
        return;
    }
    touch_ = Touch{nextTouchId_++, point, point, point};
    touchActive_ = true;
    claimers_.clear();

    // Rank each listener's node by its place in the drawing order; topmost first.
    std::vector<Node*> order;
    collectDrawOrder(scene, order);
    std::vector<std::pair<size_t, TouchEntry>> candidates;
    for (const TouchEntry& entry : touchListeners_) {
        if (!entry.listener->enabled || !entry.node->isRunning() || !entry.node->isVisibleInTree()) {
            continue;
        }
        auto it = std::find(order.begin(), order.end(), entry.node);
        if (it == order.end()) {
            continue;
        }
        candidates.emplace_back(static_cast<size_t>(it - order.begin()), entry);
    }
    // A higher index is drawn later and so lies on top. The stable sort keeps listeners of the
    // same node in the order they were added.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });

    for (auto& candidate : candidates) {
        TouchEntry& entry = candidate.second;
        // A handler may have removed this listener or its node.
        bool stillThere = std::any_of(touchListeners_.begin(), touchListeners_.end(),
                                      [&](const TouchEntry& e) { return e.listener == entry.listener; });
        if (!stillThere || !entry.listener->onTouchBegan) {
            continue;
        }
        RefPtr<TouchListener> keep = entry.listener;
        if (keep->onTouchBegan(touch_)) {
            claimers_.push_back(keep);
            // Swallowing counts only for a listener that claimed the touch; one that returned
            // false lets it go on to those below.
            if (keep->swallowTouches) {
                break;
            }
        }
    }
    // With no claimer the touch is over at once, and its later moves and end are ignored.
    if (claimers_.empty()) {
        touchActive_ = false;
    }
}

void InputDispatcher::touchMoved(Vec2 point) {
    markFrameDirty();
    if (!touchActive_) {
        return;
    }
    touch_.previousLocation = touch_.location;
    touch_.location = point;
    // A copy, as a handler may remove listeners and so change claimers_ during the loop.
    std::vector<RefPtr<TouchListener>> claimers = claimers_;
    for (auto& listener : claimers) {
        if (listener->onTouchMoved) {
            listener->onTouchMoved(touch_);
        }
    }
}

void InputDispatcher::touchEnded(Vec2 point) {
    markFrameDirty();
    if (!touchActive_) {
        return;
    }
    touch_.previousLocation = touch_.location;
    touch_.location = point;
    // Cleared before the handlers run, so a handler that disables input or begins a new touch does
    // not also cancel this one.
    touchActive_ = false;
    std::vector<RefPtr<TouchListener>> claimers = std::move(claimers_);
    claimers_.clear();
    for (auto& listener : claimers) {
        if (listener->onTouchEnded) {
            listener->onTouchEnded(touch_);
        }
    }
}

void InputDispatcher::touchCancelled() {
    markFrameDirty();
    if (!touchActive_) {
        return;
    }
    touchActive_ = false;
    std::vector<RefPtr<TouchListener>> claimers = std::move(claimers_);
    claimers_.clear();
    for (auto& listener : claimers) {
        if (listener->onTouchCancelled) {
            listener->onTouchCancelled(touch_);
        }
    }
}

void InputDispatcher::tap(Vec2 point) {
    touchBegan(point);
    touchEnded(point);
}

void InputDispatcher::keyPressed(KeyCode key) {
    deliverKey(key, false);
}

void InputDispatcher::keyReleased(KeyCode key) {
    deliverKey(key, true);
}

void InputDispatcher::deliverKey(KeyCode key, bool released) {
    markFrameDirty();
    ++keyDispatchDepth_;
    // The count is fixed up front: a listener added by a handler does not get the key that is
    // being delivered.
    size_t count = keyListeners_.size();
    for (size_t i = 0; i < count; ++i) {
        KeyEntry& entry = keyListeners_[i];
        // `alive` is tested first, since the node of a removed entry may be gone.
        if (!entry.alive || !entry.node->isRunning()) {
            continue;
        }
        // A copy, because a handler that adds a key listener can make the vector reallocate and
        // leave `entry` dangling.
        KeyHandler handler = released ? entry.onReleased : entry.onPressed;
        if (handler) {
            handler(key);
        }
    }
    --keyDispatchDepth_;
    // A handler may deliver another key; only the outermost call may erase, when no loop is
    // walking the list.
    if (keyDispatchDepth_ == 0) {
        std::erase_if(keyListeners_, [](const KeyEntry& e) { return !e.alive; });
    }
}

} // namespace engine
