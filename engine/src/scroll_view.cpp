/*
 * Turns touches into drags along one axis, from two sources: the view's own listener and touches
 * that a child passes on through the childTouch methods. Both record a start point with startDrag
 * and share dragging_, while childDrag_ marks a drag taken over from a child. The drag hooks run
 * only between a start and its end.
 */
#include "engine/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "engine/stage.h"

namespace engine {

void ScrollView::initScrollView(Size size) {
    setAnchorPoint({0, 0});
    Node* container = Node::create();
    container_ = container;
    addChild(container);
    setContentSize(size);
}

float ScrollView::clampOffset(float offset) const {
    // std::clamp needs its upper bound to be no less than its lower, so with a minimum of 0 and a
    // maximum of -50 the offset becomes 0.
    return std::clamp(offset, minOffset(), std::max(minOffset(), maxOffset()));
}

float ScrollView::along(const Touch& touch) const {
    Vec2 p = convertToNodeSpace(touch.location);
    return axis_ == Axis::Horizontal ? p.x : p.y;
}

float ScrollView::dragDistance(const Touch& touch) const {
    return along(touch) - dragStart_;
}

void ScrollView::onEnter() {
    Node::onEnter();
    // A listener kept from an earlier entry is reused; after cleanup() the next entry makes a new
    // one.
    if (listener_) {
        return;
    }
    listener_ = TouchListener::create();
    listener_->swallowTouches = true;
    listener_->onTouchBegan = [this](const Touch& t) { return touchBegan(t); };
    listener_->onTouchMoved = [this](const Touch& t) { touchMoved(t); };
    listener_->onTouchEnded = [this](const Touch& t) { touchEnded(t, false); };
    listener_->onTouchCancelled = [this](const Touch& t) { touchEnded(t, true); };
    Stage::instance().getInput().addTouchListener(listener_.get(), this);
}

void ScrollView::cleanup() {
    Node::cleanup();
    listener_.reset();
    dragging_ = false;
    childDrag_ = false;
}

void ScrollView::startDrag(const Touch& touch) {
    dragStart_ = along(touch);
    dragStartOffset_ = offset_;
}

bool ScrollView::touchBegan(const Touch& touch) {
    Size size = getContentSize();
    if (!canDrag() ||
        !Rect(0, 0, size.width, size.height).containsPoint(convertToNodeSpace(touch.location))) {
        return false;
    }
    dragging_ = true;
    childDrag_ = false;
    startDrag(touch);
    dragStarted(false);
    return true;
}

void ScrollView::touchMoved(const Touch& touch) {
    if (dragging_) {
        dragMoved(touch);
    }
}

void ScrollView::touchEnded(const Touch& touch, bool cancelled) {
    if (!dragging_) {
        return;
    }
    dragging_ = false;
    dragEnded(touch, cancelled);
}

void ScrollView::childTouchBegan(const Touch& touch) {
    // Drops any drag of the view itself, so the touch stays with the child until it has moved far
    // enough.
    dragging_ = false;
    childDrag_ = false;
    startDrag(touch);
}

bool ScrollView::childTouchMoved(const Touch& touch) {
    if (!childDrag_) {
        // Movement of exactly kTakeOverDistance still belongs to the child.
        if (!canDrag() || std::fabs(dragDistance(touch)) <= kTakeOverDistance) {
            return false;
        }
        childDrag_ = true;
        dragging_ = true;
        dragStarted(true);
    }
    touchMoved(touch);
    return true;
}

void ScrollView::childTouchEnded(const Touch& touch) {
    // Never taken over, so no drag hook runs.
    if (!childDrag_) {
        dragging_ = false;
        return;
    }
    // dragging_ stays set here because touchEnded() returns early without it.
    childDrag_ = false;
    touchEnded(touch, false);
}

void ScrollView::childTouchCancelled(const Touch& touch) {
    childTouchEnded(touch);
}

} // namespace engine
