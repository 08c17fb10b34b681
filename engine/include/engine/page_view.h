#pragma once

#include <functional>

#include "engine/button.h"
#include "engine/input.h"
#include "engine/node.h"

namespace engine {

// Horizontal pages the size of the view, dragged with a finger and clipped to
// the view. Releasing after a drag longer than the threshold (a fraction of the
// width) turns to the neighbouring page, otherwise the view springs back. The
// page-turned callback runs after every scroll comes to rest, programmatic
// ones included.
class PageView : public Node, public TouchInterceptor {
public:
    using PageTurnedCallback = std::function<void(PageView* sender)>;
    static constexpr float kScrollSeconds = 0.3f;

    static PageView* create(Size size);
    bool initWithSize(Size size);

    // The page is sized to the view and placed after the others.
    void addPage(Node* page);
    void removeAllPages();
    size_t getPageCount() const { return pages_.size(); }
    Node* getPage(size_t index) const { return index < pages_.size() ? pages_[index] : nullptr; }
    size_t getCurrentPageIndex() const { return current_; }

    // Fraction of the width a drag must pass to turn the page (default 0.5).
    void setDragThreshold(float fraction) { threshold_ = fraction; }
    float getDragThreshold() const { return threshold_; }
    // Scrolls to `index` (clamped); without animation the callback runs at once.
    void scrollToPage(size_t index, bool animated = true);
    bool isScrolling() const { return scrolling_; }
    void setPageTurnedCallback(PageTurnedCallback callback) { onTurned_ = std::move(callback); }

    bool clipsChildren() const override { return true; }
    void onEnter() override;
    void cleanup() override;
    void setContentSize(Size size) override;

    // TouchInterceptor: drags that start on a button of a page.
    void childTouchBegan(const Touch& touch) override;
    bool childTouchMoved(const Touch& touch) override;
    void childTouchEnded(const Touch& touch) override;
    void childTouchCancelled(const Touch& touch) override;

protected:
    PageView() = default;

private:
    bool touchBegan(const Touch& touch);
    void touchMoved(const Touch& touch);
    void touchEnded(const Touch& touch);
    void layoutPages();
    void placeContainer(float offset);
    void startScroll(size_t index);
    void scrollStep(float dt);
    void finishScroll();

    Node* container_ = nullptr; // child
    std::vector<Node*> pages_;  // children of the container
    RefPtr<TouchListener> listener_;
    PageTurnedCallback onTurned_;
    float threshold_ = 0.5f;
    size_t current_ = 0;
    bool dragging_ = false;
    bool childDrag_ = false;
    float dragStartX_ = 0;
    float dragStartOffset_ = 0;
    float offset_ = 0; // container x
    bool scrolling_ = false;
    float scrollFrom_ = 0;
    float scrollTo_ = 0;
    float scrollElapsed_ = 0;
};

} // namespace engine
