/*
 * Shows pages side by side in one container and moves that container horizontally to turn them.
 * The offset runs from 0 for the first page down to minus the width times the last index. Drags
 * come from the view's own touch listener or are handed on through the childTouch methods, and
 * both end in a scroll that settles on a page. Drag and animation both move the container, so a
 * drag that takes hold first stops the running scroll.
 */
#include "engine/page_view.h"

#include <algorithm>
#include <cmath>

#include "engine/stage.h"

namespace engine {
namespace {
constexpr float kTakeOverDistance = 10.0f;
constexpr const char* kScrollKey = "pageview.scroll";
} // namespace

PageView* PageView::create(Size size) {
    PageView* view = new PageView();
    return createWithInit(view, view->initWithSize(size));
}

bool PageView::initWithSize(Size size) {
    setAnchorPoint({0, 0});
    Node* container = Node::create();
    // Set before setContentSize, which lays out and places the container only once it exists.
    container_ = container;
    addChild(container);
    setContentSize(size);
    return true;
}

void PageView::setContentSize(Size size) {
    Node::setContentSize(size);
    if (container_ != nullptr) {
        layoutPages();
        // Jumps to the current page at the new width: page 2 at width 300 sits at -600.
        placeContainer(-static_cast<float>(current_) * size.width);
    }
}

void PageView::addPage(Node* page) {
    if (page == nullptr) {
        return;
    }
    pages_.push_back(page);
    container_->addChild(page);
    layoutPages();
}

void PageView::removeAllPages() {
    container_->removeAllChildren();
    pages_.clear();
    current_ = 0;
    scrolling_ = false;
    // Without this, a scroll under way would go on moving the emptied container.
    unschedule(kScrollKey);
    placeContainer(0);
}

void PageView::layoutPages() {
    Size size = getContentSize();
    for (size_t i = 0; i < pages_.size(); ++i) {
        pages_[i]->setContentSize(size);
        pages_[i]->setAnchorPoint({0, 0});
        pages_[i]->setPosition(static_cast<float>(i) * size.width, 0);
    }
}

// Container moves go through here, so offset_ always matches the position on screen.
void PageView::placeContainer(float offset) {
    offset_ = offset;
    container_->setPosition(offset, 0);
}

void PageView::scrollToPage(size_t index, bool animated) {
    if (pages_.empty()) {
        return;
    }
    // An index past the end means the last page. The empty case has returned above, where `size()
    // - 1` would wrap.
    index = std::min(index, pages_.size() - 1);
    // Drops a drag in progress; the later moves and the end of that touch are then ignored.
    dragging_ = false;
    if (!animated) {
        scrolling_ = false;
        unschedule(kScrollKey);
        current_ = index;
        placeContainer(-static_cast<float>(index) * getContentSize().width);
        if (onTurned_) {
            onTurned_(this);
        }
        return;
    }
    startScroll(index);
}

// current_ names the target from the start, not from the arrival. The scroll begins at the present
// offset, so it also works from between two pages.
void PageView::startScroll(size_t index) {
    current_ = index;
    scrolling_ = true;
    scrollFrom_ = offset_;
    scrollTo_ = -static_cast<float>(index) * getContentSize().width;
    scrollElapsed_ = 0;
    schedule([this](float dt) { scrollStep(dt); }, 0, Node::kRepeatForever, 0, kScrollKey);
}

void PageView::scrollStep(float dt) {
    scrollElapsed_ += dt;
    float t = std::min(1.0f, scrollElapsed_ / kScrollSeconds);
    // Fast at first, then slowing down: at t = 0.5 this gives 0.75, so a scroll from 0 to -300 is
    // already at -225.
    float eased = 1 - (1 - t) * (1 - t);
    placeContainer(scrollFrom_ + (scrollTo_ - scrollFrom_) * eased);
    if (t >= 1) {
        finishScroll();
    }
}

void PageView::finishScroll() {
    scrolling_ = false;
    unschedule(kScrollKey);
    placeContainer(scrollTo_);
    if (onTurned_) {
        // Keeps the view alive if the handler drops the last other reference. The scroll state is
        // cleared beforehand, so the handler may start a new scroll.
        RefPtr<PageView> keep(this);
        onTurned_(this);
    }
}

void PageView::onEnter() {
    Node::onEnter();
    // Entering again without a cleanup in between must not register a second listener.
    if (listener_) {
        return;
    }
    listener_ = TouchListener::create();
    listener_->swallowTouches = true;
    listener_->onTouchBegan = [this](const Touch& t) { return touchBegan(t); };
    listener_->onTouchMoved = [this](const Touch& t) { touchMoved(t); };
    listener_->onTouchEnded = [this](const Touch& t) { touchEnded(t); };
    // A cancelled touch settles on a page too, so the container is not left between two.
    listener_->onTouchCancelled = [this](const Touch& t) { touchEnded(t); };
    Stage::instance().getInput().addTouchListener(listener_.get(), this);
}

void PageView::cleanup() {
    Node::cleanup();
    listener_.reset();
    dragging_ = false;
    scrolling_ = false;
}

bool PageView::touchBegan(const Touch& touch) {
    Size size = getContentSize();
    if (pages_.empty() ||
        !Rect(0, 0, size.width, size.height).containsPoint(convertToNodeSpace(touch.location))) {
        return false;
    }
    dragging_ = true;
    childDrag_ = false;
    scrolling_ = false;
    unschedule(kScrollKey);
    dragStartX_ = convertToNodeSpace(touch.location).x;
    dragStartOffset_ = offset_;
    return true;
}

void PageView::touchMoved(const Touch& touch) {
    if (!dragging_) {
        return;
    }
    float width = getContentSize().width;
    float minOffset = -static_cast<float>(pages_.size() - 1) * width;
    // Measured in the view's own space, which stays put while the container moves under the
    // finger.
    float dx = convertToNodeSpace(touch.location).x - dragStartX_;
    placeContainer(std::clamp(dragStartOffset_ + dx, minOffset, 0.0f));
}

void PageView::touchEnded(const Touch& touch) {
    if (!dragging_) {
        return;
    }
    dragging_ = false;
    float width = getContentSize().width;
    float dx = convertToNodeSpace(touch.location).x - dragStartX_;
    // The page the drag started from, then one step if it went past the threshold.
    size_t start = static_cast<size_t>(std::clamp(std::lround(-dragStartOffset_ / std::max(width, 1.0f)), 0L,
                                                  static_cast<long>(pages_.size() - 1)));
    size_t target = start;
    // threshold_ is a fraction of the width: at 0.5 and width 300, a dx of -160 turns to the next
    // page, and -140 does not.
    if (dx < -threshold_ * width && start + 1 < pages_.size()) {
        target = start + 1;
    } else if (dx > threshold_ * width && start > 0) {
        target = start - 1;
    }
    // Runs even when the page stays the same, to slide it back into place; onTurned_ is called
    // then as well.
    startScroll(target);
}

// Only notes where the touch began. The view takes no part until childTouchMoved sees enough
// sideways movement.
void PageView::childTouchBegan(const Touch& touch) {
    childDrag_ = false;
    dragging_ = false;
    dragStartX_ = convertToNodeSpace(touch.location).x;
    dragStartOffset_ = offset_;
}

// Returns true once the view has taken over the drag. Vertical movement does not count towards the
// distance, and after the takeover the full dx applies, including the part before it.
bool PageView::childTouchMoved(const Touch& touch) {
    if (childDrag_) {
        touchMoved(touch);
        return true;
    }
    if (pages_.empty() || std::fabs(convertToNodeSpace(touch.location).x - dragStartX_) < kTakeOverDistance) {
        return false;
    }
    childDrag_ = true;
    dragging_ = true;
    scrolling_ = false;
    unschedule(kScrollKey);
    touchMoved(touch);
    return true;
}

void PageView::childTouchEnded(const Touch& touch) {
    // A touch that was never taken over leaves the pages as they are.
    if (childDrag_) {
        childDrag_ = false;
        touchEnded(touch);
    }
}

void PageView::childTouchCancelled(const Touch& touch) {
    childTouchEnded(touch);
}

} // namespace engine
