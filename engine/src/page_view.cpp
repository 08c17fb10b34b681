/*
 * Lays pages of equal size side by side in a container and shows one by moving that container to
 * minus the page index times the width. A drag moves the container directly; its release, or an
 * animated scrollToPage, goes through startScroll, whose scheduled steps ease offset_ to the
 * target and end in finishScroll, which reports the turn. Drags, jumps and removal of the pages
 * unschedule the same key, so a running scroll cannot pull the container away from them.
 */
#include "engine/page_view.h"

#include <algorithm>
#include <cmath>

#include "engine/stage.h"

namespace engine {
namespace {
constexpr const char* kScrollKey = "pageview.scroll";
} // namespace

PageView* PageView::create(Size size) {
    PageView* view = new PageView();
    return createWithInit(view, view->initWithSize(size));
}

bool PageView::initWithSize(Size size) {
    initScrollView(size);
    return true;
}

void PageView::setContentSize(Size size) {
    Node::setContentSize(size);
    // The size can be set before there is a container; then there is nothing to lay out yet.
    if (container() != nullptr) {
        layoutPages();
        placeContainer(-static_cast<float>(current_) * size.width);
    }
}

void PageView::addPage(Node* page) {
    if (page == nullptr) {
        return;
    }
    pages_.push_back(page);
    container()->addChild(page);
    layoutPages();
}

void PageView::removeAllPages() {
    container()->removeAllChildren();
    pages_.clear();
    current_ = 0;
    scrolling_ = false;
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

void PageView::placeContainer(float offset) {
    offset_ = offset;
    container()->setPosition(offset, 0);
}

void PageView::scrollToPage(size_t index, bool animated) {
    if (pages_.empty()) {
        return;
    }
    // An index past the end means the last page; the empty check above keeps size() - 1 from
    // wrapping around.
    index = std::min(index, pages_.size() - 1);
    abandonDrag();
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

void PageView::startScroll(size_t index) {
    // The target counts as current from the start of the scroll, not from its end.
    current_ = index;
    scrolling_ = true;
    // Starting at the present offset lets a scroll take over smoothly wherever a drag or an
    // earlier scroll left the container.
    scrollFrom_ = offset_;
    scrollTo_ = -static_cast<float>(index) * getContentSize().width;
    scrollElapsed_ = 0;
    schedule([this](float dt) { scrollStep(dt); }, 0, Node::kRepeatForever, 0, kScrollKey);
}

void PageView::scrollStep(float dt) {
    scrollElapsed_ += dt;
    float t = std::min(1.0f, scrollElapsed_ / kScrollSeconds);
    // Ease-out: half of the time (t = 0.5) covers 0.75 of the way.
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
        // The handler may drop the last other reference to this view, so one is held until it
        // returns.
        RefPtr<PageView> keep(this);
        onTurned_(this);
    }
}

void PageView::cleanup() {
    ScrollView::cleanup();
    scrolling_ = false;
}

// The offset that shows the last page, the lowest one useful: three pages 300 wide give -600.
float PageView::minOffset() const {
    return pages_.empty() ? 0 : -static_cast<float>(pages_.size() - 1) * getContentSize().width;
}

void PageView::dragStarted(bool) {
    scrolling_ = false;
    unschedule(kScrollKey);
}

void PageView::dragMoved(const Touch& touch) {
    placeContainer(clampOffset(dragStartOffset() + dragDistance(touch)));
}

void PageView::dragEnded(const Touch& touch, bool) {
    float width = getContentSize().width;
    float dx = dragDistance(touch);
    // The page the drag started from, then one step if it went past the threshold.
    size_t start = static_cast<size_t>(std::clamp(std::lround(-dragStartOffset() / std::max(width, 1.0f)), 0L,
                                                  static_cast<long>(pages_.size() - 1)));
    size_t target = start;
    if (dx < -threshold_ * width && start + 1 < pages_.size()) {
        target = start + 1;
    } else if (dx > threshold_ * width && start > 0) {
        target = start - 1;
    }
    // Runs even when the target is the starting page: the view glides back, and onTurned_ is
    // called then too.
    startScroll(target);
}

} // namespace engine
